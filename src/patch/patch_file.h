// Whole patch operations: every check before the first byte is written, a flush before success
// is reported, and no half-written file left behind on failure. The window's commands, the tool
// and the tests all export and import through these.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "archive/archive_writer.h"
#include "platform/file.h"
#include "wording/texts.h"

namespace fenwold {

// True when the file is exactly as long as a patch; raises the file layer's error when its length
// cannot be read.
bool HasPatchSize(const std::string& patch_path);

// Copies the archive's patch regions into `target_path`, which an existing file there is replaced
// by only once the copy is complete and flushed. `before_commit` runs between the copy and the
// replacing, where the window moves its focus.
// The archive is read under its shared lock (see LockArchive), so that the patch never holds half
// of a write.
void ExportPatch(const std::string& gob_path, const std::string& target_path,
                 const std::function<void()>& before_commit = {}, const ReadOptions& read = {});

// The whole patch file, refused ("Wrong file size", naming the file) unless exactly a patch long,
// and refused at once unless a regular file (a FIFO, a device, a folder). `refusal_tail` ends the
// refusal's description with what the command did not do (". Nothing was imported").
std::string ReadPatchFile(const std::string& patch_path, std::string_view refusal_tail = {});

// Writes a patch into the archive's regions as one journaled write (ArchiveWriter) and flushes
// it. The archive's length and the patch's size ("Wrong file size") are checked and the whole
// patch is read before the first write; a failed write puts the old bytes back. `options` says
// who writes and where recovery reports; its command and entry are filled in here. The same as
// PatchImport(..., ReadWrite, options).Write().
// Returns the write's id, or 0 when the archive already held every byte of the patch (nothing
// was written or recorded).
std::uint64_t ImportPatch(const std::string& patch_path, const std::string& gob_path,
                          WriteOptions options = {});

// The steps of an import: everything it checks and reads, then the writing. A dry run takes the
// first step alone, on an archive opened for reading only under its shared lock, and so refuses
// exactly what the import refuses; it writes nothing, and counts from the archive as the import
// would find it: where an interrupted earlier write is to be rolled back first, with that write's
// old bytes in place of its ranges.
class PatchImport {
 public:
  // Reads the whole patch and refuses one that is not exactly a patch long ("Wrong file size")
  // or not a regular file, ending the refusal with `refusal_tail`; then opens the archive in
  // `archive_mode` (Read, or ReadWrite: through an ArchiveWriter, which takes its lock and rolls
  // back an unfinished earlier write, told through `options`), refuses one too short for the
  // regions and reads the bytes its regions hold now.
  PatchImport(const std::string& patch_path, const std::string& gob_path, File::Mode archive_mode,
              WriteOptions options = {}, std::string_view refusal_tail = kNothingImported);

  const std::string& patch() const { return patch_; }      // the patch's bytes
  const std::string& regions() const { return regions_; }  // the archive's, in patch layout
  File& archive() { return writer_ ? writer_->archive() : *archive_; }
  // A dry run's: the rollback the import would take first; none when nothing is pending.
  const std::optional<PendingRollback>& pending_rollback() const { return pending_; }
  std::string pending() const { return pending_ ? pending_->description : std::string(); }

  // Writes the patch into the regions as one journaled write and flushes the archive, or puts
  // the old bytes back and raises; then closes the archive. Needs the archive opened for writing.
  // Returns the write's id, 0 when the regions held the patch already.
  std::uint64_t Write();

 private:
  std::string patch_;
  std::unique_ptr<File> archive_;          // a dry run's, for reading only
  std::unique_ptr<ArchiveWriter> writer_;  // an import's, locked and journaled
  std::optional<PendingRollback> pending_;
  std::string regions_;
};

// The steps of an export, for callers that need to act between them.
class PatchExport {
 public:
  // Opens the archive for reading under its shared lock and checks that it holds every region
  // and that the target is not the archive itself (also through a link).
  PatchExport(const std::string& gob_path, const std::string& target_path,
              const ReadOptions& read = {});

  // Copies the regions into a temporary file beside the target and flushes it.
  void Transfer();
  // Closes the archive and puts the temporary file in the target's place.
  void Commit();

 private:
  std::unique_ptr<File> archive_;
  std::string target_;  // with links resolved, so the file the link names is replaced
  std::unique_ptr<ReplacingFile> out_;
};

}  // namespace fenwold
