// The fixed layout of a patch file: 109 archive blocks, back to back, no header.
#pragma once

#include <array>
#include <cstdint>

namespace fenwold {

struct PatchBlock {
  std::int64_t archive_position;  // 1-based position of the block's first byte in the archive
  std::int32_t length;            // bytes
  std::int64_t patch_offset;      // 0-based offset of the block's first byte in the patch
};

inline constexpr int kPatchBlockCount = 109;
inline constexpr std::int64_t kPatchSize = 220349;
// The position of the last archive byte a patch carries (block C91's last byte): an archive must
// be at least this long to hold every region.
inline constexpr std::int64_t kMinArchiveSize = 0x2152E001;

// The blocks in patch order: A0..A14, the A tail, B, C0..C91.
const std::array<PatchBlock, kPatchBlockCount>& PatchBlocks();

}  // namespace fenwold
