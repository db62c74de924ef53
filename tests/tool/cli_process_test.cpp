// The built fenwold-cfg as a separate process: real standard streams, exit statuses, the Qt
// settings store (in a private XDG_CONFIG_HOME) and the catalogue beside the executable.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.h"

extern char** environ;

namespace fenwold {
namespace {

using test::AllNonZeroBytes;
using test::Digest;
using test::MakeSparseFile;
using test::PutBytes;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

struct Launch {
  explicit Launch(std::vector<std::string> a) : args(std::move(a)) {}
  std::vector<std::string> args;
  std::string input;
  std::string cwd;                      // empty: the test's own
  std::string tool = FENWOLD_CFG_PATH;  // the executable to run
  std::string stdout_path;              // empty: captured
  bool close_stdout = false;            // start with standard output closed
  std::string fault;                    // FENWOLD_TEST_FAULT for the child
};

class ProcessTest : public ::testing::Test {
 protected:
  // Runs the tool with its settings in a folder of this test, never the user's.
  Outcome Run(const Launch& launch) {
    const pid_t pid = Start(launch);
    if (pid < 0) return {-1, "", "spawn failed"};
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    return Collect(launch, wstatus);
  }
  Outcome Collect(const Launch& launch, int wstatus) {
    const int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return {status, launch.stdout_path.empty() ? ReadAll(dir_.File("stdout")) : "",
            ReadAll(dir_.File("stderr"))};
  }
  // Starts the tool without waiting for it; -1 when it cannot be started.
  pid_t Start(const Launch& launch) {
    const std::string in = dir_.File("stdin"), out = dir_.File("stdout"), err = dir_.File("stderr");
    WriteAll(in, launch.input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    const std::string& out_path = launch.stdout_path.empty() ? out : launch.stdout_path;
    if (launch.close_stdout) {
      posix_spawn_file_actions_addclose(&actions, 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!launch.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.cwd.c_str());

    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("HOME=", 0) != 0 &&
          entry.rfind("XDG_STATE_HOME=", 0) != 0 && entry.rfind("FENWOLD_TEST_FAULT=", 0) != 0) {
        env_text.push_back(entry);
      }
    }
    env_text.push_back("XDG_CONFIG_HOME=" + config_);
    env_text.push_back("XDG_STATE_HOME=" + config_ + "/state");
    env_text.push_back("HOME=" + config_);
    if (!launch.fault.empty()) env_text.push_back("FENWOLD_TEST_FAULT=" + launch.fault);
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);

    std::vector<std::string> argv_text = {launch.tool};
    argv_text.insert(argv_text.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, launch.tool.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
  }
  // Starts the tool with a stop point and waits until it has stopped there.
  pid_t StartStopped(Launch launch, const std::string& stop_at) {
    launch.fault = stop_at;
    const pid_t pid = Start(launch);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, WUNTRACED);
    EXPECT_TRUE(WIFSTOPPED(wstatus)) << stop_at;
    return pid;
  }
  void KillHard(pid_t pid) {
    ::kill(pid, SIGKILL);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
  }
  Outcome Run(std::vector<std::string> args, std::string input = "") {
    Launch launch(std::move(args));
    launch.input = std::move(input);
    return Run(launch);
  }

  TempDir dir_;
  std::string config_ = dir_.File("config");
  std::string demo_ = dir_.File("demo");
  std::string gob_ = demo_ + "/fenwold_pc.gob";
  std::string catalogue_ = demo_ + "/List.txt";
};

TEST_F(ProcessTest, StoredArchiveIsTheDefaultOfLaterCalls) {
  ASSERT_EQ(Run({"make-demo", demo_}).status, 0);
  const Outcome unset = Run({"--catalogue", catalogue_, "show", "Sound"});
  EXPECT_EQ(unset.status, 1);
  EXPECT_EQ(unset.err.rfind(
                "fenwold-cfg: Unable to locate fenwold_pc.gob File (no archive is chosen;", 0),
            0u)
      << unset.err;

  // A relative path, with spaces around it, from the demo folder.
  Launch set_gob({"set-gob", "  fenwold_pc.gob "});
  set_gob.cwd = demo_;
  const Outcome set = Run(set_gob);
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_NE(ReadAll(config_ + "/Fenwold/Fenwold.ini").find("GOB=" + gob_), std::string::npos);

  const Outcome shown = Run({"--catalogue", catalogue_, "show", "Controls, Player 1"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out.rfind("[Controls]\r\nMoveForward=W\r\n", 0), 0u) << shown.out;
  const Outcome written =
      Run({"--catalogue", catalogue_, "write", "--resize", "About"}, "; edited\r\n");
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(Run({"--catalogue", catalogue_, "show", "About"}).out.rfind("; edited\r\n", 0), 0u);
}

TEST_F(ProcessTest, DefaultCatalogueIsBesideTheProgram) {
  ASSERT_EQ(Run({"make-demo", demo_}).status, 0);
  const std::string bin = dir_.File("bin");
  std::filesystem::create_directory(bin);
  const std::string tool = bin + "/fenwold-cfg";
  std::filesystem::copy_file(FENWOLD_CFG_PATH, tool);

  Launch list({"list"});
  list.tool = tool;
  const Outcome missing = Run(list);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Unable to find LIST.TXT"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find(bin + "/List.txt"), std::string::npos) << missing.err;

  std::filesystem::copy_file(catalogue_, bin + "/List.txt");
  list.cwd = demo_;  // anywhere but the program's folder
  const Outcome listed = Run(list);
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out.rfind("About\nGraphics\n", 0), 0u) << listed.out;
  EXPECT_NE(listed.out.find("\nLanguage (Fran\xC3\xA7"
                            "ais)\n"),
            std::string::npos);
}

TEST_F(ProcessTest, CatalogueIsSoughtBesideTheProgramThenInTheUserConfigThenBesideTheArchive) {
  ASSERT_EQ(Run({"make-demo", demo_}).status, 0);  // its List.txt lies beside the archive
  const std::string bin = dir_.File("bin");
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(config_ + "/Fenwold");
  Launch list({"list"});
  list.tool = bin + "/fenwold-cfg";
  std::filesystem::copy_file(FENWOLD_CFG_PATH, list.tool);
  const std::string beside_program = bin + "/List.txt";
  const std::string in_config = config_ + "/Fenwold/List.txt";
  WriteAll(beside_program, "From the program's folder,1\r\n");
  WriteAll(in_config, "From the user's folder,1\r\n");
  ASSERT_EQ(Run({"set-gob", gob_}).status, 0);

  EXPECT_EQ(Run(list).out, "From the program's folder\n");
  std::filesystem::remove(beside_program);
  EXPECT_EQ(Run(list).out, "From the user's folder\n");
  std::filesystem::remove(in_config);
  EXPECT_EQ(Run(list).out.rfind("About\nGraphics\n", 0), 0u);
  std::filesystem::remove(catalogue_);
  const Outcome missing = Run(list);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "fenwold-cfg: Unable to find LIST.TXT (tried '" + beside_program + "', '" + in_config +
                "', '" + catalogue_ +
                "'; put List.txt in one of them, or give its path with --catalogue)\n");
}

TEST_F(ProcessTest, EntryBytesPassThroughTheStandardStreamsUnchanged) {
  std::filesystem::create_directory(demo_);
  MakeSparseFile(gob_, 4096);
  PutBytes(gob_, 99, std::string(255, '.') + '\0' + "after");
  WriteAll(catalogue_, "Bytes,100\r\n");
  const std::vector<std::string> on = {"--gob", gob_, "--catalogue", catalogue_};
  auto with = [&on](std::vector<std::string> args) {
    args.insert(args.begin(), on.begin(), on.end());
    return args;
  };

  ASSERT_EQ(Run(with({"write", "--raw", "Bytes"}), AllNonZeroBytes()).status, 0);
  EXPECT_EQ(Run(with({"show", "--raw", "Bytes"})).out, AllNonZeroBytes());
  const std::string before = Digest(gob_);
  const Outcome text = Run(with({"show", "Bytes"}));
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(Run(with({"write", "Bytes"}), text.out).status, 0);
  EXPECT_EQ(Digest(gob_), before);
}

TEST_F(ProcessTest, PatchRoundTripOnTheDemo) {
  ASSERT_EQ(Run({"make-demo", demo_}).status, 0);
  const std::string patch = dir_.File("demo.cfg");
  const std::string before = Digest(gob_);
  const Outcome exported = Run({"--gob", gob_, "export", patch});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, "Exported to " + patch + "\n");
  EXPECT_EQ(test::SizeOf(patch), 220349);
  const Outcome imported = Run({"--gob", gob_, "import", patch});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "Imported " + patch + "\n");
  EXPECT_EQ(Digest(gob_), before);
}

TEST_F(ProcessTest, ExitStatusesAndStreams) {
  const Outcome help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: fenwold-cfg", 0), 0u);
  EXPECT_EQ(help.err, "");

  const Outcome wrong = Run({"frob"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err, "fenwold-cfg: unknown command 'frob' (try 'fenwold-cfg --help')\n");

  const Outcome failed = Run({"--gob", dir_.File("none.gob"), "export", dir_.File("p.cfg")});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err.rfind("fenwold-cfg: Unable to locate fenwold_pc.gob File (tried '" +
                                 dir_.File("none.gob") + "'",
                             0),
            0u)
      << failed.err;
}

TEST_F(ProcessTest, DiffExitsAsDiffDoes) {
  ASSERT_EQ(Run({"make-demo", demo_}).status, 0);
  const std::string patch = dir_.File("demo.cfg");
  const std::vector<std::string> on = {"--gob", gob_, "--catalogue", catalogue_};
  auto with = [&](std::vector<std::string> args, std::string input = "") {
    args.insert(args.begin(), on.begin(), on.end());
    Launch launch(std::move(args));
    launch.input = std::move(input);
    return launch;
  };
  ASSERT_EQ(Run(with({"export", patch})).status, 0);
  const Outcome same = Run(with({"diff", patch}));
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "");
  ASSERT_EQ(Run(with({"write", "Graphics"}, std::string(153, 'g'))).status, 0);
  const Outcome differs = Run(with({"diff", "--names-only", patch}));
  EXPECT_EQ(differs.status, 1) << differs.err;
  EXPECT_EQ(differs.out, "Graphics\n");
  EXPECT_EQ(differs.err, "");
  const Outcome dry = Run(with({"import", "--dry-run", patch}));
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out, "1 entry would change\n");
  WriteAll(patch, "short");
  const Outcome trouble = Run(with({"diff", patch}));
  EXPECT_EQ(trouble.status, 2);
  EXPECT_EQ(trouble.err.rfind("fenwold-cfg: Wrong file size", 0), 0u) << trouble.err;

  ASSERT_EQ(Run(with({"export", patch})).status, 0);
  ASSERT_EQ(Run(with({"write", "Graphics"}, std::string(153, 'h'))).status, 0);
  Launch full = with({"diff", patch});
  full.stdout_path = "/dev/full";
  const Outcome unwritten = Run(full);
  EXPECT_EQ(unwritten.status, 2);
  EXPECT_EQ(unwritten.err, "fenwold-cfg: Unable to write to standard output\n");
}

TEST_F(ProcessTest, FullStandardOutputIsAFailure) {
  ASSERT_EQ(Run({"make-demo", demo_}).status, 0);
  Launch launch({"--gob", gob_, "--catalogue", catalogue_, "show", "Graphics"});
  launch.stdout_path = "/dev/full";
  const Outcome r = Run(launch);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "fenwold-cfg: Unable to write to standard output\n");
}

// --- Interruptions, other writers and unwritable output, through the real process ---

class ProcessFaults : public ProcessTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(Run({"make-demo", demo_}).status, 0);
    std::string patch(220349, '\0');
    for (std::size_t i = 0; i < patch.size(); ++i) patch[i] = static_cast<char>('a' + i % 26);
    WriteAll(patch_, patch);
    before_ = Digest(gob_);
  }
  Launch On(std::vector<std::string> args) {
    args.insert(args.begin(), {"--gob", gob_, "--catalogue", catalogue_});
    return Launch(std::move(args));
  }
  std::string patch_ = dir_.File("in.cfg");
  std::string before_;
};

TEST_F(ProcessFaults, AKilledWriteLeavesTheArchiveAsItWasForTheNextCommand) {
  const struct {
    std::vector<std::string> args;
    std::string input;
    std::string stop_at;
  } cases[] = {
      {{"import", ""}, "", "write 1 stop .gob"},
      {{"import", ""}, "", "write 55 stop .gob"},
      {{"import", ""}, "", "write 109 stop .gob"},
      {{"write", "--resize", "About"}, "; short", "write 1 stop .gob"},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.stop_at);
    if (c.args[0] == "import") c.args[1] = patch_;
    Launch launch = On(c.args);
    launch.input = c.input;
    KillHard(StartStopped(launch, c.stop_at));
    const Outcome next = Run(On({"show", "Graphics"}));
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.err.find("was interrupted before it finished"), std::string::npos) << next.err;
    EXPECT_EQ(Digest(gob_), before_);
  }
}

TEST_F(ProcessFaults, ASecondWriterIsRefusedWhileTheFirstHoldsTheArchive) {
  const pid_t import = StartStopped(On({"import", patch_}), "write 30 stop .gob");
  const Outcome second = Run(On({"write", "About"}));
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("is being changed by another operation (fenwold-cfg import '" + patch_ +
                            "' of 'patch', process " + std::to_string(import) + ")"),
            std::string::npos)
      << second.err;
  KillHard(import);
  EXPECT_EQ(Run(On({"history"})).status, 0);  // recovers
  EXPECT_EQ(Digest(gob_), before_);
}

TEST_F(ProcessFaults, ATerminateSignalInTheMiddleOfAnImportWaitsForItsEnd) {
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

TEST_F(ProcessFaults, OutcomesTellTheTruth) {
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

TEST_F(ProcessFaults, HistoryAndUndoOnTheDemo) {
  ASSERT_EQ(Run(On({"import", patch_})).status, 0);
  const std::string imported = Digest(gob_);
  Launch write = On({"write", "--resize", "About"});
  write.input = "; changed\r\n";
  ASSERT_EQ(Run(write).status, 0);
  const Outcome history = Run(On({"history"}));
  EXPECT_EQ(history.status, 0) << history.err;
  EXPECT_NE(history.out.find("1  "), std::string::npos) << history.out;
  EXPECT_NE(history.out.find("patch  3 ranges, 220243 bytes"), std::string::npos) << history.out;
  EXPECT_NE(history.out.find("write  'About'  1 range"), std::string::npos) << history.out;
  const Outcome undo = Run(On({"undo"}));
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(undo.out, "Undid write 2\n");
  EXPECT_EQ(Digest(gob_), imported);
  EXPECT_EQ(Run(On({"undo", "1"})).status, 0);
  EXPECT_EQ(Digest(gob_), before_);
}

}  // namespace
}  // namespace fenwold
