/*
 * Reads and overwrites one entry through a single ArchiveWriter, keeping the bytes of the first
 * read.
 */
#include "use_cases/entry_save.h"

#include "archive/archive.h"

namespace fenwold {

EntrySave::EntrySave(const std::string& gob_path, std::int32_t position, WriteOptions options)
    : writer_(gob_path, std::move(options)), position_(position) {}

const std::string& EntrySave::Current() {
  if (!current_) current_ = ReadEntry(writer_.archive(), position_);
  return *current_;
}

std::uint64_t EntrySave::Write(std::string_view text) {
  // The old length decides about the zero byte: "abc" over "abcdef" writes four bytes.
  const std::size_t current = Current().size();
  return WriteEntry(writer_, position_, EntryWriteBytes(text, current));
}

}  // namespace fenwold
