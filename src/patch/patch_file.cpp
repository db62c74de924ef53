/*
 * Moves whole patches between a patch file and the archive. Each direction is a constructor that
 * opens, locks and checks, followed by the steps that write. An export reads the regions into
 * memory, writes them to a ReplacingFile in Transfer and puts that in the target's place in
 * Commit, so Transfer has to come first. An import reads the patch, then the regions as they
 * stand, and hands the patch to an ArchiveWriter in Write.
 */
#include "patch/patch_file.h"

#include "patch/regions.h"
#include "patch/transfer.h"
#include "platform/error.h"
#include "wording/texts.h"

namespace fenwold {

bool HasPatchSize(const std::string& patch_path) { return FileLength(patch_path) == kPatchSize; }

PatchExport::PatchExport(const std::string& gob_path, const std::string& target_path,
                         const ReadOptions& read)
    : target_(ResolveLinks(target_path)) {
  archive_ = std::make_unique<File>(gob_path, File::Mode::Read);
  LockArchive(*archive_, File::Lock::Shared, read.lock_wait_ms, read.journal_folder);
  CheckArchiveHoldsRegions(*archive_);
  // The ReplacingFile is created in Transfer, so a refusal here leaves no temporary file beside
  // the target.
  if (SameFile(gob_path, target_)) {
    throw Error(kErrPatchIsArchive, "'" + target_path + "' is the archive itself; a patch " +
                                        "cannot be exported onto it" + kNothingWritten);
  }
}

void PatchExport::Transfer() {
  out_ = std::make_unique<ReplacingFile>(target_);
  const std::string image = ReadRegions(*archive_);
  out_->WriteAt(0, image.data(), image.size());
}

void PatchExport::Commit() {
  // The regions are in the temporary file by now, so the archive need not stay open through the
  // flush and the rename.
  archive_->Close();
  out_->Commit();
}

void ExportPatch(const std::string& gob_path, const std::string& target_path,
                 const std::function<void()>& before_commit, const ReadOptions& read) {
  PatchExport transfer(gob_path, target_path, read);
  transfer.Transfer();
  if (before_commit) before_commit();
  transfer.Commit();
}

std::string ReadPatchFile(const std::string& patch_path, std::string_view refusal_tail) {
  std::unique_ptr<File> file;
  try {
    file = File::OpenRegular(patch_path);
  } catch (const Error& e) {
    if (e.number() != kErrNotRegularFile) throw;
    throw Error(e.number(), e.description() + "; a patch is read only from a regular file" +
                                std::string(refusal_tail));
  }
  std::string patch(static_cast<std::size_t>(kPatchSize) + 1, '\0');
  const std::size_t got = file->ReadAt(0, patch.data(), patch.size());
  // One byte more than a patch tells a longer file from one of the right size.
  if (static_cast<std::int64_t>(got) != kPatchSize) {
    // For a longer file got stops at 220350, one past the patch size, so the message asks the file
    // itself for its length.
    throw Error(kErrWrongFileSize, std::string(kWrongFileSizeText) + ": '" + patch_path + "' is " +
                                       std::to_string(file->Size()) +
                                       " bytes long, a patch exactly " +
                                       std::to_string(kPatchSize) + std::string(refusal_tail));
  }
  // Drops the spare byte: CheckPatchImage later accepts exactly 220349 bytes.
  patch.resize(got);
  return patch;
}

// The patch is read in the initializer list, so a bad patch is refused before the archive is
// opened or locked.
PatchImport::PatchImport(const std::string& patch_path, const std::string& gob_path,
                         File::Mode archive_mode, WriteOptions options,
                         std::string_view refusal_tail)
    : patch_(ReadPatchFile(patch_path, refusal_tail)) {
  if (archive_mode == File::Mode::Read) {
    archive_ = std::make_unique<File>(gob_path, archive_mode);
    LockArchive(*archive_, File::Lock::Shared, options.lock_wait_ms, options.journal_folder);
    pending_ = FindPendingRollback(*archive_, options.journal_folder);
  } else {
    // These have to be set before options is moved into the writer.
    options.command = "import '" + patch_path + "'";
    options.entry = kPatchEntry;
    writer_ = std::make_unique<ArchiveWriter>(gob_path, std::move(options));
  }
  CheckArchiveHoldsRegions(archive());
  regions_ = ReadRegions(archive());
  if (pending_) {
    // Lays the old bytes over the regions just read, block by block, so a byte shared by two
    // blocks is corrected in both copies.
    for (const PatchBlock& block : PatchBlocks()) {
      pending_->ApplyTo(block.archive_position - 1,
                        regions_.data() + static_cast<std::size_t>(block.patch_offset),
                        static_cast<std::size_t>(block.length));
    }
  }
}

// Needs writer_, which stays null when the archive was opened in Read mode. The pieces view
// patch_, which lives as long as this object.
std::uint64_t PatchImport::Write() {
  const std::uint64_t id = writer_->Write(ImportPieces(patch_));
  writer_->Close();
  return id;
}

std::uint64_t ImportPatch(const std::string& patch_path, const std::string& gob_path,
                          WriteOptions options) {
  PatchImport import(patch_path, gob_path, File::Mode::ReadWrite, std::move(options));
  return import.Write();
}

}  // namespace fenwold
