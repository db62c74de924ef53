// The system call seam on POSIX systems, by interposition: this file defines the C library's own
// open, pwrite, fsync, close and rename functions (and their variants) in the test program, so
// every call the file layer makes reaches these first; each passes the call on unchanged to the
// C library's function found next with dlsym(RTLD_NEXT) and records what it asked and got. The
// product's code is not changed for it. A test program that uses no SystemCallSeam does not link
// this file in, and while no seam lives the functions only pass their calls on.

// The checking inline forms of open() in the C library's headers would clash with the
// definitions here.
#undef _FORTIFY_SOURCE

#include "support/system_calls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

namespace fenwold::test {
namespace {

template <typename Fn>
Fn Next(const char* name) {
  void* next = ::dlsym(RTLD_NEXT, name);
  if (next == nullptr) {
    std::fprintf(stderr, "system call seam: no '%s' to pass calls on to\n", name);
    std::abort();
  }
  return reinterpret_cast<Fn>(next);
}

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using Pwrite64Fn = ssize_t (*)(int, const void*, size_t, off64_t);
using FdFn = int (*)(int);
using RenameFn = int (*)(const char*, const char*);

struct Handle {
  std::string path;
  FileIdentity file;
  bool folder = false;
};

struct WriteFault {
  bool armed = false;
  FileIdentity file;
  int nth = 0, seen = 0;
  std::size_t keep = 0;
};

struct Recorder {
  std::mutex mutex;
  bool active = false;
  std::vector<SystemCall> calls;
  std::map<int, Handle> handles;  // the handles opened while recording, by descriptor
  WriteFault fault;
  int failing_fd = -1;  // a partial write's handle: its next write fails
};

// Read on every call the program makes, so kept apart from the recorder's lock.
std::atomic<bool> g_recording{false};

Recorder& TheRecorder() {
  static Recorder* recorder = new Recorder;  // never destroyed: calls may come at exit
  return *recorder;
}

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// What the recorder knows of a descriptor; one opened before recording began is looked up.
Handle HandleOf(Recorder& r, int fd) {
  const auto it = r.handles.find(fd);
  if (it != r.handles.end()) return it->second;
  Handle handle;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    handle.file = IdentityOf(st);
    handle.folder = S_ISDIR(st.st_mode);
  }
  return handle;
}

void Add(Recorder& r, SystemCall call) {
  call.sequence = static_cast<int>(r.calls.size());
  r.calls.push_back(std::move(call));
}

void NoteOpen(int dirfd, const char* path, int flags, int fd) {
  const int saved_errno = errno;
  Recorder& r = TheRecorder();
  try {
    std::lock_guard lock(r.mutex);
    if (r.active) {
      SystemCall call;
      call.kind = SystemCall::Kind::Open;
      call.path = path;
      call.succeeded = fd >= 0;
      switch (flags & O_ACCMODE) {
        case O_WRONLY:
          call.access = SystemCall::Access::Write;
          break;
        case O_RDWR:
          call.access = SystemCall::Access::ReadWrite;
          break;
        default:
          call.access = SystemCall::Access::Read;
      }
      call.creates = (flags & O_CREAT) != 0;
      call.truncates = (flags & O_TRUNC) != 0;
      struct stat st {};
      if (fd >= 0 ? ::fstat(fd, &st) == 0 : ::fstatat(dirfd, path, &st, 0) == 0) {
        call.file = IdentityOf(st);
        call.folder = S_ISDIR(st.st_mode);
      }
      if (fd >= 0) r.handles[fd] = Handle{call.path, call.file, call.folder};
      Add(r, std::move(call));
    }
  } catch (...) {
    // Out of memory while recording: the call itself has been made and stands.
  }
  errno = saved_errno;
}

mode_t ModeArgument(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

int RecordedOpen(OpenFn next, const char* path, int flags, mode_t mode) {
  const int fd = next(path, flags, mode);
  if (g_recording.load(std::memory_order_relaxed)) NoteOpen(AT_FDCWD, path, flags, fd);
  return fd;
}

int RecordedOpenAt(OpenAtFn next, int dirfd, const char* path, int flags, mode_t mode) {
  const int fd = next(dirfd, path, flags, mode);
  if (g_recording.load(std::memory_order_relaxed)) NoteOpen(dirfd, path, flags, fd);
  return fd;
}

template <typename Next, typename Offset>
ssize_t RecordedWrite(Next next, int fd, const void* buffer, size_t n, Offset offset) {
  if (!g_recording.load(std::memory_order_relaxed)) return next(fd, buffer, n, offset);
  Recorder& r = TheRecorder();
  std::unique_lock lock(r.mutex);
  if (!r.active) {
    lock.unlock();
    return next(fd, buffer, n, offset);
  }
  const Handle handle = HandleOf(r, fd);
  SystemCall call;
  call.kind = SystemCall::Kind::Write;
  call.path = handle.path;
  call.file = handle.file;
  call.folder = handle.folder;
  call.bytes = n;
  call.offset = static_cast<std::int64_t>(offset);

  std::size_t allowed = n;
  bool cut_short = false;
  if (r.failing_fd == fd) {
    r.failing_fd = -1;
    allowed = 0;
    cut_short = true;
  } else if (r.fault.armed && r.fault.file == handle.file && ++r.fault.seen == r.fault.nth) {
    r.fault.armed = false;
    allowed = std::min(r.fault.keep, n > 0 ? n - 1 : 0);
    cut_short = true;
  }
  ssize_t put = -1;
  int result_errno = EIO;
  if (!cut_short || allowed > 0) {
    put = next(fd, buffer, allowed, offset);
    result_errno = errno;
    if (cut_short && put > 0) r.failing_fd = fd;  // the call for the rest fails
  }
  call.succeeded = put >= 0;
  try {
    Add(r, std::move(call));
  } catch (...) {
  }
  errno = result_errno;
  return put;
}

int RecordedFlush(FdFn next, int fd) {
  const int result = next(fd);
  if (!g_recording.load(std::memory_order_relaxed)) return result;
  const int saved_errno = errno;
  Recorder& r = TheRecorder();
  try {
    std::lock_guard lock(r.mutex);
    if (r.active) {
      const Handle handle = HandleOf(r, fd);
      SystemCall call;
      call.kind = SystemCall::Kind::Flush;
      call.path = handle.path;
      call.file = handle.file;
      call.folder = handle.folder;
      call.succeeded = result == 0;
      Add(r, std::move(call));
    }
  } catch (...) {
  }
  errno = saved_errno;
  return result;
}

// A descriptor number is used again once closed, so what was known of it goes before the close.
void ForgetHandle(int fd) {
  if (!g_recording.load(std::memory_order_relaxed)) return;
  Recorder& r = TheRecorder();
  std::lock_guard lock(r.mutex);
  r.handles.erase(fd);
  if (r.failing_fd == fd) r.failing_fd = -1;
}

int RecordedRename(RenameFn next, const char* from, const char* to) {
  if (!g_recording.load(std::memory_order_relaxed)) return next(from, to);
  struct stat st {};
  const bool known = ::lstat(from, &st) == 0;
  const int result = next(from, to);
  const int saved_errno = errno;
  Recorder& r = TheRecorder();
  try {
    std::lock_guard lock(r.mutex);
    if (r.active) {
      SystemCall call;
      call.kind = SystemCall::Kind::Rename;
      call.path = to;
      if (known) {
        call.file = IdentityOf(st);
        call.folder = S_ISDIR(st.st_mode);
      }
      call.succeeded = result == 0;
      Add(r, std::move(call));
    }
  } catch (...) {
  }
  errno = saved_errno;
  return result;
}

}  // namespace

bool SystemCallSeam::Supported() { return true; }

SystemCallSeam::SystemCallSeam() {
  Recorder& r = TheRecorder();
  std::lock_guard lock(r.mutex);
  if (r.active) throw std::logic_error("only one SystemCallSeam may live at a time");
  r.active = true;
  r.calls.clear();
  r.handles.clear();
  r.fault = WriteFault{};
  r.failing_fd = -1;
  g_recording = true;
}

SystemCallSeam::~SystemCallSeam() {
  Recorder& r = TheRecorder();
  std::lock_guard lock(r.mutex);
  g_recording = false;
  r.active = false;
  r.fault = WriteFault{};
  r.failing_fd = -1;
}

std::vector<SystemCall> SystemCallSeam::Calls() const {
  Recorder& r = TheRecorder();
  std::lock_guard lock(r.mutex);
  return r.calls;
}

std::vector<SystemCall> SystemCallSeam::CallsOn(const std::string& path) const {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  const FileIdentity file = IdentityOf(st);
  std::vector<SystemCall> found;
  for (const SystemCall& call : Calls()) {
    if (call.file == file) found.push_back(call);
  }
  return found;
}

void SystemCallSeam::FailWritePartway(const std::string& path, int nth, std::size_t keep) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::invalid_argument("no file " + path);
  Recorder& r = TheRecorder();
  std::lock_guard lock(r.mutex);
  r.fault = WriteFault{true, IdentityOf(st), nth, 0, keep};
}

}  // namespace fenwold::test

using fenwold::test::RecordedFlush;
using fenwold::test::RecordedOpen;
using fenwold::test::RecordedOpenAt;
using fenwold::test::RecordedWrite;

extern "C" {

int open(const char* path, int flags, ...) {
  static const auto next = fenwold::test::Next<fenwold::test::OpenFn>("open");
  va_list args;
  va_start(args, flags);
  const mode_t mode = fenwold::test::ModeArgument(flags, args);
  va_end(args);
  return RecordedOpen(next, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  static const auto next = fenwold::test::Next<fenwold::test::OpenFn>("open64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = fenwold::test::ModeArgument(flags, args);
  va_end(args);
  return RecordedOpen(next, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  static const auto next = fenwold::test::Next<fenwold::test::OpenAtFn>("openat");
  va_list args;
  va_start(args, flags);
  const mode_t mode = fenwold::test::ModeArgument(flags, args);
  va_end(args);
  return RecordedOpenAt(next, dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  static const auto next = fenwold::test::Next<fenwold::test::OpenAtFn>("openat64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = fenwold::test::ModeArgument(flags, args);
  va_end(args);
  return RecordedOpenAt(next, dirfd, path, flags, mode);
}

ssize_t pwrite(int fd, const void* buffer, size_t n, off_t offset) {
  static const auto next = fenwold::test::Next<fenwold::test::PwriteFn>("pwrite");
  return RecordedWrite(next, fd, buffer, n, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t n, off64_t offset) {
  static const auto next = fenwold::test::Next<fenwold::test::Pwrite64Fn>("pwrite64");
  return RecordedWrite(next, fd, buffer, n, offset);
}

int fsync(int fd) {
  static const auto next = fenwold::test::Next<fenwold::test::FdFn>("fsync");
  return RecordedFlush(next, fd);
}

int fdatasync(int fd) {
  static const auto next = fenwold::test::Next<fenwold::test::FdFn>("fdatasync");
  return RecordedFlush(next, fd);
}

int close(int fd) {
  static const auto next = fenwold::test::Next<fenwold::test::FdFn>("close");
  fenwold::test::ForgetHandle(fd);
  return next(fd);
}

int rename(const char* from, const char* to) noexcept {
  static const auto next = fenwold::test::Next<fenwold::test::RenameFn>("rename");
  return fenwold::test::RecordedRename(next, from, to);
}

}  // extern "C"
