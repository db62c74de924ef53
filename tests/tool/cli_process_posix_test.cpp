// The built fenwold-cfg as a child process, with what only POSIX systems can do to a process: stop
// it at a chosen write and signal it, a FIFO as export target or as patch, a device that is always
// full or endless, a pipe through /dev/stdin. (Windows has no stop signal, no FIFO and no such
// devices.)
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "process_fixture.h"
#include "support/process_posix.h"
#include "wording/texts.h"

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

// Files that are no regular files: an input for write is read as standard input is, bounded by the
// room left and by its first zero byte; a patch is refused at once. Each call must end within a
// minute, or it is ended and fails: a FIFO with no writer must not hold it.
TEST_F(ProcessTest, InputsThatAreNoRegularFiles) {
  ASSERT_EQ(Run({"make-demo", demo_}).status, 0);
  const std::string fifo = dir_.File("fifo.cfg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string patch = dir_.File("demo.cfg");
  ASSERT_EQ(Run({"--gob", gob_, "export", patch}).status, 0);
  const std::string small = dir_.File("small.gob");
  test::MakeSparseFile(small, 4096);
  const std::string small_list = dir_.File("small.txt");
  test::WriteAll(small_list, "Tail,4000\r\n");
  const std::vector<std::string> demo = {"--gob", gob_, "--catalogue", catalogue_};
  auto on = [&demo](std::vector<std::string> args) {
    args.insert(args.begin(), demo.begin(), demo.end());
    return Launch(std::move(args));
  };
  // The tool at the end of a shell pipe: "$0" is the tool, "$1" the text or the producer.
  auto piped = [&](const std::string& pipe, std::vector<std::string> args) {
    Launch launch({"-c", pipe + " | \"$0\" \"$@\"", FENWOLD_CFG_PATH});
    launch.args.insert(launch.args.end(), args.begin(), args.end());
    launch.tool = "/bin/sh";
    return launch;
  };
  const std::string fifo_refused = "'" + fifo +
                                   "' is not a regular file but a FIFO; a patch is "
                                   "read only from a regular file";
  const struct {
    const char* what;
    Launch launch;
    int status;
    std::string err;  // a part of standard error
  } cases[] = {
      {"endless zeros", on({"write", "--resize", "About", "/dev/zero"}), 1,
       "The input holds a zero byte at byte offset 0"},
      {"text through a pipe",
       piped("printf '; piped\\r\\n'", {"--gob", gob_, "--catalogue", catalogue_, "write",
                                        "--resize", "About", "/dev/stdin"}),
       0, ""},
      {"endless text through a pipe",
       piped("yes", {"--gob", small, "--catalogue", small_list, "write", "--resize", "Tail",
                     "/dev/stdin"}),
       1, "longer than the 97 bytes from the entry's position to the end"},
      {"a FIFO to import", on({"import", fifo}), 1, fifo_refused + kNothingImported},
      {"a FIFO for a dry run", on({"import", "--dry-run", fifo}), 1, fifo_refused + ". Nothing"},
      {"a FIFO to compare", on({"diff", fifo}), 2, fifo_refused + "\n"},
      {"a FIFO to compare with", on({"diff", patch, fifo}), 2, fifo_refused + "\n"},
      {"a device to import", on({"import", "/dev/zero"}), 1,
       "'/dev/zero' is not a regular file but a device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const pid_t pid = test::SpawnChild(Child(c.launch));
    ASSERT_GT(pid, 0);
    int wstatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &wstatus, 0);
        ADD_FAILURE() << "still running after a minute";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const Outcome r = Collect(c.launch, WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  EXPECT_EQ(Run(on({"show", "About"})).out, "; piped\r\n");
}

TEST_F(ProcessTest, FullStandardOutputIsAFailure) {
  ASSERT_EQ(Run({"make-demo", demo_}).status, 0);
  Launch launch({"--gob", gob_, "--catalogue", catalogue_, "show", "Graphics"});
  launch.stdout_path = "/dev/full";
  const Outcome r = Run(launch);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string("fenwold-cfg: ") + kNoStandardOutput + "\n");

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
  EXPECT_EQ(unwritten.err, std::string("fenwold-cfg: ") + kNoStandardOutput + "\n");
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
       1, kDiskFullText, false},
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
