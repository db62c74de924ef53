// The built fenwold-cfg as a child process, with what only POSIX systems can do to a process: stop
// it at a chosen write and signal it, a FIFO as export target, a device that is always full.
// (Windows has no stop signal, no FIFO and no such device.)
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "process_fixture.h"
#include "support/process_posix.h"

namespace fenwold {
namespace {

using test::Digest;
using test::ReadAll;

class StoppableProcess : public ProcessFaults {
 protected:
  // Starts the tool with a stop point and waits until it has stopped there.
  pid_t StartStopped(Launch launch, const std::string& stop_at) {
    launch.fault = stop_at;
    const pid_t pid = test::SpawnChild(Child(launch));
    int wstatus = 0;
    ::waitpid(pid, &wstatus, WUNTRACED);
    EXPECT_TRUE(WIFSTOPPED(wstatus)) << stop_at;
    return pid;
  }
};

TEST_F(ProcessTest, FullStandardOutputIsAFailure) {
  ASSERT_EQ(Run({"make-demo", demo_}).status, 0);
  Launch launch({"--gob", gob_, "--catalogue", catalogue_, "show", "Graphics"});
  launch.stdout_path = "/dev/full";
  const Outcome r = Run(launch);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "fenwold-cfg: Unable to write to standard output\n");

  // diff's own exit status for trouble.
  const std::string patch = dir_.File("demo.cfg");
  ASSERT_EQ(Run({"--gob", gob_, "export", patch}).status, 0);
  ASSERT_EQ(
      Run({"--gob", gob_, "--catalogue", catalogue_, "write", "Graphics"}, std::string(153, 'h'))
          .status,
      0);
  Launch diff({"--gob", gob_, "--catalogue", catalogue_, "diff", patch});
  diff.stdout_path = "/dev/full";
  const Outcome unwritten = Run(diff);
  EXPECT_EQ(unwritten.status, 2);
  EXPECT_EQ(unwritten.err, "fenwold-cfg: Unable to write to standard output\n");
}

TEST_F(StoppableProcess, ATerminateSignalInTheMiddleOfAnImportWaitsForItsEnd) {
  const pid_t pid = StartStopped(On({"import", patch_}), "write 50 stop .gob");
  ::kill(pid, SIGTERM);
  ::kill(pid, SIGCONT);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGTERM);
  EXPECT_NE(ReadAll(dir_.File("stderr")).find("interrupted; the write in hand was finished"),
            std::string::npos);
  // The whole patch is in: importing it again changes nothing.
  const std::string after = Digest(gob_);
  EXPECT_NE(after, before_);
  ASSERT_EQ(Run(On({"import", patch_})).status, 0);
  EXPECT_EQ(Digest(gob_), after);
}

TEST_F(StoppableProcess, OutcomesTellTheTruth) {
  ASSERT_EQ(::mkfifo(dir_.File("fifo.cfg").c_str(), 0644), 0);
  const std::string about = Run(On({"show", "--raw", "About"})).out;
  const struct {
    const char* what;
    Launch launch;
    int status;
    std::string err;  // a part of standard error
    bool changed;
  } cases[] = {
      {"a full disk in the middle of an import",
       [&] {
         Launch l = On({"import", patch_});
         l.fault = "write 30 enospc .gob";
         return l;
       }(),
       1, "Disk full", false},
      {"an export onto a FIFO", On({"export", dir_.File("fifo.cfg")}), 1,
       "is not a regular file but a FIFO", false},
      {"a write with standard output closed",
       [&] {
         Launch l = On({"write", "About"});
         l.input = std::string(about.size(), 'x');
         l.close_stdout = true;
         return l;
       }(),
       0, "warning: unable to write to standard output; the write itself was done", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = Run(c.launch);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(Digest(gob_) != before_, c.changed);
  }
  struct stat st {};
  ASSERT_EQ(::stat(dir_.File("fifo.cfg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace fenwold
