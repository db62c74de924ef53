// The tool's process on POSIX systems.
#include "tool/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace fenwold {
namespace {

// Enter blocks this set, while Leave looks through a list of its own: a signal added here has to
// be added there too, or it is held back without the note.
sigset_t Interrupting() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

sigset_t g_saved_mask;

}  // namespace

void PrepareStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Read-only /dev/null: reading finds nothing and writing fails, as with a closed stream.
    const int stand_in = ::open("/dev/null", O_RDONLY);
    // open() takes the lowest free number: with 0 open and 1 closed it returns 1 itself, and
    // nothing needs moving.
    if (stand_in >= 0 && stand_in != fd) {
      ::dup2(stand_in, fd);
      ::close(stand_in);
    }
  }
}

void SignalDeferral::Enter() {
  if (depth_++ > 0) return;
  const sigset_t set = Interrupting();
  ::sigprocmask(SIG_BLOCK, &set, &g_saved_mask);
}

void SignalDeferral::Leave() {
  if (depth_ == 0 || --depth_ > 0) return;
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  // The note must come before the old mask returns, because unblocking a pending signal may end
  // the process at once. One note covers several signals.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    if (sigismember(&pending, sig)) {
      static constexpr char kNote[] =
          "fenwold-cfg: interrupted; the write in hand was finished first, so the archive is "
          "complete\n";
      [[maybe_unused]] const ssize_t ignored = ::write(2, kNote, sizeof kNote - 1);
      break;
    }
  }
  ::sigprocmask(SIG_SETMASK, &g_saved_mask, nullptr);
}

}  // namespace fenwold
