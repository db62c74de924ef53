// The built fenwold-cfg as a separate process: real standard streams, exit statuses, the settings
// store (in a private place), the catalogue beside the executable, and the tool killed in the
// middle of a write. What only POSIX systems can do to a process (stop it, signal it, a FIFO, a
// device that is always full) is in cli_process_posix_test.cpp.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/settings_store.h"
#include "process_fixture.h"
#include "wording/texts.h"

namespace fenwold {
namespace {

using test::AllNonZeroBytes;
using test::Digest;
using test::MakeSparseFile;
using test::PutBytes;
using test::ReadAll;
using test::WriteAll;

// Runs the tool as a child process and judges it from outside: by its exit status, the bytes on
// both output streams and the files it leaves. A call is a list of arguments or, where folder,
// input, executable or fault matter, a Launch; Run turns either into an Outcome. The first tests
// build their own archive and check lookups and round trips. The later ones compare digests with
// before_ and hold a child at a numbered write, to kill it and see what the next command does.
// Settings and archive carry over between calls, so order counts.
TEST_F(ProcessTest, StoredArchiveIsTheDefaultOfLaterCalls) {
  ASSERT_EQ(Run({"make-demo", demo_}).status, 0);
  // The catalogue is named here so that the missing archive is what stops the call. The searches
  // with rfind(text, 0) are starts-with tests: given position 0, rfind can match at the front and
  // nowhere else.
  const Outcome unset = Run({"--catalogue", catalogue_, "show", "Sound"});
  EXPECT_EQ(unset.status, 1);
  EXPECT_EQ(unset.err.rfind(
                std::string("fenwold-cfg: ") + kGobNotFoundText + " (no archive is chosen;", 0),
            0u)
      << unset.err;

  // A relative path, with spaces around it, from the demo folder.
  Launch set_gob({"set-gob", "  fenwold_pc.gob "});
  // The relative name resolves against this folder. Reading gob_ back from the store then shows
  // that the child trimmed the spaces and made the path absolute before storing it.
  set_gob.cwd = demo_;
  const Outcome set = Run(set_gob);
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(UserSettingsStore(settings_.root()).Read(kSettingsApp, kSettingsSection, kSettingsKey),
            gob_);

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
  std::filesystem::create_directory(PathFromUtf8(bin));
  const std::string tool = JoinPath(bin, test::ProgramFileName("fenwold-cfg"));
  // A copy of the executable in a folder of its own lets the test decide what lies beside the
  // program: first nothing, then List.txt.
  std::filesystem::copy_file(PathFromUtf8(FENWOLD_CFG_PATH), PathFromUtf8(tool));

  Launch list({"list"});
  list.tool = tool;
  const Outcome missing = Run(list);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find(kNoCatalogueText), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find(JoinPath(bin, "List.txt")), std::string::npos) << missing.err;

  std::filesystem::copy_file(PathFromUtf8(catalogue_), PathFromUtf8(JoinPath(bin, "List.txt")));
  list.cwd = demo_;  // anywhere but the program's folder
  const Outcome listed = Run(list);
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out.rfind("About\nGraphics\n", 0), 0u) << listed.out;
  // The literal is split because the a that follows is a hex digit and would otherwise be read as
  // part of \xA7.
  EXPECT_NE(listed.out.find("\nLanguage (Fran\xC3\xA7"
                            "ais)\n"),
            std::string::npos);
}

TEST_F(ProcessTest, CatalogueIsSoughtBesideTheProgramThenInTheUserConfigThenBesideTheArchive) {
  ASSERT_EQ(Run({"make-demo", demo_}).status, 0);  // its List.txt lies beside the archive
  const std::string bin = dir_.File("bin");
  std::filesystem::create_directories(PathFromUtf8(bin));
  std::filesystem::create_directories(PathFromUtf8(JoinPath(config_, "Fenwold")));
  // One Launch is run again and again while the candidates are removed from the front of the
  // search order. The three files hold different names, so the output tells which one was read.
  Launch list({"list"});
  list.tool = JoinPath(bin, test::ProgramFileName("fenwold-cfg"));
  std::filesystem::copy_file(PathFromUtf8(FENWOLD_CFG_PATH), PathFromUtf8(list.tool));
  // Named with the platform's separator throughout, as the tool names them.
  const std::string beside_program = JoinPath(bin, "List.txt");
  const std::string in_config = JoinPath(JoinPath(config_, "Fenwold"), "List.txt");
  WriteAll(beside_program, "From the program's folder,1\r\n");
  WriteAll(in_config, "From the user's folder,1\r\n");
  // The third place is the folder of the archive, so an archive has to be remembered before that
  // place can be searched.
  ASSERT_EQ(Run({"set-gob", gob_}).status, 0);

  EXPECT_EQ(Run(list).out, "From the program's folder\n");
  std::filesystem::remove(PathFromUtf8(beside_program));
  EXPECT_EQ(Run(list).out, "From the user's folder\n");
  std::filesystem::remove(PathFromUtf8(in_config));
  EXPECT_EQ(Run(list).out.rfind("About\nGraphics\n", 0), 0u);
  std::filesystem::remove(PathFromUtf8(catalogue_));
  const Outcome missing = Run(list);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            std::string("fenwold-cfg: ") + kNoCatalogueText + " (tried '" + beside_program +
                "', '" + in_config + "', '" + JoinPath(demo_, "List.txt") +
                "'; put List.txt in one of them, or give its path with --catalogue)\n");
}

TEST_F(ProcessTest, EntryBytesPassThroughTheStandardStreamsUnchanged) {
  std::filesystem::create_directory(PathFromUtf8(demo_));
  MakeSparseFile(gob_, 4096);
  // Offset 99 is position 100 of the record below. The 255 dots reserve as many bytes as
  // AllNonZeroBytes has, so the raw write fits without --resize; the zero ends the entry before
  // the bytes that follow it.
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
  // The text form is UTF-8, not the stored bytes. Written back unchanged it must turn into the
  // same code-page bytes, which the digest of the whole archive checks.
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
  EXPECT_EQ(exported.out, kExportedText + patch + "\n");
  EXPECT_EQ(test::SizeOf(patch), 220349);
  // The archive holds what it exported: importing it writes nothing and records nothing.
  const Outcome history = Run({"--gob", gob_, "history", "--tsv"});
  const Outcome imported = Run({"--gob", gob_, "import", patch});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "The archive already holds this patch; nothing written\n");
  EXPECT_EQ(Digest(gob_), before);
  EXPECT_EQ(Run({"--gob", gob_, "history", "--tsv"}).out, history.out);
}

TEST_F(ProcessTest, ExitStatusesAndStreams) {
  const Outcome help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: fenwold-cfg", 0), 0u);
  EXPECT_EQ(help.err, "");

  // A wrong call gives 2 and an operation that fails gives 1. In both cases standard output stays
  // empty, so a script that captures it gets no stray text.
  const Outcome wrong = Run({"frob"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err, "fenwold-cfg: unknown command 'frob' (try 'fenwold-cfg --help')\n");

  const Outcome failed = Run({"--gob", dir_.File("none.gob"), "export", dir_.File("p.cfg")});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err.rfind(std::string("fenwold-cfg: ") + kGobNotFoundText + " (tried '" +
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
  // The demo's Graphics entry is 153 characters long, so 153 letters replace it without --resize.
  ASSERT_EQ(Run(with({"write", "Graphics"}, std::string(153, 'g'))).status, 0);
  const Outcome differs = Run(with({"diff", "--names-only", patch}));
  EXPECT_EQ(differs.status, 1) << differs.err;
  EXPECT_EQ(differs.out, "Graphics\n");
  EXPECT_EQ(differs.err, "");
  // The same difference that makes diff exit with 1 leaves a dry run at 0: for import, a finished
  // check is success.
  const Outcome dry = Run(with({"import", "--dry-run", patch}));
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out, "1 entry would change\n");
  // Overwrites the good patch with five bytes. Status 2 keeps trouble apart from a mere
  // difference, which is 1.
  WriteAll(patch, "short");
  const Outcome trouble = Run(with({"diff", patch}));
  EXPECT_EQ(trouble.status, 2);
  EXPECT_EQ(trouble.err.rfind(std::string("fenwold-cfg: ") + kWrongFileSizeText, 0), 0u)
      << trouble.err;
}

TEST_F(ProcessFaults, HistoryAndUndoOnTheDemo) {
  const Outcome import = Run(On({"import", patch_}));
  ASSERT_EQ(import.status, 0) << import.err;
  const std::string imported = Digest(gob_);
  Launch write = On({"write", "--resize", "About"});
  write.input = "; changed\r\n";
  const Outcome written = Run(write);
  ASSERT_EQ(written.status, 0) << written.err;
  const Outcome history = Run(On({"history"}));
  EXPECT_EQ(history.status, 0) << history.err;
  EXPECT_EQ(history.out.rfind("ID  TIME", 0), 0u) << history.out;
  // Three line ends: the heading and one line for each of the two writes made above.
  EXPECT_EQ(std::count(history.out.begin(), history.out.end(), '\n'), 3) << history.out;
  const Outcome tsv = Run(On({"history", "--tsv"}));
  EXPECT_EQ(tsv.status, 0) << tsv.err;
  std::string field = patch_;  // as the tab-separated form writes it: each backslash doubled
  // The search moves on by 2, past the backslash found and the one just put before it; a step of 1
  // would find the same backslash again and the loop would not end. C:\x becomes C:\\x, and a path
  // without backslashes stays as it is.
  for (std::size_t at = 0; (at = field.find('\\', at)) != std::string::npos; at += 2) {
    field.insert(at, 1, '\\');
  }
  EXPECT_NE(tsv.out.find("\timport '" + field + "'\tpatch\t3\t220243\tdone\t"), std::string::npos)
      << tsv.out;
  EXPECT_NE(tsv.out.find("\twrite\tAbout\t1\t"), std::string::npos) << tsv.out;
  // Without an id, undo takes the latest write, here 2, and the archive is then as the import left
  // it. The second undo names 1 and leads back to the starting digest.
  const Outcome undo = Run(On({"undo"}));
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(undo.out, kUndidText + std::string("2\n"));
  EXPECT_EQ(Digest(gob_), imported);
  EXPECT_EQ(Run(On({"undo", "1"})).status, 0);
  EXPECT_EQ(Digest(gob_), before_);
}

// Ended at a chosen write as a power loss would end it, the tool leaves an archive that the next
// command of any kind puts back as it was.
TEST_F(ProcessFaults, AKilledWriteLeavesTheArchiveAsItWasForTheNextCommand) {
  const struct {
    std::vector<std::string> args;
    std::string input;
    std::string hold_at;
  } cases[] = {
      {{"import", ""}, "", "write 1 hold .gob"},
      {{"import", ""}, "", "write 55 hold .gob"},
      {{"import", ""}, "", "write 109 hold .gob"},
      {{"write", "--resize", "About"}, "; short", "write 1 hold .gob"},
  };
  // Copied by value, because the table is const and the patch path is filled into the import rows
  // below.
  for (auto c : cases) {
    SCOPED_TRACE(c.hold_at);
    if (c.args[0] == "import") c.args[1] = patch_;
    Launch launch = On(c.args);
    launch.input = c.input;
    StartHeld(launch, c.hold_at)->KillHard();
    // A reading command is enough to set the archive right: show succeeds, reports the
    // interruption on standard error, and the digest is again the one from before the killed
    // write.
    const Outcome next = Run(On({"show", "Graphics"}));
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.err.find("was interrupted before it finished"), std::string::npos) << next.err;
    EXPECT_EQ(Digest(gob_), before_);
  }
}

// The installed program has no fault seam: the variable that makes the test build fail its writes
// changes nothing for it.
TEST_F(ProcessFaults, TheInstalledProgramIgnoresTheTestVariables) {
  Launch product = On({"import", patch_});
  product.fault = "write 1 eio .gob";
  // Replaces the executable but leaves the fault setting in place, so the two imports of this test
  // differ in the program that runs them.
  product.tool = FENWOLD_CFG_PATH;
  const Outcome imported = Run(product);
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, kImportedText + patch_ + "\n");
  EXPECT_NE(Digest(gob_), before_);

  // The same call on the test build fails as the fault says, so the variable did reach the child.
  ASSERT_EQ(Run(On({"undo"})).status, 0);
  Launch test_build = On({"import", patch_});
  test_build.fault = "write 1 eio .gob";
  const Outcome failed = Run(test_build);
  EXPECT_EQ(failed.status, 1) << failed.err;
  EXPECT_EQ(Digest(gob_), before_);
}

// The recovery line names the archive by its path, escaped as every message is.
TEST_F(ProcessFaults, TheRecoveryLineEscapesThePathItNames) {
  const std::string odd = JoinPath(demo_, "odd\x7f\xc2\x9b.gob");
  std::filesystem::rename(PathFromUtf8(gob_), PathFromUtf8(odd));
  const auto on_odd = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--gob", odd, "--catalogue", catalogue_});
    return Launch(std::move(args));
  };
  // The new name still ends in .gob, so the hold pattern matches it.
  StartHeld(on_odd({"import", patch_}), "write 10 hold .gob")->KillHard();
  const Outcome next = Run(on_odd({"show", "Graphics"}));
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_NE(next.err.find("odd\\x7f\\u009b.gob"), std::string::npos) << next.err;
  EXPECT_EQ(next.err.find('\x7f'), std::string::npos);
  EXPECT_EQ(next.err.find("\xc2\x9b"), std::string::npos);
  EXPECT_EQ(Digest(odd), before_);
}

TEST_F(ProcessFaults, ASecondWriterIsRefusedWhileTheFirstHoldsTheArchive) {
  const auto import = StartHeld(On({"import", patch_}), "write 30 hold .gob");
  const Outcome second = Run(On({"write", "About"}));
  EXPECT_EQ(second.status, 1);
  // The refusal tells who is in the way: the command with its patch, and the process id, which
  // must be that of the held child.
  EXPECT_NE(second.err.find("is being changed by another operation (fenwold-cfg import '" + patch_ +
                            "' of 'patch', process " + std::to_string(import->id()) + ")"),
            std::string::npos)
      << second.err;
  import->KillHard();
  EXPECT_EQ(Run(On({"history"})).status, 0);  // recovers
  EXPECT_EQ(Digest(gob_), before_);
}

}  // namespace
}  // namespace fenwold
