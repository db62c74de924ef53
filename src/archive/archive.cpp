#include "archive/archive.h"

#include <algorithm>
#include <cstring>

#include "platform/error.h"
#include "wording/texts.h"

namespace fenwold {
namespace {

std::int64_t OffsetOf(const std::string& archive_path, std::int32_t position) {
  if (position < 1) {
    throw Error(kErrBadRecordNumber, "Bad record number: position " + std::to_string(position) +
                                         " in '" + archive_path +
                                         "' (the first byte is position 1)");
  }
  return static_cast<std::int64_t>(position) - 1;
}

std::int64_t OffsetOf(const File& archive, std::int32_t position) {
  return OffsetOf(archive.path(), position);
}

}  // namespace

std::int64_t RoomFrom(std::int32_t position, std::int64_t archive_length,
                      const std::string& gob_path) {
  return std::max<std::int64_t>(archive_length - OffsetOf(gob_path, position), 0);
}

void CheckGOB(const std::string& gob_path) {
  if (gob_path.find_first_not_of(' ') == std::string::npos || !IsOrdinaryFile(gob_path)) {
    throw Error(kErrGobNotFound, kGobNotFoundText);
  }
}

OrdinaryOpening CheckGOBAndOpen(const std::string& gob_path) {
  OrdinaryOpening archive;
  if (gob_path.find_first_not_of(' ') != std::string::npos) {
    archive = File::OpenIfOrdinary(gob_path);
  }
  if (!archive.ordinary) throw Error(kErrGobNotFound, kGobNotFoundText);
  return archive;
}

void ReadBuffer::Grow(std::size_t bytes, std::size_t keep) {
  if (bytes <= capacity_) return;
  const std::size_t capacity = std::max({bytes, capacity_ + capacity_ / 2, released_});
  released_ = 0;
  std::unique_ptr<char[]> larger(new char[capacity]);  // not cleared: reads fill it
  if (keep > 0) std::memcpy(larger.get(), data_.get(), keep);
  data_ = std::move(larger);
  capacity_ = capacity;
}

void ReadBuffer::Release() {
  released_ = std::max(released_, capacity_);
  data_.reset();
  capacity_ = 0;
}

std::string ReadEntry(File& archive, std::int32_t position) {
  ReadBuffer buffer;
  return std::string(ReadEntry(archive, position, buffer));
}

std::string_view ReadEntry(File& archive, std::int32_t position, ReadBuffer& buffer) {
  std::int64_t offset = OffsetOf(archive, position);
  // Read straight into the buffer, in blocks that double with the entry from one page up to a size
  // that keeps the part read past its zero short: a short entry costs one small read, a long one
  // few reads, and none is copied. The buffer only grows here: reading a long entry again into
  // the same buffer neither allocates nor clears memory.
  constexpr std::size_t kFirstChunk = 1 << 12;
  constexpr std::size_t kLargestChunk = 1 << 18;
  constexpr std::size_t kGrowth = 2;
  std::size_t have = 0;
  std::size_t chunk = kFirstChunk;
  for (;;) {
    buffer.Grow(have + chunk, have);
    char* const block = buffer.data() + have;
    const std::size_t got = archive.ReadAt(offset, block, chunk);
    if (const void* zero = std::memchr(block, 0, got)) {
      return std::string_view(buffer.data(), static_cast<const char*>(zero) - buffer.data());
    }
    have += got;
    if (got < chunk) return std::string_view(buffer.data(), have);  // the archive's end ends it
    offset += static_cast<std::int64_t>(got);
    chunk = std::min(chunk * kGrowth, kLargestChunk);
  }
}

std::uint64_t WriteEntry(ArchiveWriter& writer, std::int32_t position, std::string_view bytes) {
  File& archive = writer.archive();
  const std::int64_t offset = OffsetOf(archive, position);
  if (bytes.empty()) return 0;
  const std::int64_t size = writer.length();
  const std::int64_t end = offset + static_cast<std::int64_t>(bytes.size());
  if (end > size) {
    throw Error(kErrPastArchiveEnd, "The text of " + std::to_string(bytes.size()) +
                                        " bytes at position " + std::to_string(position) +
                                        " would run past the end of '" + archive.path() + "' (" +
                                        std::to_string(size) + " bytes); nothing was written");
  }
  return writer.Write({{offset, bytes}});
}

std::string EntryWriteBytes(std::string_view text, std::size_t current_length) {
  std::string bytes(text);
  if (bytes.size() < current_length) bytes += '\0';
  return bytes;
}

}  // namespace fenwold
