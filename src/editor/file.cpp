/*
 * Wraps one POSIX descriptor in a File that reads and writes at given offsets, beside a few
 * queries on paths. Failed system calls become errors that name the action and the path, except in
 * the yes-or-no queries, which answer false. Opening, reading, writing and flushing first ask an
 * optional hook whether to fail, so that errors can be provoked without a faulty disk. An atomic
 * counter follows the descriptors held, from a successful constructor to Close or the destructor.
 */
#include "editor/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "editor/error.h"

namespace fenwold {
namespace {

FaultHook& Hook() {
  static FaultHook hook;
  return hook;
}

std::atomic<int> g_open_files{0};

// With no hook set nothing happens. A hook that returns true makes the operation fail with EIO
// before any system call is made.
void CheckFault(FileOp op, const std::string& path, const char* what) {
  if (Hook() && Hook()(op, path)) ThrowSystemError(EIO, what, path);
}

}  // namespace

void SetFaultHook(FaultHook hook) { Hook() = std::move(hook); }

int OpenFileCount() { return g_open_files.load(); }

// stat follows symbolic links, so a link to a regular file counts as one. Directories and names
// that start with a dot, such as "data/.list", do not.
bool IsOrdinaryFile(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::string name = std::filesystem::path(path).filename().string();
  return !name.empty() && name.front() != '.';
}

std::int64_t FileLength(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) ThrowSystemError(errno, "reading the length of", path);
  return static_cast<std::int64_t>(st.st_size);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  // Both numbers are needed, since an inode number is unique only within its device. Two hard
  // links to one file compare equal.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

File::File(const std::string& path, Mode mode) : path_(path) {
  CheckFault(FileOp::Open, path, "opening");
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read:
      flags |= O_RDONLY;
      break;
    case Mode::ReadWrite:
      flags |= O_RDWR;
      break;
    case Mode::CreateNew:
      // O_EXCL makes the opening fail when the path already exists, so an existing file is never
      // overwritten in this mode.
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      break;
  }
  do {
    fd_ = ::open(path.c_str(), flags, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) ThrowSystemError(errno, "opening", path);
  struct stat st {};
  // A directory can be opened for reading without an error, so it is turned away here.
  if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    // The error is saved first because close may change errno. The descriptor is closed by hand
    // because no destructor runs for an object whose constructor throws.
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd_);
    fd_ = -1;
    ThrowSystemError(err, "opening", path);
  }
  ++g_open_files;
}

File::~File() {
  if (fd_ >= 0) {
    ::close(fd_);
    --g_open_files;
  }
}

std::int64_t File::Size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) ThrowSystemError(errno, "reading the length of", path_);
  return static_cast<std::int64_t>(st.st_size);
}

// Returns fewer than n bytes only at the end of the file. Asking for 10 bytes at offset 0 of a
// 6-byte file reads 6, then 0, and returns 6.
std::size_t File::ReadAt(std::int64_t offset, void* buffer, std::size_t n) {
  CheckFault(FileOp::Read, path_, "reading");
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError(errno, "reading", path_);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void File::ReadExactAt(std::int64_t offset, void* buffer, std::size_t n) {
  if (ReadAt(offset, buffer, n) != n) {
    throw Error(kErrInputPastEnd, "Input past end of file (reading " + std::to_string(n) +
                                      " bytes at offset " + std::to_string(offset) + " of '" +
                                      path_ + "')");
  }
}

// A failure part way leaves the bytes already written in place. Writing past the end makes the
// file longer, so callers that must keep its length check it first.
void File::WriteAt(std::int64_t offset, const void* buffer, std::size_t n) {
  CheckFault(FileOp::Write, path_, "writing");
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t put = ::pwrite(fd_, in + done, n - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError(errno, "writing", path_);
    }
    // Without this, a write that makes no progress would loop forever.
    if (put == 0) ThrowSystemError(EIO, "writing", path_);
    done += static_cast<std::size_t>(put);
  }
}

void File::Sync() {
  CheckFault(FileOp::Flush, path_, "flushing");
  if (::fsync(fd_) != 0) ThrowSystemError(errno, "flushing", path_);
}

void File::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  // Cleared before closing, so that neither a second Close nor the destructor closes the number
  // again, even when this call throws. By then it could belong to another file.
  fd_ = -1;
  --g_open_files;
  if (::close(fd) != 0 && errno != EINTR) ThrowSystemError(errno, "closing", path_);
}

}  // namespace fenwold
