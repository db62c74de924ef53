// The file layer on POSIX systems.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <new>

#include "platform/error.h"
#include "platform/file_internal.h"

namespace fenwold {

using file_internal::CheckFault;
using file_internal::CountClosed;
using file_internal::CountOpened;

namespace {

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileStamp StampFrom(const struct stat& st) {
  FileStamp stamp;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.file_number = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::int64_t>(st.st_size);
  stamp.modified_ns = Nanoseconds(st.st_mtim);
  stamp.changed_ns = Nanoseconds(st.st_ctim);
  return stamp;
}

#ifdef STATX_SIZE
bool StatxOf(int dirfd, const char* path, int flags, unsigned mask, struct statx& out) {
  return ::statx(dirfd, path, flags, mask, &out) == 0 && (out.stx_mask & mask) == mask;
}
#endif

// What a large block keeps just before its first byte: where its mapping starts and how long it
// is, or no mapping for a block from malloc.
struct LargeHeader {
  void* mapping;
  std::size_t length;
};
constexpr std::size_t kHeaderRoom = 64;  // keeps malloc's alignment for the block after it
static_assert(sizeof(LargeHeader) <= kHeaderRoom);

LargeHeader* HeaderOf(void* block) {
  return reinterpret_cast<LargeHeader*>(static_cast<char*>(block) - kHeaderRoom);
}

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  // Below a megabyte, ordinary memory does as well.
  constexpr std::size_t kLarge = std::size_t{1} << 20;
  if (bytes < kLarge) {
    void* const raw = std::malloc(kHeaderRoom + bytes);
    if (raw == nullptr) throw std::bad_alloc();
    void* const block = static_cast<char*>(raw) + kHeaderRoom;
    *HeaderOf(block) = {nullptr, 0};
    return block;
  }
  // A mapping of its own, with room before the block for the header, given back to the system
  // as soon as it is freed. It is not hinted for huge pages: the pages of a large reading then
  // cost a fault each, but never a wait for the system to find or assemble a huge page, which
  // made a 36 MB catalogue's reading take from 2 ms to 200 ms and more on a busy machine.
  const std::size_t length = kHeaderRoom + bytes;
  void* const mapping =
      ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  void* const block = static_cast<char*>(mapping) + kHeaderRoom;
  *HeaderOf(block) = {mapping, length};
  return block;
}

void FreeLarge(void* block) noexcept {
  if (block == nullptr) return;
  const LargeHeader header = *HeaderOf(block);
  if (header.mapping == nullptr) {
    std::free(HeaderOf(block));
  } else {
    ::munmap(header.mapping, header.length);
  }
}

void* FileContents::Map(File& file, std::size_t& size) {
  const int fd = static_cast<int>(file.fd_);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      static_cast<std::uint64_t>(st.st_size) > std::numeric_limits<std::size_t>::max()) {
    return nullptr;
  }
  size = static_cast<std::size_t>(st.st_size);
  void* const mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  return mapping == MAP_FAILED ? nullptr : mapping;
}

void FileContents::Unmap(void* mapping, std::size_t size) { ::munmap(mapping, size); }

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return StampFrom(st);
}

std::int64_t WallClockNs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

bool IsOrdinaryFile(const std::string& path) { return OrdinaryFileStamp(path).has_value(); }

namespace {

// The name is what follows the last separator; a leading dot makes it hidden.
bool HasVisibleName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  return name < path.size() && path[name] != '.';
}

// The error an opening that failed with `error` raises, kept to be raised later.
std::exception_ptr OpeningFailure(int error, const std::string& path) {
  try {
    ThrowSystemError(error, "opening", path);
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// What a file that is not a regular one is, for the messages that refuse it.
const char* NonRegularKind(mode_t mode) {
  return S_ISDIR(mode)    ? "a folder"
         : S_ISFIFO(mode) ? "a FIFO"
         : S_ISSOCK(mode) ? "a socket"
                          : "a device";
}

}  // namespace

std::optional<FileStamp> OrdinaryFileStamp(const std::string& path) {
  if (!HasVisibleName(path)) return std::nullopt;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return StampFrom(st);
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
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::int64_t AllocatedBytes(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_blocks) * 512;
}

void RenameFile(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) ThrowSystemError(errno, "replacing", to);
}

void RemoveFile(const std::string& path) noexcept { ::unlink(path.c_str()); }

std::string ResolveLinks(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path current(path);
  std::error_code ec;
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(current, ec)); ++hops) {
    const fs::path next = fs::read_symlink(current, ec);
    if (ec) break;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  const fs::path resolved = fs::weakly_canonical(current, ec);
  return ec ? current.string() : resolved.string();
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
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      break;
    case Mode::OpenOrCreate:
      flags |= O_RDWR | O_CREAT;
      break;
  }
  const mode_t permissions = mode == Mode::OpenOrCreate ? 0600 : 0666;
  do {
    fd_ = ::open(path.c_str(), flags, permissions);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) ThrowSystemError(errno, "opening", path);
  // Only a folder opened for reading gets this far; its first read says so, and that is
  // reported as the opening failure it is (saving every other opening a call).
  CountOpened();
}

OrdinaryOpening File::OpenIfOrdinary(const std::string& path) {
  OrdinaryOpening found;
  if (!HasVisibleName(path)) return found;
  // Opened before it is known to be a regular file: without waiting, so that a FIFO cannot hold
  // the opening, and never as the controlling terminal; anything but a regular file is closed
  // again unread.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    found.ordinary = IsOrdinaryFile(path);  // the test alone, as if nothing had been opened
    if (found.ordinary) found.failure = OpeningFailure(error, path);
    return found;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return found;
  }
  found.ordinary = true;
  // The reads then wait for the device as those of any opening do.
  if (::fcntl(fd, F_SETFL, 0) != 0) {
    found.failure = OpeningFailure(errno, path);
    ::close(fd);
    return found;
  }
  try {
    CheckFault(FileOp::Open, path, "opening");
  } catch (...) {
    ::close(fd);
    found.failure = std::current_exception();
    return found;
  }
  found.file.reset(new File(path, fd));
  return found;
}

std::unique_ptr<File> File::OpenRegular(const std::string& path) {
  CheckFault(FileOp::Open, path, "opening");
  // Without waiting, so that a FIFO with no writer cannot hold the opening, and never as the
  // controlling terminal; the reads then wait as those of any opening do.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) ThrowSystemError(errno, "opening", path);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
    const int error = errno;
    ::close(fd);
    ThrowSystemError(error, "opening", path);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Error(kErrNotRegularFile,
                "'" + path + "' is not a regular file but " + NonRegularKind(st.st_mode));
  }
  return std::unique_ptr<File>(new File(path, fd));
}

File::~File() {
  if (fd_ >= 0) {
    ::close(fd_);
    CountClosed();
  }
}

std::int64_t File::Size() const {
#ifdef STATX_SIZE
  struct statx sx {};
  if (StatxOf(static_cast<int>(fd_), "", AT_EMPTY_PATH, STATX_SIZE, sx)) {
    return static_cast<std::int64_t>(sx.stx_size);
  }
#endif
  struct stat st {};
  if (::fstat(fd_, &st) != 0) ThrowSystemError(errno, "reading the length of", path_);
  return static_cast<std::int64_t>(st.st_size);
}

FileStamp File::Stamp() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) ThrowSystemError(errno, "reading the length of", path_);
  return StampFrom(st);
}

std::size_t File::ReadAt(std::int64_t offset, void* buffer, std::size_t n) {
  CheckFault(FileOp::Read, path_, "reading");
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError(errno, errno == EISDIR ? "opening" : "reading", path_);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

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
    if (put == 0) ThrowSystemError(EIO, "writing", path_);
    done += static_cast<std::size_t>(put);
  }
}

void File::SetLength(std::int64_t length) {
  int result = 0;
  do {
    result = ::ftruncate(fd_, static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  if (result != 0) ThrowSystemError(errno, "sizing", path_);
}

void File::Sync() {
  CheckFault(FileOp::Flush, path_, "flushing");
  if (::fsync(fd_) != 0) ThrowSystemError(errno, "flushing", path_);
}

void File::SyncData() {
  CheckFault(FileOp::Flush, path_, "flushing");
#ifdef __APPLE__
  const int synced = ::fsync(fd_);
#else
  const int synced = ::fdatasync(fd_);
#endif
  if (synced != 0) ThrowSystemError(errno, "flushing", path_);
}

void File::Close() {
  if (fd_ < 0) return;
  const int fd = static_cast<int>(fd_);
  fd_ = -1;
  CountClosed();
  if (::close(fd) != 0 && errno != EINTR) ThrowSystemError(errno, "closing", path_);
}

void File::Truncate(std::int64_t size) {
  CheckFault(FileOp::Write, path_, "cutting short");
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    ThrowSystemError(errno, "cutting short", path_);
  }
}

bool File::TryLock(Lock kind) {
  // An open-file-description lock belongs to this handle, not to the process, so two handles of
  // one process exclude each other too, and closing any other handle does not drop it.
#ifdef F_OFD_SETLK
  struct flock lock {};
  lock.l_type = kind == Lock::Shared ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd_, F_OFD_SETLK, &lock) == 0) return true;
  if (errno == EAGAIN || errno == EACCES) return false;
#else
  if (::flock(fd_, (kind == Lock::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK) return false;
#endif
  ThrowSystemError(errno, "locking", path_);
}

std::optional<File::Lock> File::LockHeldByOthers() const {
#ifdef F_OFD_GETLK
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd_, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) {
    return lock.l_type == F_RDLCK ? Lock::Shared : Lock::Exclusive;
  }
#endif
  return std::nullopt;
}

void SyncFolder(const std::string& folder) {
  const std::string name = folder.empty() ? "." : folder;
  CheckFault(FileOp::Flush, name, "flushing the folder");
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowSystemError(errno, "flushing the folder", name);
  const int synced = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  // Some file systems cannot flush a folder at all; that is no failure of ours.
  if (synced != 0 && err != EINVAL && err != ENOTSUP)
    ThrowSystemError(err, "flushing the folder", name);
}

namespace file_internal {

void CheckReplaceable(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return;
  // Replacing a device, FIFO or socket with a regular file would destroy it.
  if (!S_ISREG(st.st_mode)) {
    throw Error(kErrNotRegularFile, "'" + target + "' is not a regular file but " +
                                        NonRegularKind(st.st_mode) +
                                        "; a patch is exported only into a regular file. "
                                        "Nothing was written");
  }
  // An existing target that may not be written stays as it is, as opening it for output would.
  if (::access(target.c_str(), W_OK) != 0) ThrowSystemError(errno, "opening", target);
}

bool FolderRefusesWriting(const std::string& folder) { return ::access(folder.c_str(), W_OK) != 0; }

void FinishTemporary(File& temp, const std::string& temp_path, const std::string& target) {
  // Keep the permissions of a file that is replaced; a new one gets the usual default.
  struct stat st {};
  mode_t mode = 0;
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::chmod(temp_path.c_str(), mode);
  temp.Close();
}

}  // namespace file_internal

}  // namespace fenwold
