// The parts of the file layer that are the same on every platform.
#include "platform/file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

#include "platform/error.h"
#include "platform/file_internal.h"
#include "platform/path.h"
#include "platform/user_state.h"
#include "wording/texts.h"

namespace fenwold {
namespace {

// The hook is constructed on the first call, so it can be used even during static initialization.
FaultHook& Hook() {
  static FaultHook hook;
  return hook;
}

std::atomic<int> g_open_files{0};

// One day. A younger temporary is left alone, since another process may still be writing it.
constexpr int kStaleTempSeconds = 24 * 60 * 60;

}  // namespace

namespace file_internal {

void CheckFault(FileOp op, const std::string& path, const char* what) {
  // An unset hook is tested first, because calling an empty std::function throws.
  if (Hook() && Hook()(op, path)) ThrowSystemError(FaultErrno(), what, path);
}

void CountOpened() { ++g_open_files; }

void CountClosed() { --g_open_files; }

std::string FolderOf(const std::string& path) {
  const std::string folder = Utf8FromPath(PathFromUtf8(path).parent_path());
  // A bare file name has no parent path and means the current folder.
  return folder.empty() ? "." : folder;
}

// Tidies up as far as it can: a folder that cannot be opened gives an empty loop, and a file that
// cannot be removed is left where it is.
void RemoveStaleTemporaries(const std::string& folder) {
  std::error_code ec;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const auto& item : std::filesystem::directory_iterator(PathFromUtf8(folder), ec)) {
    const std::string name = Utf8FromPath(item.path().filename());
    if (name.rfind(kTempPrefix, 0) != 0 || !item.is_regular_file(ec)) continue;
    const auto written = item.last_write_time(ec);
    if (!ec && now - written > std::chrono::seconds(kStaleTempSeconds)) {
      std::filesystem::remove(item.path(), ec);
    }
  }
}

}  // namespace file_internal

using file_internal::CheckReplaceable;
using file_internal::FinishTemporary;
using file_internal::FolderOf;
using file_internal::FolderRefusesWriting;
using file_internal::kTempPrefix;
using file_internal::RemoveStaleTemporaries;

void SetFaultHook(FaultHook hook) { Hook() = std::move(hook); }

int OpenFileCount() { return g_open_files.load(); }

ByteBlock ByteBlock::CopyOf(std::string_view bytes) {
  ByteBlock block;
  block.data_.reset(static_cast<char*>(AllocateLarge(bytes.size())));
  // An empty view may hold a null pointer, which must not be passed to memcpy.
  if (!bytes.empty()) std::memcpy(block.data_.get(), bytes.data(), bytes.size());
  block.size_ = bytes.size();
  return block;
}

// Reads until a read leaves room in the buffer, which marks the end of the file. With a length of
// 100 the capacity is 101: reading 100 bytes ends the loop, while a full 101 means the file grew,
// and the next buffer holds 101 + 65536 bytes.
ByteBlock ReadAllBytes(File& file) {
  // One byte more than the file's length notices a file that grew since its length was taken;
  // it is then read on, in steps that grow with it.
  constexpr std::size_t kLeastGrowth = 1 << 16;
  // A 32-bit program cannot hold a file of 2 GB or more in memory: it is refused as too large,
  // never read cut short by a length that does not fit.
  constexpr std::size_t kMostBytes = std::numeric_limits<std::size_t>::max() / 2;
  const std::int64_t length = file.Size();
  if (length < 0 || static_cast<std::uint64_t>(length) >= kMostBytes) {
    ThrowSystemError(EFBIG, "reading the whole of", file.path());
  }
  std::size_t capacity = static_cast<std::size_t>(length) + 1;
  // Not cleared: the read fills it.
  std::unique_ptr<char, LargeDeleter> data(static_cast<char*>(AllocateLarge(capacity)));
  std::size_t have = 0;
  for (;;) {
    have += file.ReadAt(static_cast<std::int64_t>(have), data.get() + have, capacity - have);
    if (have < capacity) break;
    if (capacity >= kMostBytes) ThrowSystemError(EFBIG, "reading the whole of", file.path());
    // The capacity is below half the range of size_t here, so adding half of it again cannot wrap
    // around.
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

std::string ReadWholeFile(const std::string& path) {
  File file(path, File::Mode::Read);
  return std::string(ReadAllBytes(file).view());
}

File::File(std::string path, std::intptr_t handle) : path_(std::move(path)), fd_(handle) {
  file_internal::CountOpened();
}

std::unique_ptr<File> File::Adopt(std::string path, std::intptr_t handle) {
  return std::unique_ptr<File>(new File(std::move(path), handle));
}

std::unique_ptr<File> OrdinaryOpening::Take() {
  // The stored failure is cleared as it is raised, so a second call returns file instead of
  // raising it again.
  if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
  return std::move(file);
}

void File::ReadExactAt(std::int64_t offset, void* buffer, std::size_t n) {
  // A short count is taken as the end of the file, and the bytes that were read stay in the
  // buffer.
  if (ReadAt(offset, buffer, n) != n) {
    throw Error(kErrInputPastEnd, "Input past end of file (reading " + std::to_string(n) +
                                      " bytes at offset " + std::to_string(offset) + " of '" +
                                      path_ + "')");
  }
}

// Creates the temporary file in the target's own folder, so that Commit can rename it into place.
// Its name joins the prefix, the process id and an attempt number, which goes up past names
// already taken.
ReplacingFile::ReplacingFile(const std::string& target_path) : target_(target_path) {
  CheckReplaceable(target_);
  const std::string folder = FolderOf(target_);
  RemoveStaleTemporaries(folder);
  std::string candidate;
  try {
    for (int attempt = 0; !temp_; ++attempt) {
      candidate = JoinPath(
          folder, kTempPrefix + std::to_string(CurrentProcessId()) + "-" + std::to_string(attempt));
      if (PathExists(candidate)) continue;
      temp_ = std::make_unique<File>(candidate, File::Mode::CreateNew);
      temp_path_ = candidate;
    }
  } catch (const Error& e) {
    temp_path_.clear();  // nothing was made
    // The folder is examined only after a refusal, to tell the user that it is the folder, not the
    // target, that has to be writable.
    if (e.number() == kErrPermissionDenied && FolderRefusesWriting(folder)) {
      throw Error(kErrPermissionDenied,
                  "Permission denied: the folder '" + folder + "' of '" + target_ +
                      "' may not be written. A patch is made as a new file in the target's "
                      "folder and renamed over it only when complete, which needs that folder "
                      "to be writable, even when the target itself is" +
                      kNothingWritten);
    }
    // The temporary name means nothing to the user; the target does.
    std::string description = e.description();
    for (std::size_t at; (at = description.find(candidate)) != std::string::npos;) {
      description.replace(at, candidate.size(), target_);
    }
    throw Error(e.number(), description + kNothingWritten);
  }
}

FileContents::FileContents(File& file) {
  // Checked here because a mapped file is never passed through ReadAllBytes, so the fault hook
  // would otherwise not see this read.
  file_internal::CheckFault(FileOp::Read, file.path(), "reading");
  std::size_t size = 0;
  if (void* const mapping = Map(file, size)) {
    mapping_ = mapping;
    view_ = std::string_view(static_cast<const char*>(mapping), size);
    return;
  }
  read_ = ReadAllBytes(file);  // a FIFO or a pipe, say, or a file system that does not map
  view_ = read_.view();
}

FileContents::~FileContents() {
  // The view's size doubles as the length of the mapping, so view_ must stay as the constructor
  // set it.
  if (mapping_ != nullptr) Unmap(mapping_, view_.size());
}

ReplacingFile::~ReplacingFile() {
  // The file is closed before it is removed, as Windows does not normally delete a file that is
  // open. After a commit the temporary name no longer exists, so nothing is removed.
  temp_.reset();
  if (!temp_path_.empty() && !committed_) RemoveFile(temp_path_);
}

// Raises the error again with the temporary name replaced by the target's. It must be called from
// inside a catch block, because the bare throw passes on the exception being handled.
void ReplacingFile::Rethrow(const std::exception& e) const {
  const auto* error = dynamic_cast<const Error*>(&e);
  if (error == nullptr) throw;
  std::string description = error->description();
  for (std::size_t at;
       !temp_path_.empty() && (at = description.find(temp_path_)) != std::string::npos;) {
    description.replace(at, temp_path_.size(), target_);
  }
  throw Error(error->number(), description);
}

void ReplacingFile::WriteAt(std::int64_t offset, const void* buffer, std::size_t n) {
  try {
    temp_->WriteAt(offset, buffer, n);
  } catch (const std::exception& e) {
    Rethrow(e);
  }
}

void ReplacingFile::Commit() {
  try {
    // The data is flushed before the rename, so that after a power cut the target's name does not
    // lead to a file with missing contents.
    temp_->Sync();
    FinishTemporary(*temp_, temp_path_, target_);
  } catch (const std::exception& e) {
    Rethrow(e);
  }
  RenameFile(temp_path_, target_);
  // Set as soon as the rename has succeeded and before the folder is flushed: a failed flush is
  // still reported, but the new file is already in place. If the rename itself fails, this stays
  // false and the destructor removes the temporary file.
  committed_ = true;
  try {
    SyncFolder(FolderOf(target_));
  } catch (const Error& e) {
    throw Error(e.number(), "'" + target_ + "' was written, but its folder could not be " +
                                "flushed (" + e.description() +
                                "), so after a power cut it may be missing or still be the " +
                                "file it replaced");
  }
}

}  // namespace fenwold
