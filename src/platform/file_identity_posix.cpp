// File identities on POSIX systems: statx where the system has it (for the birth time, and
// without asking for the file's other times, which marks them as looked at and costs some file
// systems a metadata write with the next data), fstatfs for the file system's identity.
#include "platform/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>

#include "platform/error.h"

namespace fenwold {
namespace {

std::uint64_t FileSystemOf(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return 0;
  std::uint64_t id = 0;
  static_assert(sizeof fs.f_fsid <= sizeof id);
  std::memcpy(&id, &fs.f_fsid, sizeof fs.f_fsid);
  return id;
}

bool Identify(int dirfd, const char* path, int flags, FileIdentity& out) {
#ifdef STATX_INO
  struct statx sx {};
  if (::statx(dirfd, path, flags, STATX_INO | STATX_BTIME, &sx) == 0 &&
      (sx.stx_mask & STATX_INO) != 0) {
    out.device = static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    out.index_low = sx.stx_ino;
    if ((sx.stx_mask & STATX_BTIME) != 0) {
      out.birth_ns =
          static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
    }
    return true;
  }
#endif
  struct stat st {};
  if ((flags & AT_EMPTY_PATH) ? ::fstat(dirfd, &st) != 0 : ::stat(path, &st) != 0) return false;
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.index_low = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

}  // namespace

FileIdentity IdentityOf(const File& file) {
  const int fd = static_cast<int>(file.native_handle());
  FileIdentity id;
  if (!Identify(fd, "", AT_EMPTY_PATH, id)) {
    ThrowSystemError(errno, "reading the identity of", file.path());
  }
  id.file_system = FileSystemOf(fd);
  return id;
}

FileIdentity IdentityOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) ThrowSystemError(errno, "reading the identity of", path);
  FileIdentity id;
  const bool known = Identify(fd, "", AT_EMPTY_PATH, id);
  const int error = errno;
  if (known) id.file_system = FileSystemOf(fd);
  ::close(fd);
  if (!known) ThrowSystemError(error, "reading the identity of", path);
  return id;
}

bool NamesFile(const std::string& path, const FileIdentity& file) {
  FileIdentity now;
  return Identify(AT_FDCWD, path.c_str(), 0, now) && now.SameFileAs(file);
}

}  // namespace fenwold
