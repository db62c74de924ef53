// Copying the patch regions between an archive and a patch image, block by block in patch order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_writer.h"
#include "platform/file.h"

namespace fenwold {

// Raises kErrInvalidCall unless `image` is exactly a patch image long.
void CheckPatchImage(std::string_view image);

// The 220349-byte patch image of the archive's regions: one read per block.
std::string ReadRegions(File& archive);

// Writes the archive's regions to `patch` from its first byte on.
void ExportRegions(File& archive, File& patch);

// Writes each block of a 220349-byte image into the archive, one write per block in patch order,
// so a byte shared by two neighbouring blocks ends up with the later block's value.
void ImportRegions(std::string_view patch, File& archive);

// The same blocks as pieces of one journaled write, in the same order; they view `patch`.
std::vector<WritePiece> ImportPieces(std::string_view patch);

// Raises kErrArchiveTooShort, naming the file and both lengths, when the archive cannot hold
// every region.
void CheckArchiveHoldsRegions(const File& archive);

}  // namespace fenwold
