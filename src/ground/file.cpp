// The parts of the file layer that are the same on every platform.
#include "ground/file.h"

#include <algorithm>
#include <cstring>

namespace fenwold {

ByteBlock ByteBlock::CopyOf(std::string_view bytes) {
  ByteBlock block;
  block.data_.reset(static_cast<char*>(AllocateLarge(bytes.size())));
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(block.data_.get(), bytes.data(), bytes.size());
  block.size_ = bytes.size();
  return block;
}

ByteBlock ReadAllBytes(File& file) {
  // One byte more than the file's length notices a file that grew since its length was taken;
  // it is then read on, in steps that grow with it.
  constexpr std::size_t kLeastGrowth = 1 << 16;
  std::size_t capacity = static_cast<std::size_t>(file.Size()) + 1;
  // Not cleared: the read fills it.
  std::unique_ptr<char, LargeDeleter> data(static_cast<char*>(AllocateLarge(capacity)));
  std::size_t have = 0;
  for (;;) {
    have += file.ReadAt(static_cast<std::int64_t>(have), data.get() + have, capacity - have);
    // ReadAt comes back short only at the end of the file. For 100 bytes the capacity is 101, so
    // one read settles it; had the file grown, the full buffer would be enlarged to 65637 and
    // reading would go on from have.
    if (have < capacity) break;
    const std::size_t larger = capacity + std::max(kLeastGrowth, capacity / 2);
    std::unique_ptr<char, LargeDeleter> more(static_cast<char*>(AllocateLarge(larger)));
    std::memcpy(more.get(), data.get(), have);
    data = std::move(more);
    capacity = larger;
  }
  ByteBlock block;
  block.data_ = std::move(data);
  block.size_ = have;
  return block;
}

}  // namespace fenwold
