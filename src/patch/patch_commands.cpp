/*
 * Moves patch data between an archive and a patch file so that a failure leaves the destination as
 * it was, as far as that can be done. An export is constructed, then Transfer fills a temporary
 * file beside the target and Commit renames it into place; the destructor removes the temporary
 * file if Commit did not get that far. An import writes into the archive itself, so its Transfer
 * keeps the old region bytes in memory and writes them back when an error is thrown.
 */
#include "patch/patch_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "editor/error.h"
#include "patch/regions.h"
#include "patch/transfer.h"

namespace fenwold {
namespace {

// Follows symbolic links, dangling ones included, so that the file a link names is the one
// replaced (and created, when it does not exist yet).
std::string ResolveLinks(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path current(path);
  std::error_code ec;
  // The cap of 40 hops ends the walk when links lead round in a circle.
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(current, ec)); ++hops) {
    const fs::path next = fs::read_symlink(current, ec);
    if (ec) break;
    // A relative link counts from the folder that holds it: /a/link naming b/x leads to /a/b/x.
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  const fs::path resolved = fs::weakly_canonical(current, ec);
  return ec ? current.string() : resolved.string();
}

// Reports a failure on the temporary file under the name the user chose.
[[noreturn]] void RethrowForTarget(const Error& e, const std::string& temp,
                                   const std::string& target) {
  std::string description = e.description();
  // The temporary name is the target plus a suffix, so each replacement shortens the text and the
  // search ends. An empty name would match at 0 forever, hence the test.
  for (std::size_t at; !temp.empty() && (at = description.find(temp)) != std::string::npos;) {
    description.replace(at, temp.size(), target);
  }
  throw Error(e.number(), description);
}

void SyncFolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);  // best effort: the data itself is already on disk
    ::close(fd);
  }
}

}  // namespace

PatchExport::PatchExport(const std::string& gob_path, const std::string& target_path)
    : target_(ResolveLinks(target_path)) {
  archive_ = std::make_unique<File>(gob_path, File::Mode::Read);
  CheckArchiveHoldsRegions(*archive_);
  if (SameFile(gob_path, target_)) {
    throw Error(kErrPatchIsArchive, "'" + target_path + "' is the archive itself; a patch " +
                                        "cannot be exported onto it. Nothing was written");
  }
}

PatchExport::~PatchExport() {
  temp_.reset();
  if (!temp_path_.empty() && !committed_) ::unlink(temp_path_.c_str());
}

void PatchExport::Transfer() {
  // An existing target that may not be written stays as it is, as opening it for output would.
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0 && ::access(target_.c_str(), W_OK) != 0) {
    ThrowSystemError(errno, "opening", target_);
  }
  std::string candidate;
  try {
    for (int attempt = 0; !temp_; ++attempt) {
      candidate = target_ + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
      // lstat also sees a dangling link, so a name taken by one is passed over for the next
      // number.
      if (::lstat(candidate.c_str(), &st) == 0) continue;
      temp_ = std::make_unique<File>(candidate, File::Mode::CreateNew);
      // Set only after the file has been created, so the destructor leaves alone a name this
      // export did not create.
      temp_path_ = candidate;
    }
    ExportRegions(*archive_, *temp_);
    temp_->Sync();
  } catch (const Error& e) {
    RethrowForTarget(e, candidate, target_);
  }
}

void PatchExport::Commit() {
  // Keep the permissions of a file that is replaced; a new one gets the usual default.
  struct stat st {};
  mode_t mode = 0;
  if (::stat(target_.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives a
    // new file 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::chmod(temp_path_.c_str(), mode);
  temp_->Close();
  archive_->Close();
  // The temporary file lies in the target's folder, so the rename replaces the name in one step.
  // On failure committed_ stays false and the destructor removes the file.
  if (std::rename(temp_path_.c_str(), target_.c_str()) != 0) {
    ThrowSystemError(errno, "replacing", target_);
  }
  committed_ = true;
  SyncFolderOf(target_);
}

PatchImport::PatchImport(const std::string& patch_path, const std::string& gob_path) {
  archive_ = std::make_unique<File>(gob_path, File::Mode::ReadWrite);
  CheckArchiveHoldsRegions(*archive_);
  File patch(patch_path, File::Mode::Read);
  // Room for one byte more than a patch, so that a longer file shows up as a wrong count.
  patch_.resize(static_cast<std::size_t>(kPatchSize) + 1);
  const std::size_t got = patch.ReadAt(0, patch_.data(), patch_.size());
  if (static_cast<std::int64_t>(got) != kPatchSize) {
    throw Error(kErrInputPastEnd, std::string(kWrongFileSizeText) + ": '" + patch_path +
                                      "' is no longer " + std::to_string(kPatchSize) +
                                      " bytes long");
  }
  patch_.resize(got);
}

void PatchImport::Transfer() {
  // Read outside the try: if this fails nothing has been written, and there is nothing to put
  // back.
  const std::string old = ReadRegions(*archive_);
  try {
    ImportRegions(patch_, *archive_);
    archive_->Sync();
  } catch (const Error& failure) {
    try {
      ImportRegions(old, *archive_);
      archive_->Sync();
    } catch (const Error& restore) {
      throw Error(kErrRestoreFailed, failure.description() +
                                         "; putting the archive's old bytes back failed too: " +
                                         restore.description());
    }
    // The old bytes are back in place, and the caller gets the failure that stopped the import.
    throw;
  }
}

void PatchImport::Close() { archive_->Close(); }

}  // namespace fenwold
