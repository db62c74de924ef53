// The file watch on Linux: inotify reports the close of a file opened for writing apart from
// the close of one opened for reading only.
#include <sys/inotify.h>
#include <unistd.h>

#include <stdexcept>

#include "support/file_watch.h"

namespace fenwold::test {

FileWatch::FileWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0 || ::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE) < 0) {
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("cannot watch " + path);
  }
}

FileWatch::~FileWatch() { ::close(fd_); }

bool FileWatch::Supported() { return true; }

FileWatch::Seen FileWatch::Take() {
  Seen seen;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      seen.opened |= (event->mask & IN_OPEN) != 0;
      seen.written |= (event->mask & (IN_MODIFY | IN_CLOSE_WRITE)) != 0;
      p += sizeof(inotify_event) + event->len;
    }
  }
  return seen;
}

}  // namespace fenwold::test
