#include "patch/regions.h"

namespace fenwold {
namespace {

// A region is read in blocks that start a stride apart but are one byte longer than the stride,
// so each block repeats the first byte of the next; a remainder gives a tail of remainder + 1.
struct Region {
  std::int64_t start_offset;    // 0-based offset of the region in the archive
  std::int64_t nominal_length;  // bytes; 0 for the one-block region B
};

constexpr std::int64_t kStride = 2048;
constexpr Region kRegionA{0x187A000, 30800};
constexpr Region kRegionC{0x21500000, 188416};
// Region B is one block of 1025 bytes whose first byte is at position 0x1871000 itself.
constexpr std::int64_t kRegionBPosition = 0x1871000;
constexpr std::int32_t kRegionBLength = 1025;

constexpr std::array<PatchBlock, kPatchBlockCount> MakeBlocks() {
  std::array<PatchBlock, kPatchBlockCount> blocks{};
  int n = 0;
  std::int64_t patch_offset = 0;
  auto add = [&](std::int64_t position, std::int32_t length) {
    blocks[n++] = PatchBlock{position, length, patch_offset};
    patch_offset += length;
  };
  auto add_region = [&](const Region& r) {
    const std::int64_t full = r.nominal_length / kStride;
    for (std::int64_t k = 0; k < full; ++k) add(r.start_offset + kStride * k + 1, kStride + 1);
    const std::int64_t rest = r.nominal_length % kStride;
    if (rest != 0) add(r.start_offset + kStride * full + 1, static_cast<std::int32_t>(rest + 1));
  };
  add_region(kRegionA);
  add(kRegionBPosition, kRegionBLength);
  add_region(kRegionC);
  return blocks;
}

constexpr std::array<PatchBlock, kPatchBlockCount> kBlocks = MakeBlocks();
static_assert(kBlocks[kPatchBlockCount - 1].patch_offset + kBlocks[kPatchBlockCount - 1].length ==
              kPatchSize);
static_assert(kBlocks[kPatchBlockCount - 1].archive_position +
                  kBlocks[kPatchBlockCount - 1].length - 1 ==
              kMinArchiveSize);

}  // namespace

const std::array<PatchBlock, kPatchBlockCount>& PatchBlocks() { return kBlocks; }

}  // namespace fenwold
