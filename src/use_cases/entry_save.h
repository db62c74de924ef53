// The save of an entry's text, as the window's Save and the tool's write both make it: the
// archive's lock and its undo journal taken first, the entry's bytes read under the lock, the new
// text written over them (one zero byte after a shorter text, EntryWriteBytes), flushed and
// recorded. What a front end checks or asks between the steps is its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archive/archive_writer.h"
#include "platform/file.h"

namespace fenwold {

class EntrySave {
 public:
  // Takes the archive's lock (waiting as `options` say) and rolls back an interrupted write.
  EntrySave(const std::string& gob_path, std::int32_t position, WriteOptions options);

  // The archive, opened for writing under the lock.
  File& archive() { return writer_.archive(); }
  // The entry's bytes up to its zero byte, read under the lock the first time.
  const std::string& Current();
  // Writes `text` as the entry's text over its current bytes; the journal's id of the write, 0
  // when the archive held those bytes already and nothing was written.
  std::uint64_t Write(std::string_view text);
  // Flushes and lets go of the archive; a failure raises.
  void Close() { writer_.Close(); }

 private:
  ArchiveWriter writer_;
  std::int32_t position_;
  std::optional<std::string> current_;
};

}  // namespace fenwold
