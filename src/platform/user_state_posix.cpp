// The user's state folder on POSIX systems, walked one folder at a time from the root with
// descriptors, so that no name on the way can be swapped for a link between a check and a use.
#include "platform/user_state.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/file_internal.h"

namespace fenwold {
namespace {

// Closes a descriptor on every path.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

[[noreturn]] void Refuse(const std::string& what) { throw Error(kErrUnsafeState, what); }

std::string OwnerText(uid_t uid) {
  std::vector<char> buffer(4096);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return std::string("user '") + found->pw_name + "'";
  }
  return "user " + std::to_string(uid);
}

std::string HomeFromPasswordDatabase() {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return {};
  }
  return found->pw_dir;
}

bool OthersMayWrite(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

struct FileOwnership {
  mode_t mode;
  nlink_t links;
  uid_t owner;
};

// A file's type, names and owner, without its times: asking for them marks them as looked at,
// and on file systems with fine-grained timestamps every later write then gives the file a new
// time to write back with its data, which the journal's flushes would pay for.
FileOwnership OwnershipOf(int fd, const std::string& path) {
#ifdef STATX_TYPE
  struct statx sx {};
  constexpr unsigned kMask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID;
  if (::statx(fd, "", AT_EMPTY_PATH, kMask, &sx) == 0 && (sx.stx_mask & kMask) == kMask) {
    return {static_cast<mode_t>(sx.stx_mode), static_cast<nlink_t>(sx.stx_nlink),
            static_cast<uid_t>(sx.stx_uid)};
  }
#endif
  struct stat st {};
  if (::fstat(fd, &st) != 0) ThrowSystemError(errno, "reading the owner of", path);
  return {st.st_mode, st.st_nlink, st.st_uid};
}

// Opens a folder for what follows: for reading where the user may read it (so that it can be
// flushed), else only to reach what is below it.
int OpenFolderAt(int at, const char* name, bool follow) {
  const int nofollow = follow ? 0 : O_NOFOLLOW;
  int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | nofollow);
  if (fd < 0 && errno == EACCES)
    fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC | nofollow);
  return fd;
}

// The last folder found safe, kept open: every folder on the way to it was the user's or the
// system's and writable by no one else, so only they could have changed the way since. A later
// opening of the same path takes it when the path still leads to that very folder, which costs
// two looks instead of the walk from the root (a Save in the window opens the journal each time).
struct SafeFolder {
  std::mutex mutex;
  std::string path;
  int fd = -1;
};

SafeFolder& LastSafeFolder() {
  static SafeFolder folder;
  return folder;
}

// A descriptor of the folder at `path` when it is still the one found safe last; -1 otherwise.
int ReuseSafeFolder(const std::string& path) {
  SafeFolder& safe = LastSafeFolder();
  const std::lock_guard<std::mutex> lock(safe.mutex);
  if (safe.fd < 0 || safe.path != path) return -1;
  struct stat kept {
  }, now{};
  // Still the user's alone, as the walk required of it.
  if (::fstat(safe.fd, &kept) != 0 || kept.st_nlink == 0 || kept.st_uid != ::geteuid() ||
      OthersMayWrite(kept) || ::fstatat(AT_FDCWD, path.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      now.st_dev != kept.st_dev || now.st_ino != kept.st_ino) {
    return -1;
  }
  return ::fcntl(safe.fd, F_DUPFD_CLOEXEC, 0);
}

void RememberSafeFolder(const std::string& path, int fd) {
  SafeFolder& safe = LastSafeFolder();
  const std::lock_guard<std::mutex> lock(safe.mutex);
  const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) return;
  if (safe.fd >= 0) ::close(safe.fd);
  safe.fd = kept;
  safe.path = path;
}

}  // namespace

std::string UserStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/Fenwold";
  const char* home = std::getenv("HOME");
  std::string base = home != nullptr && home[0] == '/' ? std::string(home) : std::string();
  if (base.empty()) base = HomeFromPasswordDatabase();
  if (base.empty()) {
    Refuse(
        "There is no folder for the undo journal: neither XDG_STATE_HOME nor HOME is set, and "
        "the password database names no home folder for " +
        OwnerText(::getuid()));
  }
  return base + "/.local/state/Fenwold";
}

long CurrentProcessId() { return static_cast<long>(::getpid()); }

PrivateFolder::PrivateFolder(const std::string& path, bool create) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path full = fs::absolute(fs::path(path), ec).lexically_normal();
  path_ = full.string();
  while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
  if (const int fd = ReuseSafeFolder(path_); fd >= 0) {
    handle_ = fd;
    return;
  }
  const uid_t me = ::geteuid();

  Descriptor at(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (at.get() < 0) ThrowSystemError(errno, "opening", "/");
  std::string reached;
  std::vector<std::string> parts;
  for (const fs::path& part : full.relative_path()) {
    if (!part.empty() && part != ".") parts.push_back(part.string());
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& name = parts[i];
    const bool last = i + 1 == parts.size();
    const std::string below = reached + "/" + name;
    struct stat st {};
    if (::fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) ThrowSystemError(errno, "opening", below);
      if (!create) return;  // no such folder: nothing is kept yet
      if (::mkdirat(at.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
        ThrowSystemError(errno, "making the folder", below);
      }
      // The new name must outlive a power cut; a folder that cannot be flushed is no failure.
      if (::fsync(at.get()) != 0 && errno != EBADF && errno != EINVAL && errno != ENOTSUP) {
        ThrowSystemError(errno, "flushing the folder", reached.empty() ? "/" : reached);
      }
      if (::fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ThrowSystemError(errno, "opening", below);
      }
    }
    // Only what the user or the system made is trusted on the way: in a folder that others may
    // write to (which has the sticky bit, or it was refused), anyone could have made any other
    // name first, and only an entry's owner may rename or remove it.
    if (S_ISLNK(st.st_mode)) {
      if (last) Refuse("The undo journal's folder '" + below + "' is a symbolic link");
      if (st.st_uid != me && st.st_uid != 0) {
        Refuse("The folder '" + below + "' on the way to the undo journal is a symbolic link of " +
               OwnerText(st.st_uid));
      }
    } else if (!S_ISDIR(st.st_mode)) {
      Refuse("'" + below + "', on the way to the undo journal, is not a folder");
    }
    Descriptor next(OpenFolderAt(at.get(), name.c_str(), S_ISLNK(st.st_mode)));
    if (next.get() < 0) ThrowSystemError(errno, "opening", below);
    if (::fstat(next.get(), &st) != 0) ThrowSystemError(errno, "reading the owner of", below);
    if (last) {
      if (st.st_uid != me) {
        Refuse("The undo journal's folder '" + below + "' belongs to " + OwnerText(st.st_uid) +
               ", not to the user who runs this program");
      }
      if (OthersMayWrite(st)) {
        Refuse("The undo journal's folder '" + below +
               "' may be written by others; it must be "
               "the user's alone (chmod go-w)");
      }
    } else if (st.st_uid != me && st.st_uid != 0) {
      Refuse("The folder '" + below + "' on the way to the undo journal belongs to " +
             OwnerText(st.st_uid) + ", so it could change what the journal is");
    } else if (OthersMayWrite(st) && (st.st_mode & S_ISVTX) == 0) {
      Refuse("The folder '" + below + "' on the way to the undo journal may be written by " +
             "others (and is not a shared folder with the sticky bit)");
    }
    at = std::move(next);
    reached = below;
  }
  handle_ = at.release();
  RememberSafeFolder(path_, static_cast<int>(handle_));
}

PrivateFolder::~PrivateFolder() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::string PrivateFolder::PathOf(const std::string& name) const { return path_ + "/" + name; }

std::unique_ptr<File> PrivateFolder::Open(const std::string& name, File::Mode mode) const {
  const std::string path = PathOf(name);
  file_internal::CheckFault(FileOp::Open, path, "opening");
  if (!exists()) ThrowSystemError(ENOENT, "opening", path);
  int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
  switch (mode) {
    case File::Mode::Read:
      flags |= O_RDONLY;
      break;
    case File::Mode::ReadWrite:
      flags |= O_RDWR;
      break;
    case File::Mode::CreateNew:
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      break;
    case File::Mode::OpenOrCreate:
      flags |= O_RDWR | O_CREAT;
      break;
  }
  int fd = -1;
  do {
    fd = ::openat(static_cast<int>(handle_), name.c_str(), flags, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ELOOP) Refuse("The undo journal's file '" + path + "' is a symbolic link");
    ThrowSystemError(errno, "opening", path);
  }
  Descriptor opened(fd);
  const FileOwnership st = OwnershipOf(fd, path);
  if (!S_ISREG(st.mode)) Refuse("The undo journal's file '" + path + "' is not a regular file");
  if (st.links != 1) {
    Refuse("The undo journal's file '" + path + "' has " + std::to_string(st.links) +
           " names (a hard link); it must have only its own");
  }
  if (st.owner != ::geteuid()) {
    Refuse("The undo journal's file '" + path + "' belongs to " + OwnerText(st.owner) +
           ", not to the user who runs this program");
  }
  // Opened without waiting so that nothing but a regular file could hold the opening; reads and
  // writes then wait as usual.
  if (::fcntl(fd, F_SETFL, 0) != 0) ThrowSystemError(errno, "opening", path);
  return File::Adopt(path, opened.release());
}

bool PrivateFolder::Has(const std::string& name) const {
  struct stat st {};
  return exists() &&
         ::fstatat(static_cast<int>(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void PrivateFolder::Rename(const std::string& from, const std::string& to) const {
  const int fd = static_cast<int>(handle_);
  if (::renameat(fd, from.c_str(), fd, to.c_str()) != 0) {
    ThrowSystemError(errno, "renaming", PathOf(from));
  }
}

void PrivateFolder::Remove(const std::string& name) const noexcept {
  if (exists()) ::unlinkat(static_cast<int>(handle_), name.c_str(), 0);
}

void PrivateFolder::Sync() const {
  file_internal::CheckFault(FileOp::Flush, path_, "flushing the folder");
  if (!exists()) return;
  // Some file systems cannot flush a folder at all, and a folder reached without read access
  // cannot be flushed by its descriptor; neither is a failure of ours.
  if (::fsync(static_cast<int>(handle_)) != 0 && errno != EINVAL && errno != ENOTSUP &&
      errno != EBADF) {
    ThrowSystemError(errno, "flushing the folder", path_);
  }
}

}  // namespace fenwold
