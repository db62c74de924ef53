/*
 * Carries out the block table of PatchBlocks() as reads, writes or pieces of a journaled write,
 * with the patch held in memory as one image. Archive positions in the table are 1-based, so each
 * use subtracts one to get a file offset, while image offsets start at 0 already.
 */
#include "patch/transfer.h"

#include "patch/regions.h"
#include "platform/error.h"

namespace fenwold {

void CheckPatchImage(std::string_view image) {
  if (static_cast<std::int64_t>(image.size()) != kPatchSize) {
    throw Error(kErrInvalidCall, "A patch image must be " + std::to_string(kPatchSize) +
                                     " bytes, not " + std::to_string(image.size()));
  }
}

std::string ReadRegions(File& archive) {
  std::string image(static_cast<std::size_t>(kPatchSize), '\0');
  for (const PatchBlock& block : PatchBlocks()) {
    // The first block, at position 0x187A001, is read from offset 0x187A000 into image bytes 0 to
    // 2048; the second starts at image byte 2049 with the archive byte that ended the first.
    archive.ReadExactAt(block.archive_position - 1, image.data() + block.patch_offset,
                        static_cast<std::size_t>(block.length));
  }
  return image;
}

void ExportRegions(File& archive, File& patch) {
  const std::string image = ReadRegions(archive);
  patch.WriteAt(0, image.data(), image.size());
}

void ImportRegions(std::string_view patch, File& archive) {
  CheckPatchImage(patch);
  for (const PatchBlock& block : PatchBlocks()) {
    archive.WriteAt(block.archive_position - 1, patch.data() + block.patch_offset,
                    static_cast<std::size_t>(block.length));
  }
}

std::vector<WritePiece> ImportPieces(std::string_view patch) {
  // Must precede the substr calls, which would quietly shorten a piece reaching past the end of
  // the image.
  CheckPatchImage(patch);
  std::vector<WritePiece> pieces;
  pieces.reserve(PatchBlocks().size());
  // Pieces do not ascend through the archive: block B at 0x1871000 follows the tail of region A,
  // which lies higher.
  for (const PatchBlock& block : PatchBlocks()) {
    pieces.push_back(
        {block.archive_position - 1, patch.substr(static_cast<std::size_t>(block.patch_offset),
                                                  static_cast<std::size_t>(block.length))});
  }
  return pieces;
}

void CheckArchiveHoldsRegions(const File& archive) {
  const std::int64_t size = archive.Size();
  // The limit is a 1-based last position and so also a length: exactly 0x2152E001 bytes is enough.
  if (size < kMinArchiveSize) {
    throw Error(kErrArchiveTooShort, "'" + archive.path() + "' is " + std::to_string(size) +
                                         " bytes long, too short for the patch regions (at least " +
                                         std::to_string(kMinArchiveSize) +
                                         " bytes); nothing was written");
  }
}

}  // namespace fenwold
