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

std::string ResolveLinks(const std::string& path) {
  std::error_code ec;
  const auto resolved = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
  return ec ? path : resolved.string();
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
  for (int attempt = 0; !temp_; ++attempt) {
    const std::string candidate =
        target_ + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) == 0) continue;
    temp_ = std::make_unique<File>(candidate, File::Mode::CreateNew);
    temp_path_ = candidate;
  }
  ExportRegions(*archive_, *temp_);
  temp_->Sync();
}

void PatchExport::Commit() {
  // Keep the permissions of a file that is replaced; a new one gets the usual default.
  struct stat st {};
  mode_t mode = 0;
  if (::stat(target_.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::chmod(temp_path_.c_str(), mode);
  temp_->Close();
  archive_->Close();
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
    throw;
  }
}

void PatchImport::Close() { archive_->Close(); }

}  // namespace fenwold
