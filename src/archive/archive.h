// The game archive: the existence check, reading an entry's zero-terminated text and writing an
// entry back in place. Positions are 1-based; the archive's length never changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "archive/archive_writer.h"
#include "platform/file.h"

namespace fenwold {

// Raises kErrGobNotFound when the path, trimmed of spaces, is empty, or when the untrimmed path
// names no ordinary file.
void CheckGOB(const std::string& gob_path);
// CheckGOB, and the archive that passes it opened for reading by the same look at it (where the
// system allows: one opening instead of a directory lookup and an opening). An opening that
// failed is kept for the reading to report (OrdinaryOpening::Take).
OrdinaryOpening CheckGOBAndOpen(const std::string& gob_path);

// The bytes from a 1-based position up to, not including, the first zero byte; an entry that
// reaches the end of the archive ends there. Raises kErrBadRecordNumber for a position below 1.
std::string ReadEntry(File& archive, std::int32_t position);
// Memory for entry reads, kept between them: it only ever grows, and is never cleared, since a
// read writes every byte that is then looked at.
class ReadBuffer {
 public:
  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  std::size_t capacity() const { return capacity_; }
  // At least `bytes` long, keeping the first `keep` bytes.
  void Grow(std::size_t bytes, std::size_t keep);
  // Gives the memory back. The next growth makes room for as much at once, so that reading a
  // long entry again copies nothing (pages that are never written take no memory).
  void Release();

 private:
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t released_ = 0;  // the capacity given back last
};

// The same read into `buffer`; the result views the entry's bytes at the buffer's start.
std::string_view ReadEntry(File& archive, std::int32_t position, ReadBuffer& buffer);

// The bytes from a 1-based position to the end of an archive `archive_length` bytes long: the
// most an entry written there can hold (0 past the end). Raises kErrBadRecordNumber, naming
// `gob_path`, for a position below 1.
std::int64_t RoomFrom(std::int32_t position, std::int64_t archive_length,
                      const std::string& gob_path);

// Overwrites the bytes at positions p .. p + n - 1 with `bytes` in one journaled write and flushes
// them. All checks come before the first byte changes: a position below 1 and a write that would
// run past the end of the archive are refused. If the write or the flush fails, the old bytes are
// put back before the error is raised. Nothing is added to the bytes given. Returns the write's
// id, or 0 when the archive held those bytes already (nothing was written or recorded).
std::uint64_t WriteEntry(ArchiveWriter& writer, std::int32_t position, std::string_view bytes);

// The bytes to write for a new entry text over one `current_length` bytes long: a shorter text is
// followed by one zero byte, which lies inside the old text, so that the entry reads back as the
// text saved rather than as the text followed by the old one's tail. Nothing beyond the old
// entry's terminator changes; a text as long or longer is written as it is.
std::string EntryWriteBytes(std::string_view text, std::size_t current_length);

}  // namespace fenwold
