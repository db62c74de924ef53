// fenwold-cfg's commands run in-process against archives and catalogues in a temporary folder.
#include "tool/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <streambuf>

#include "patch/regions.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/system_calls.h"
#include "tool/demo.h"

namespace fenwold {
namespace {

using test::AllNonZeroBytes;
using test::Digest;
using test::Exists;
using test::GetBytes;
using test::MakeSparseFile;
using test::MemorySettings;
using test::PutBytes;
using test::ReadAll;
using test::SizeOf;
using test::TempDir;
using test::WriteAll;

constexpr const char* kGobMissing = "fenwold-cfg: Unable to locate fenwold_pc.gob File (";

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

std::set<std::string> FolderListing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    names.insert(item.path().filename().string());
  }
  return names;
}

class CliTest : public ::testing::Test {
 protected:
  // The temporary folder stands in for the program's folder, so List.txt in it is the default.
  Outcome Run(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    const CliEnvironment env{settings_, dir_.path()};
    const int status = RunCli(args, in, out, err, env);
    return {status, out.str(), err.str()};
  }
  // The same on the test archive, named with --gob.
  Outcome RunOn(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--gob", gob_});
    return Run(args, input);
  }

  TempDir dir_;
  MemorySettings settings_;
  const std::string gob_ = dir_.File("fenwold_pc.gob");
  // The default catalogue, named as the tool names it: its folder, "/", "List.txt".
  const std::string catalogue_ = dir_.path() + "/List.txt";
};

// ---------------------------------------------------------------------------------------------
// Entries: list, show, write

class EntryTest : public CliTest {
 protected:
  static constexpr std::int64_t kArchiveSize = 64 * 1024;

  void SetUp() override { MakeSparseFile(gob_, kArchiveSize); }

  // Puts `text` and its terminator at a 1-based position and a record for it in the catalogue.
  // `field` is the name as written in the file (quoted where it holds a comma).
  void AddEntry(const std::string& field, std::int64_t position, const std::string& text) {
    PutBytes(gob_, position - 1, text + '\0');
    records_ += field + "," + std::to_string(position) + "\r\n";
    WriteAll(catalogue_, records_);
  }

  std::string records_;
};

TEST_F(EntryTest, ListPrintsNamesInFileOrderAsUtf8WithoutNeedingAnArchive) {
  WriteAll(catalogue_,
           "Zeta,1\r\n\"Controls, Player 1\",2\r\n  Caf\xE9,3\nZeta,4\r\nzeta,5\r\n\x80uro,6");
  const Outcome r = Run({"list"});  // no --gob and nothing in the settings
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  EXPECT_EQ(r.out, "Zeta\nControls, Player 1\nCaf\xC3\xA9\nZeta\nzeta\n\xE2\x82\xACuro\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(EntryTest, AUtf8CatalogueWithAByteOrderMarkIsListedAndFoundWithoutTheMark) {
  PutBytes(gob_, 9, std::string("about\0caf\xE9\0", 11));
  WriteAll(catalogue_,
           "\xEF\xBB\xBF"
           "About,10\r\nCaf\xC3\xA9,16\r\n");
  const Outcome list = Run({"list"});
  EXPECT_EQ(list.status, kExitSuccess) << list.err;
  EXPECT_EQ(list.out, "About\nCaf\xC3\xA9\n");
  EXPECT_EQ(RunOn({"show", "About"}).out, "about");
  EXPECT_EQ(RunOn({"show", "Caf\xC3\xA9"}).out, "caf\xC3\xA9");
}

TEST_F(EntryTest, ShowConvertsEachByteThroughTheCodePage) {
  const struct {
    unsigned char byte;
    const char* utf8;
  } cases[] = {
      {0x01, "\x01"},         {'A', "A"},
      {0x7F, "\x7F"},         {0x80, "\xE2\x82\xAC"},  // euro sign
      {0x81, "\xC2\x81"},     {0x8D, "\xC2\x8D"},
      {0x8F, "\xC2\x8F"},     {0x90, "\xC2\x90"},
      {0x92, "\xE2\x80\x99"}, {0x9D, "\xC2\x9D"},
      {0x9F, "\xC5\xB8"},     {0xA0, "\xC2\xA0"},  // Y with diaeresis, no-break space
      {0xE9, "\xC3\xA9"},     {0xFF, "\xC3\xBF"},
  };
  std::int64_t position = 1;
  for (const auto& c : cases) {
    AddEntry("byte " + std::to_string(c.byte), position, std::string(1, static_cast<char>(c.byte)));
    position += 2;
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.byte);
    const std::string name = "byte " + std::to_string(c.byte);
    EXPECT_EQ(RunOn({"show", name}).out, c.utf8);
    EXPECT_EQ(RunOn({"show", "--raw", name}).out, std::string(1, static_cast<char>(c.byte)));
  }
}

TEST_F(EntryTest, EveryByteValueSurvivesShowAndWriteBack) {
  PutBytes(gob_, 99, "X");  // the byte before the entry
  AddEntry("All", 101, AllNonZeroBytes());
  PutBytes(gob_, 101 + 255, "Y");  // the byte after its terminator
  const std::string before = Digest(gob_);

  const Outcome raw = RunOn({"show", "--raw", "All"});
  EXPECT_EQ(raw.out, AllNonZeroBytes());
  const Outcome text = RunOn({"show", "All"});
  ASSERT_EQ(text.status, kExitSuccess) << text.err;

  EXPECT_EQ(RunOn({"write", "All"}, text.out).status, kExitSuccess);
  EXPECT_EQ(Digest(gob_), before);
  EXPECT_EQ(RunOn({"write", "--raw", "All"}, raw.out).status, kExitSuccess);
  EXPECT_EQ(Digest(gob_), before);
}

TEST_F(EntryTest, LineBreaksPassThroughAsStored) {
  const std::vector<std::string> forms = {"a\r\nb",   "a\nb",  "a\rb",    "a\n\rb",
                                          "\r\n\r\n", "end\r", "\nstart", "x\r\r\ny"};
  for (std::size_t i = 0; i < forms.size(); ++i) {
    AddEntry("form " + std::to_string(i), 1 + 16 * static_cast<std::int64_t>(i), forms[i]);
  }
  const std::string before = Digest(gob_);
  for (std::size_t i = 0; i < forms.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string name = "form " + std::to_string(i);
    EXPECT_EQ(RunOn({"show", name}).out, forms[i]);
    EXPECT_EQ(RunOn({"show", "--raw", name}).out, forms[i]);
    EXPECT_EQ(RunOn({"write", name}, forms[i]).status, kExitSuccess);
  }
  EXPECT_EQ(Digest(gob_), before);
}

// As the system sees it: showing an entry never opens the archive for writing (a mode of 0444
// would not show it to a test run as root).
TEST_F(EntryTest, ShowNeverOpensTheArchiveForWriting) {
  if (!test::SystemCallSeam::Supported()) GTEST_SKIP() << "no system call seam here";
  AddEntry("Sound", 101, "Volume=80\r\n");
  test::SystemCallSeam seam;
  EXPECT_EQ(RunOn({"show", "Sound"}).out, "Volume=80\r\n");
  EXPECT_EQ(RunOn({"show", "--raw", "Sound"}).out, "Volume=80\r\n");
  int opens = 0;
  for (const test::SystemCall& call : seam.CallsOn(gob_)) {
    ASSERT_EQ(call.kind, test::SystemCall::Kind::Open) << call.sequence;
    EXPECT_EQ(call.access, test::SystemCall::Access::Read);
    EXPECT_FALSE(call.creates || call.truncates);
    ++opens;
  }
  EXPECT_EQ(opens, 2);
}

TEST_F(EntryTest, ShowEndsAtTheTerminatorOrTheArchiveEnd) {
  AddEntry("Empty", 10, "");
  AddEntry("Followed", 20, "first");
  PutBytes(gob_, 20 + 5, "second\0");  // right after the terminator
  PutBytes(gob_, kArchiveSize - 5, "tail!");
  records_ += "Unterminated," + std::to_string(kArchiveSize - 4) + "\r\n";
  WriteAll(catalogue_, records_);

  const Outcome empty = RunOn({"show", "Empty"});
  EXPECT_EQ(empty.status, kExitSuccess);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(RunOn({"show", "Followed"}).out, "first");
  EXPECT_EQ(RunOn({"show", "--raw", "Unterminated"}).out, "tail!");
}

TEST_F(EntryTest, NamesAreFoundAsListed) {
  AddEntry("\"Controls, Player 1\"", 100, "[Controls]\r\nJump=Space\r\n");
  AddEntry("Caf\xE9", 200, "[Caf\xE9]");
  AddEntry("cafe", 300, "lower case");
  EXPECT_EQ(RunOn({"show", "Controls, Player 1"}).out, "[Controls]\r\nJump=Space\r\n");
  EXPECT_EQ(RunOn({"show", "Caf\xC3\xA9"}).out, "[Caf\xC3\xA9]");
  EXPECT_EQ(RunOn({"show", "cafe"}).out, "lower case");
}

TEST_F(EntryTest, WriteStoresWindows1252BytesInPlace) {
  PutBytes(gob_, 98, "<");
  AddEntry("Player", 100, "Name=Rene\r\nCity=Koln\r\nCoin=E\r\n");
  PutBytes(gob_, 130, ">");  // the byte after the terminator

  const std::string text = "Name=Ren\xC3\xA9\r\nCity=K\xC3\xB6ln\r\nCoin=\xE2\x82\xAC\r\n";
  const Outcome r = RunOn({"write", "Player"}, text);
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  EXPECT_EQ(r.out, "Sucessfully saved\n");
  EXPECT_EQ(GetBytes(gob_, 98, 33),
            std::string("<Name=Ren\xE9\r\nCity=K\xF6ln\r\nCoin=\x80\r\n") + '\0' + ">");
  EXPECT_EQ(RunOn({"show", "Player"}).out, text);
}

TEST_F(EntryTest, WriteTakesTheTextFromAFileOrStandardInput) {
  AddEntry("Sound", 100, "Volume=80");
  const std::string file = dir_.File("new.txt");
  WriteAll(file, "Volume=10");
  const struct {
    std::vector<std::string> args;
    std::string input;
    const char* expected;
  } cases[] = {
      {{"write", "Sound", file}, "Volume=99", "Volume=10"},
      {{"write", "Sound", "-"}, "Volume=20", "Volume=20"},
      {{"write", "Sound"}, "Volume=30", "Volume=30"},
      {{"write", "--raw", "Sound", file}, "", "Volume=10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Outcome r = RunOn(c.args, c.input);
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    EXPECT_EQ(RunOn({"show", "Sound"}).out, c.expected);
  }
}

TEST_F(EntryTest, ResizeEndsAShorterTextInsideTheOldOneAndRunsALongerOneOn) {
  // A shorter text is followed by one zero byte inside the old text, whose rest stays behind it;
  // a longer one runs over the terminator.
  AddEntry("Long", 100, "abcdefgh");
  EXPECT_EQ(RunOn({"write", "--resize", "Long"}, "XYZ").status, kExitSuccess);
  EXPECT_EQ(RunOn({"show", "Long"}).out, "XYZ");
  EXPECT_EQ(GetBytes(gob_, 99, 9), std::string("XYZ\0efgh\0", 9));

  AddEntry("Short", 200, "abc");
  AddEntry("Next", 204, "zzz");
  EXPECT_EQ(RunOn({"write", "Short", "--resize"}, "ABCDEFG").status, kExitSuccess);
  EXPECT_EQ(RunOn({"show", "Short"}).out, "ABCDEFG");
  EXPECT_EQ(RunOn({"show", "Next"}).out, "EFG");
}

TEST_F(EntryTest, RefusedWritesLeaveTheArchiveAsItWas) {
  AddEntry("Sound", 101, "Volume=80\r\n");
  AddEntry("Tail", kArchiveSize - 3, "abc");  // its terminator is the archive's last byte
  const std::string missing_file = dir_.File("missing.txt");
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    std::string message;
  } cases[] = {
      {"longer", {"write", "Sound"}, "Volume=100\r\n", "give --resize"},
      {"shorter", {"write", "Sound"}, "Vol=8\r\n", "give --resize"},
      {"zero byte", {"write", "Sound"}, std::string("Volume=8\0\r\n", 11), "zero byte"},
      {"zero byte, raw",
       {"write", "--raw", "Sound"},
       std::string("Volu\0e=80\r\n", 11),
       "zero byte at byte offset 4"},
      {"no code-page byte",
       {"write", "--resize", "Sound"},
       "Vol\r\nab\xE4\xB8\xAD",
       "U+4E2D at line 2, column 3"},
      {"beyond the BMP",
       {"write", "--resize", "Sound"},
       "ok\n\xF0\x9F\x98\x80!",
       "U+1F600 at line 2, column 1"},
      {"not UTF-8", {"write", "Sound"}, "Volume=8\xC3(\r", "Invalid UTF-8"},
      {"past the end", {"write", "--resize", "Tail"}, "abcde", "past the end"},
      {"no record", {"write", "Missing"}, "x", "has no record named 'Missing'"},
      {"no input file", {"write", "Sound", missing_file}, "", "File not found"},
  };
  const std::string before = Digest(gob_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = RunOn(c.args, c.input);
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("fenwold-cfg: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Digest(gob_), before);
  }
}

TEST_F(EntryTest, ShowOfAnEntryPastTheArchivesEndFails) {
  AddEntry("Last", kArchiveSize, "");  // the last byte, a zero: an empty entry
  records_ += "Beyond," + std::to_string(kArchiveSize + 1) + "\r\n";
  WriteAll(catalogue_, records_);
  EXPECT_EQ(RunOn({"show", "Last"}).status, kExitSuccess);
  const Outcome r = RunOn({"show", "Beyond"});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "fenwold-cfg: The entry 'Beyond' lies at position 65537, past the end of '" +
                       gob_ + "' (65536 bytes): the catalogue does not belong to this archive\n");
}

// Text edited with Unix tools has LF line ends where the archive has CRLF.
TEST_F(EntryTest, LineEndsAloneMakingTheLengthDifferAreNamedAndCrlfConvertsThem) {
  AddEntry("Crlf", 101, "[Sound]\r\nVolume=80\r\n");
  AddEntry("Lf", 201, "[Sound]\nVolume=80\n");
  const std::string before = Digest(gob_);
  const struct {
    const char* entry;
    const char* input;
    const char* message;
  } refused[] = {
      {"Crlf", "[Sound]\nVolume=90\n", "has LF where the entry has CRLF; give --crlf"},
      {"Crlf", "[Sound]\r\nVolume=90\n", "has LF where the entry has CRLF; give --crlf"},
      {"Lf", "[Sound]\r\nVolume=90\r\n", "has CRLF where the entry has LF"},
      {"Crlf", "[Sound]\nVolume=100\n", "; give --resize to write a different length"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.input);
    const Outcome r = RunOn({"write", c.entry}, c.input);
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(Digest(gob_), before);

  // --crlf: every lone LF becomes CRLF; a CRLF stays one.
  const Outcome r = RunOn({"write", "--crlf", "Crlf"}, "[Sound]\r\nVolume=90\n");
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  EXPECT_EQ(RunOn({"show", "--raw", "Crlf"}).out, "[Sound]\r\nVolume=90\r\n");
  EXPECT_EQ(RunOn({"write", "--crlf", "--raw", "--resize", "Lf"}, "\na\n\nb").status, kExitSuccess);
  // A shorter text ends with one zero byte inside the old text.
  EXPECT_EQ(GetBytes(gob_, 200, 9), std::string("\r\na\r\n\r\nb\0", 9));
}

TEST_F(EntryTest, ShowOfANameWithoutRecordFails) {
  AddEntry("Sound", 101, "Volume=80\r\n");
  const Outcome r = RunOn({"show", "sound"});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "fenwold-cfg: The catalogue '" + catalogue_ + "' has no record named 'sound'\n");
}

TEST_F(EntryTest, EveryArchiveCommandNeedsAnExistingArchive) {
  AddEntry("Sound", 101, "Volume=80\r\n");
  const std::string folder = dir_.File("folder.gob");
  std::filesystem::create_directory(folder);
  const std::string hidden = dir_.File(".hidden.gob");
  MakeSparseFile(hidden, test::SizeOf(gob_));
  const std::string patch = dir_.File("in.cfg");
  MakeSparseFile(patch, kPatchSize);
  const std::string out_patch = dir_.File("out.cfg");

  // Each with what the message says was tried.
  const std::vector<std::pair<std::vector<std::string>, std::string>> archives = {
      {{}, "no archive is chosen"},
      {{"--gob", dir_.File("nothing.gob")}, "tried '" + dir_.File("nothing.gob") + "'"},
      {{"--gob", "   "}, "no archive is chosen"},
      {{"--gob", ""}, "no archive is chosen"},
      {{"--gob", folder}, "tried '" + folder + "', given with --gob"},
      {{"--gob", hidden}, "tried '" + hidden + "'"}};
  const std::vector<std::vector<std::string>> commands = {
      {"show", "Sound"}, {"write", "Sound"}, {"export", out_patch}, {"import", patch}};
  const std::string before = Digest(hidden);
  for (const auto& [archive, tried] : archives) {
    for (const auto& command : commands) {
      std::vector<std::string> args = archive;
      args.insert(args.end(), command.begin(), command.end());
      SCOPED_TRACE(testing::PrintToString(args));
      const Outcome r = Run(args, "Volume=99\r\n");
      EXPECT_EQ(r.status, kExitFailure);
      EXPECT_EQ(r.err.rfind(kGobMissing + tried, 0), 0u) << r.err;
      EXPECT_NE(r.err.find("with --gob PATH, or remember it with 'fenwold-cfg set-gob PATH')\n"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
  // A remembered archive that has gone is named as such.
  settings_.values["Fenwold/CfgEditor/GOB"] = dir_.File("gone.gob");
  const Outcome r = Run({"show", "Sound"});
  EXPECT_EQ(r.err.rfind(kGobMissing + ("tried '" + dir_.File("gone.gob") +
                                       "', the archive remembered in the settings;"),
                        0),
            0u)
      << r.err;
  EXPECT_FALSE(Exists(out_patch));
  EXPECT_EQ(Digest(hidden), before);
}

TEST_F(EntryTest, CatalogueMustExist) {
  AddEntry("Sound", 101, "Volume=80\r\n");
  const std::string moved = dir_.File("elsewhere.txt");
  std::filesystem::rename(catalogue_, moved);
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"list"}, {"show", "Sound"}, {"write", "Sound"}}) {
    SCOPED_TRACE(args[0]);
    const Outcome r = RunOn(args, "Volume=99\r\n");
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_EQ(r.err.rfind("fenwold-cfg: Unable to find LIST.TXT", 0), 0u) << r.err;
  }
  EXPECT_EQ(RunOn({"--catalogue", moved, "show", "Sound"}).out, "Volume=80\r\n");
  EXPECT_EQ(RunOn({"show", "--catalogue=" + moved, "Sound"}).out, "Volume=80\r\n");
}

// Output that cannot be written is a failure, not a silent success.
TEST_F(EntryTest, UnwritableOutputFails) {
  struct Refusing : std::streambuf {
    int overflow(int) override { return traits_type::eof(); }
  } refusing;
  AddEntry("Sound", 101, "Volume=80\r\n");
  std::istringstream in;
  std::ostream out(&refusing);
  std::ostringstream err;
  const CliEnvironment env{settings_, dir_.path()};
  EXPECT_EQ(RunCli({"--gob", gob_, "show", "Sound"}, in, out, err, env), kExitFailure);
  EXPECT_EQ(err.str(), "fenwold-cfg: Unable to write to standard output\n");
}

// A change is reported by the exit status; only the confirmation is lost.
TEST_F(EntryTest, AChangeWhoseConfirmationCannotBePrintedStillSucceeds) {
  struct Refusing : std::streambuf {
    int overflow(int) override { return traits_type::eof(); }
  } refusing;
  AddEntry("Sound", 101, "Volume=80\r\n");
  std::istringstream in("Volume=99\r\n");
  std::ostream out(&refusing);
  std::ostringstream err;
  const CliEnvironment env{settings_, dir_.path()};
  EXPECT_EQ(RunCli({"--gob", gob_, "write", "Sound"}, in, out, err, env), kExitSuccess);
  EXPECT_EQ(err.str(),
            "fenwold-cfg: warning: unable to write to standard output; the write itself was "
            "done and flushed\n");
  EXPECT_EQ(GetBytes(gob_, 100, 11), "Volume=99\r\n");
}

TEST_F(EntryTest, WriteStopsReadingInputLongerThanTheRoomLeft) {
  // Endless input: the write must give up once it is longer than the archive has room for.
  struct Endless : std::streambuf {
    char block[4096];
    int underflow() override {
      std::fill(std::begin(block), std::end(block), 'x');
      setg(block, block, block + sizeof block);
      return 'x';
    }
  } endless;
  AddEntry("Last", kArchiveSize - 100, "end");
  const std::string digest = Digest(gob_);
  std::istream in(&endless);
  std::ostringstream out, err;
  const CliEnvironment env{settings_, dir_.path()};
  EXPECT_EQ(RunCli({"--gob", gob_, "write", "--raw", "--resize", "Last"}, in, out, err, env),
            kExitFailure);
  EXPECT_NE(err.str().find("longer than the 101 bytes from the entry's position to the end"),
            std::string::npos)
      << err.str();
  EXPECT_EQ(Digest(gob_), digest);
}

TEST_F(EntryTest, ControlCharactersInNamesAreEscapedInMessagesButNotInTheList) {
  AddEntry("\x1b[31mRed\x7f", 101, "abc");
  const Outcome missing = RunOn({"show", "\x1b[2J\xc2\x9b"});
  EXPECT_EQ(missing.status, kExitFailure);
  EXPECT_NE(missing.err.find("no record named '\\x1b[2J\\u009b'"), std::string::npos)
      << missing.err;
  const Outcome refused = RunOn({"write", "\x1b[31mRed\x7f"}, "too long");
  EXPECT_NE(refused.err.find("the entry '\\x1b[31mRed\\x7f' 3"), std::string::npos) << refused.err;
  for (const Outcome& r : {missing, refused}) {
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  }
  AddEntry("\"two\nlines\"", 201, "x");  // a quoted name may hold a line break
  EXPECT_EQ(Run({"list"}).out, "\x1b[31mRed\x7f\ntwo\nlines\n");
  EXPECT_EQ(Run({"list", "--null"}).out, std::string("\x1b[31mRed\x7f\0two\nlines\0", 20));
}

// ---------------------------------------------------------------------------------------------
// Patches: export and import

// What export and import write is checked where they are made (the core's patch tests); here,
// that the tool reports each outcome in its own words and with its exit status.
TEST_F(CliTest, PatchCommandsReportEachOutcomeWithItsExitStatus) {
  MakeSparseFile(gob_, kMinArchiveSize);
  const std::string short_gob = dir_.File("short.gob");
  MakeSparseFile(short_gob, 1 << 20);
  const std::string patch = dir_.File("out.cfg");
  const std::string wrong = dir_.File("wrong.cfg");
  WriteAll(wrong, std::string(1000, 'p'));
  const std::string missing = dir_.File("none.cfg");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;  // a part of the one line on standard error
  } cases[] = {
      {{"--gob", gob_, "export", patch}, kExitSuccess, "Exported to " + patch + "\n", ""},
      {{"--gob", gob_, "import", patch}, kExitSuccess, "Imported " + patch + "\n", ""},
      {{"--gob", gob_, "export", gob_}, kExitFailure, "", "'" + gob_ + "' is the archive itself"},
      {{"--gob", short_gob, "export", patch}, kExitFailure, "", "too short"},
      {{"--gob", short_gob, "import", patch}, kExitFailure, "", "too short"},
      {{"--gob", gob_, "import", wrong}, kExitFailure, "", "Wrong file size: '" + wrong + "'"},
      {{"--gob", gob_, "import", missing}, kExitFailure, "", missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Outcome r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err.rfind("fenwold-cfg: ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
  }
  EXPECT_EQ(SizeOf(patch), kPatchSize);
}

// ---------------------------------------------------------------------------------------------
// The demo

class DemoTest : public CliTest {
 protected:
  Outcome RunDemo(std::vector<std::string> args, const std::string& folder,
                  const std::string& input = "") {
    args.insert(args.begin(), {"--gob", JoinPath(folder, "fenwold_pc.gob"), "--catalogue",
                               JoinPath(folder, "List.txt")});
    return Run(args, input);
  }
  std::string demo_ = dir_.File("demo");
};

TEST_F(DemoTest, EntriesAreListedAndShown) {
  const Outcome made = Run({"make-demo", demo_});
  ASSERT_EQ(made.status, kExitSuccess) << made.err;
  EXPECT_EQ(made.out, "Wrote " + JoinPath(demo_, "fenwold_pc.gob") + " and " +
                          JoinPath(demo_, "List.txt") + "\n");

  std::string names;
  for (const DemoEntry& entry : DemoEntries()) names += std::string(entry.name) + "\n";
  EXPECT_EQ(RunDemo({"list"}, demo_).out, names);
  EXPECT_NE(names.find("Controls, Player 1\n"), std::string::npos);

  for (const DemoEntry& entry : DemoEntries()) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(RunDemo({"show", std::string(entry.name)}, demo_).out, entry.text);
    const std::string raw = RunDemo({"show", "--raw", std::string(entry.name)}, demo_).out;
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");
    int lone_cr = 0, lone_lf = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\n' && raw[i - 1] != '\r') ++lone_lf;
      if (raw[i] == '\r' && raw[i + 1] != '\n') ++lone_cr;
    }
    // One entry shows what lone line ends look like; the others are CRLF text.
    const bool lone_ends = entry.name == kLoneLineEndsEntry;
    EXPECT_EQ(lone_cr > 0, lone_ends) << lone_cr;
    EXPECT_EQ(lone_lf > 0, lone_ends) << lone_lf;
  }
  const std::string catalogue = ReadAll(JoinPath(demo_, "List.txt"));
  EXPECT_EQ(catalogue.substr(catalogue.size() - 2), "\r\n");
}

TEST_F(DemoTest, ArchiveIsSparseAndHoldsThePatchRegions) {
  ASSERT_EQ(Run({"make-demo", demo_}).status, kExitSuccess);
  const std::string gob = JoinPath(demo_, "fenwold_pc.gob");
  EXPECT_GE(SizeOf(gob), kMinArchiveSize);
  EXPECT_LT(SizeOf(gob), kMinArchiveSize + 4096);
  const std::int64_t allocated = AllocatedBytes(gob);
  ASSERT_GE(allocated, 0);
  EXPECT_LT(allocated, 1 << 20);
}

TEST_F(DemoTest, OutputIsTheSameOnEveryRun) {
  ASSERT_EQ(Run({"make-demo", demo_}).status, kExitSuccess);
  ASSERT_EQ(Run({"make-demo", dir_.File("again")}).status, kExitSuccess);
  EXPECT_EQ(Digest(JoinPath(demo_, "fenwold_pc.gob")), Digest(dir_.File("again/fenwold_pc.gob")));
  EXPECT_EQ(ReadAll(JoinPath(demo_, "List.txt")), ReadAll(dir_.File("again/List.txt")));
}

// A patch moves some entries and leaves others; none is cut in two by a region's edge.
TEST_F(DemoTest, PatchCarriesSomeEntriesWholeAndOthersNotAtAll) {
  ASSERT_EQ(Run({"make-demo", demo_}).status, kExitSuccess);
  const std::string patch = dir_.File("demo.cfg");
  ASSERT_EQ(RunDemo({"export", patch}, demo_).status, kExitSuccess);
  const std::string blank = dir_.File("blank");
  std::filesystem::create_directory(blank);
  MakeSparseFile(JoinPath(blank, "fenwold_pc.gob"), kDemoArchiveSize);
  std::filesystem::copy_file(JoinPath(demo_, "List.txt"), JoinPath(blank, "List.txt"));
  ASSERT_EQ(RunDemo({"import", patch}, blank).status, kExitSuccess);

  bool some_carried = false, some_left = false;
  for (const DemoEntry& entry : DemoEntries()) {
    SCOPED_TRACE(entry.name);
    const std::string moved = RunDemo({"show", std::string(entry.name)}, blank).out;
    EXPECT_TRUE(moved.empty() || moved == entry.text) << moved;
    (moved.empty() ? some_left : some_carried) = true;
  }
  EXPECT_TRUE(some_carried);
  EXPECT_TRUE(some_left);
}

TEST_F(DemoTest, ReplacesAnEarlierDemoButNoOtherFileUnlessForced) {
  ASSERT_EQ(Run({"make-demo", demo_}).status, kExitSuccess);
  const std::string fresh = Digest(JoinPath(demo_, "fenwold_pc.gob"));
  ASSERT_EQ(RunDemo({"write", "--resize", "About"}, demo_, "edited").status, kExitSuccess);
  ASSERT_NE(Digest(JoinPath(demo_, "fenwold_pc.gob")), fresh);
  EXPECT_EQ(Run({"make-demo", demo_}).status, kExitSuccess);
  EXPECT_EQ(Digest(JoinPath(demo_, "fenwold_pc.gob")), fresh);

  const std::string game = dir_.File("game");
  for (const char* present : {"fenwold_pc.gob", "List.txt"}) {
    SCOPED_TRACE(present);
    std::filesystem::remove_all(game);
    std::filesystem::create_directory(game);
    WriteAll(game + "/" + present, "real game data");
    const Outcome refused = Run({"make-demo", game});
    EXPECT_EQ(refused.status, kExitFailure);
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_EQ(FolderListing(game), std::set<std::string>{present});
    EXPECT_EQ(ReadAll(game + "/" + present), "real game data");

    EXPECT_EQ(Run({"make-demo", "--force", game}).status, kExitSuccess);
    EXPECT_EQ(Digest(JoinPath(game, "fenwold_pc.gob")), fresh);
    EXPECT_EQ(FolderListing(game), (std::set<std::string>{"fenwold_pc.gob", "List.txt"}));
  }
}

// ---------------------------------------------------------------------------------------------
// What a patch would change: diff and import --dry-run, on the demo

// The patch offset from which an import takes an archive byte: the last block that holds it.
std::int64_t PatchOffsetOf(std::int64_t archive_offset) {
  std::int64_t found = -1;
  for (const PatchBlock& block : PatchBlocks()) {
    const std::int64_t first = block.archive_position - 1;
    if (archive_offset >= first && archive_offset < first + block.length) {
      found = block.patch_offset + (archive_offset - first);
    }
  }
  return found;
}

const DemoEntry& DemoEntryNamed(std::string_view name) {
  for (const DemoEntry& entry : DemoEntries()) {
    if (entry.name == name) return entry;
  }
  throw std::logic_error("no demo entry " + std::string(name));
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class PatchDiffTest : public DemoTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(Run({"make-demo", demo_}).status, kExitSuccess);
    ASSERT_EQ(RunDemo({"export", base_}, demo_).status, kExitSuccess);
  }
  Outcome Demo(std::vector<std::string> args, const std::string& input = "") {
    return RunDemo(std::move(args), demo_, input);
  }
  // Every entry's text as `show` prints it.
  std::map<std::string, std::string> ShowAll() {
    std::map<std::string, std::string> texts;
    for (const DemoEntry& entry : DemoEntries()) {
      texts[std::string(entry.name)] = Demo({"show", std::string(entry.name)}).out;
    }
    return texts;
  }
  // The names of the entries whose `show` differs between two readings.
  static std::set<std::string> Changed(const std::map<std::string, std::string>& before,
                                       const std::map<std::string, std::string>& after) {
    std::set<std::string> names;
    for (const auto& [name, text] : before) {
      if (after.at(name) != text) names.insert(name);
    }
    return names;
  }

  const std::string gob_ = demo_ + "/fenwold_pc.gob";
  const std::string base_ = dir_.File("base.cfg");
  const std::string patch_ = dir_.File("edited.cfg");
};

TEST_F(PatchDiffTest, NamesExactlyTheEntriesThatTheImportThenChanges) {
  const DemoEntry& player2 = DemoEntryNamed("Controls, Player 2");
  const std::int64_t player2_end = player2.offset + static_cast<std::int64_t>(player2.text.size());
  const struct {
    const char* what;
    std::vector<std::pair<std::int64_t, std::string>> edits;  // patch offset, bytes
    std::vector<std::string> names;                           // in catalogue order
    int status;
    std::vector<std::string> mentions;  // in the full report
  } cases[] = {
      {"an identical patch", {}, {}, 0, {}},
      {"one entry inside region A",
       {{PatchOffsetOf(DemoEntryNamed("Graphics").offset + 12), "r"}},
       {"Graphics"},
       1,
       {"Graphics: 153 -> 153 characters", "-Resolution=1024x768", "+resolution=1024x768"}},
      {"the earlier copy of a byte two blocks share", {{2048, "#"}}, {}, 0, {}},
      {"the later copy of that byte",
       {{2049, "#"}},
       {"Controls, Player 1"},
       1,
       {"-Use=E\n", "+Crouch=Left Ctrl#\xE2\x90\x8AUse=E\n"}},
      {"bytes outside every entry",
       {{PatchOffsetOf(0x21510010), "xyz"}},
       {},
       1,
       {"0x21510010, 3 bytes"}},
      {"an entry that runs out of the regions",
       {{PatchOffsetOf(player2_end), std::string(0x1881851 - player2_end, 'x')}},
       {"Controls, Player 2"},
       1,
       {"134 -> 209 characters, runs out of the patch regions", "\n+xxxx"}},
      {"entries in regions B and C and stray bytes",
       {{PatchOffsetOf(DemoEntryNamed("Language (Français)").offset + 10), "n"},
        {PatchOffsetOf(DemoEntryNamed("Sound").offset + 1), "s"},
        {PatchOffsetOf(0x21510010), "!"}},
       {"Sound", "Language (Français)"},
       1,
       {"-[Sound]", "+[sound]", "-Nom=Français", "+nom=Français", "0x21510010, 1 byte"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Run({"make-demo", demo_}).status, kExitSuccess);
    std::string patch = ReadAll(base_);
    for (const auto& [offset, bytes] : c.edits) patch.replace(offset, bytes.size(), bytes);
    WriteAll(patch_, patch);
    const std::string archive = Digest(gob_);

    const Outcome full = Demo({"diff", patch_});
    EXPECT_EQ(full.status, c.status) << full.err;
    EXPECT_EQ(full.err, "");
    EXPECT_EQ(full.out.empty(), c.status == 0) << full.out;
    for (const std::string& mention : c.mentions) {
      EXPECT_NE(full.out.find(mention), std::string::npos) << mention << "\n" << full.out;
    }
    for (const std::string& name : c.names) {
      EXPECT_NE(full.out.find("--- " + name + " ("), std::string::npos) << name;
    }
    const Outcome names = Demo({"diff", "--names-only", patch_});
    EXPECT_EQ(names.status, c.status);
    EXPECT_EQ(LinesOf(names.out), c.names);
    const Outcome stat = Demo({"diff", "--stat", patch_});
    EXPECT_EQ(stat.status, c.status);
    EXPECT_EQ(LinesOf(stat.out).size(), 1u) << stat.out;
    // Between the demo's own patch and the edited one: the same entries.
    const Outcome between = Demo({"diff", "--names-only", base_, patch_});
    EXPECT_EQ(between.status, c.status);
    EXPECT_EQ(LinesOf(between.out), c.names);
    EXPECT_EQ(Digest(gob_), archive);

    // What the import then does.
    const auto before = ShowAll();
    ASSERT_EQ(Demo({"import", patch_}).status, kExitSuccess);
    EXPECT_EQ(Changed(before, ShowAll()), std::set<std::string>(c.names.begin(), c.names.end()));
    if (c.status == 0) {
      EXPECT_EQ(Digest(gob_), archive);
    }
    EXPECT_EQ(Demo({"diff", patch_}).status, 0);
  }
}

// The README's example: an entry edited after the export is what the old patch would put back,
// and an entry the patch does not carry is not.
TEST_F(PatchDiffTest, AnOldPatchWouldUndoEditsInsideTheRegionsOnly) {
  std::string sound(DemoEntryNamed("Sound").text);
  sound.replace(sound.find("MasterVolume=80") + 13, 2, "99");
  ASSERT_EQ(Demo({"write", "Sound"}, sound).status, kExitSuccess);
  ASSERT_EQ(Demo({"write", "--resize", "About"}, "edited").status, kExitSuccess);
  const Outcome r = Demo({"diff", base_});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("-MasterVolume=99\n+MasterVolume=80\n"), std::string::npos) << r.out;
  EXPECT_EQ(LinesOf(Demo({"diff", "--names-only", base_}).out), std::vector<std::string>{"Sound"});
  EXPECT_EQ(Demo({"diff", "--stat", base_}).out, "1 entry would change\n");
}

TEST_F(PatchDiffTest, TroubleExitsWithTwoAndNamesTheCause) {
  WriteAll(dir_.File("short.cfg"), std::string(kPatchSize - 1, 'p'));
  WriteAll(dir_.File("long.cfg"), std::string(kPatchSize + 1, 'p'));
  const std::string short_gob = dir_.File("short.gob");
  MakeSparseFile(short_gob, 0x187A000 + 100);
  const std::string gob = "--gob=" + gob_, list = "--catalogue=" + demo_ + "/List.txt";
  const struct {
    std::vector<std::string> args;
    const char* cause;
  } cases[] = {
      {{gob, list, "diff", dir_.File("short.cfg")}, "Wrong file size"},
      {{gob, list, "diff", dir_.File("long.cfg")}, "Wrong file size"},
      {{list, "diff", base_, dir_.File("short.cfg")}, "Wrong file size"},
      {{list, "diff", "--stat", dir_.File("long.cfg"), base_}, "Wrong file size"},
      {{gob, list, "diff", dir_.File("none.cfg")}, "none.cfg"},
      {{list, "diff", base_, dir_.path()}, dir_.path().c_str()},
      {{gob, "--catalogue", dir_.File("none.txt"), "diff", base_}, "Unable to find LIST.TXT"},
      {{"--gob", dir_.File("none.gob"), list, "diff", base_}, "Unable to locate fenwold_pc.gob"},
      {{"--gob", short_gob, list, "diff", "--names-only", base_}, "too short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Outcome r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
  }
}

TEST_F(PatchDiffTest, DryRunChecksAndReadsAsTheImportDoesAndWritesNothing) {
  std::string patch = ReadAll(base_);
  patch[PatchOffsetOf(DemoEntryNamed("Game Options").offset + 1)] = 'g';
  WriteAll(patch_, patch);
  const std::string archive = Digest(gob_);
  {
    std::optional<test::SystemCallSeam> seam;
    if (test::SystemCallSeam::Supported()) seam.emplace();
    const Outcome r = Demo({"import", "--dry-run", patch_});
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    EXPECT_EQ(r.out, "1 entry would change\n");
    if (seam) {
      int opens = 0;
      for (const test::SystemCall& call : seam->CallsOn(gob_)) {
        ASSERT_EQ(call.kind, test::SystemCall::Kind::Open) << call.sequence;
        EXPECT_EQ(call.access, test::SystemCall::Access::Read);
        EXPECT_FALSE(call.creates || call.truncates);
        ++opens;
      }
      EXPECT_EQ(opens, 1);  // the archive was read, once
    }
    EXPECT_EQ(r.out, Demo({"diff", "--stat", patch_}).out);
  }
  EXPECT_EQ(Digest(gob_), archive);

  // Refused as the import refuses.
  const std::string short_gob = dir_.File("short.gob");
  MakeSparseFile(short_gob, 0x187A000 + 100);
  WriteAll(dir_.File("short.cfg"), "not a patch");
  const struct {
    std::string gob, patch;
    const char* cause;
  } refused[] = {
      {gob_, dir_.File("short.cfg"), "Wrong file size"},
      {short_gob, patch_, "too short"},
      {dir_.File("none.gob"), patch_, "Unable to locate fenwold_pc.gob File"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.cause);
    const Outcome dry = RunDemo({"--gob", c.gob, "import", "--dry-run", c.patch}, demo_);
    const Outcome real = RunDemo({"--gob", c.gob, "import", c.patch}, demo_);
    EXPECT_EQ(dry.status, kExitFailure);
    EXPECT_EQ(dry.err, real.err);
    EXPECT_NE(dry.err.find(c.cause), std::string::npos) << dry.err;
  }
  EXPECT_EQ(Digest(gob_), archive);
}

// ---------------------------------------------------------------------------------------------
// The stored archive choice

TEST_F(EntryTest, SetGobStoresTheTrimmedPathThatLaterCallsUse) {
  AddEntry("Sound", 101, "Volume=80\r\n");
  settings_.values["other/CfgEditor/GOB"] = "untouched";
  const Outcome r = Run({"set-gob", "  " + gob_ + "  "});
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  EXPECT_EQ(settings_.Gob(), gob_);
  EXPECT_EQ(settings_.values["other/CfgEditor/GOB"], "untouched");
  EXPECT_EQ(Run({"show", "Sound"}).out, "Volume=80\r\n");

  // --gob still wins over the stored value.
  const std::string other = dir_.File("other.gob");
  MakeSparseFile(other, kArchiveSize);
  PutBytes(other, 100, "Volume=11\r\n");
  EXPECT_EQ(Run({"--gob", other, "show", "Sound"}).out, "Volume=11\r\n");
}

TEST_F(EntryTest, SetGobKeepsTheOldValueWhenItCannotStoreTheNewOne) {
  settings_.values["Fenwold/CfgEditor/GOB"] = "old";
  const std::vector<std::string> refused = {dir_.File("missing.gob"), "   ", dir_.path()};
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    const Outcome r = Run({"set-gob", path});
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_EQ(r.err.rfind(kGobMissing, 0), 0u) << r.err;
    EXPECT_EQ(settings_.Gob(), "old");
  }
  settings_.read_only = true;
  const Outcome r = Run({"set-gob", gob_});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.err, "fenwold-cfg: Unable to write the setting (read-only store)\n");
  EXPECT_EQ(settings_.Gob(), "old");
}

// ---------------------------------------------------------------------------------------------
// Calls and help

TEST_F(CliTest, WrongCallsExitWithAOneLineHint) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "no command given (try 'fenwold-cfg --help')"},
      {{"x"}, "unknown command 'x' (try 'fenwold-cfg --help')"},
      {{"--frob", "list"}, "unknown option '--frob' (try 'fenwold-cfg --help')"},
      {{"--raw", "show", "A"}, "unknown option '--raw' (try 'fenwold-cfg --help')"},
      {{"list", "--raw"}, "unknown option '--raw' (try 'fenwold-cfg list --help')"},
      {{"show", "--resize", "A"}, "unknown option '--resize' (try 'fenwold-cfg show --help')"},
      {{"show", "--raw=1", "A"}, "option '--raw' takes no value (try 'fenwold-cfg show --help')"},
      {{"list", "extra"}, "list: unexpected argument 'extra' (try 'fenwold-cfg list --help')"},
      {{"show"}, "show: missing NAME (try 'fenwold-cfg show --help')"},
      {{"show", "A", "B"}, "show: unexpected argument 'B' (try 'fenwold-cfg show --help')"},
      {{"write"}, "write: missing NAME (try 'fenwold-cfg write --help')"},
      {{"write", "A", "f", "g"}, "write: unexpected argument 'g' (try 'fenwold-cfg write --help')"},
      {{"export"}, "export: missing PATCH (try 'fenwold-cfg export --help')"},
      {{"import", "a", "b"}, "import: unexpected argument 'b' (try 'fenwold-cfg import --help')"},
      {{"set-gob"}, "set-gob: missing PATH (try 'fenwold-cfg set-gob --help')"},
      {{"make-demo"}, "make-demo: missing DIR (try 'fenwold-cfg make-demo --help')"},
      {{"list", "--gob"}, "option '--gob' needs a PATH (try 'fenwold-cfg list --help')"},
      {{"--catalogue"}, "option '--catalogue' needs a PATH (try 'fenwold-cfg --help')"},
      {{"help", "frob"}, "unknown command 'frob' (try 'fenwold-cfg --help')"},
      {{"list", "--version"}, "unknown option '--version' (try 'fenwold-cfg list --help')"},
      {{"diff"}, "diff: missing PATCH (try 'fenwold-cfg diff --help')"},
      {{"diff", "a", "b", "c"}, "diff: unexpected argument 'c' (try 'fenwold-cfg diff --help')"},
      {{"diff", "--stat", "--names-only", "a"},
       "diff: --names-only and --stat exclude each other (try 'fenwold-cfg diff --help')"},
      {{"export", "--dry-run", "a"},
       "unknown option '--dry-run' (try 'fenwold-cfg export --help')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Outcome r = Run(c.args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("fenwold-cfg: ") + c.message + "\n");
  }
}

TEST_F(CliTest, DashDashEndsTheOptions) {
  MakeSparseFile(gob_, 4096);
  PutBytes(gob_, 0, "dashed");
  WriteAll(catalogue_, "--raw,1\r\n");
  EXPECT_EQ(Run({"--gob", gob_, "show", "--", "--raw"}).out, "dashed");
}

TEST_F(CliTest, HelpDescribesEachCommandItsOptionsAndExitStatuses) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> mentions;
  } cases[] = {
      {{"--help"},
       {"list", "show [--raw] NAME", "write [--raw] [--resize] [--crlf] NAME [FILE]",
        "export PATCH", "import [--dry-run] PATCH", "diff [--names-only | --stat] PATCH [PATCH2]",
        "diff(1)", "set-gob PATH", "make-demo [--force] DIR", "--gob PATH", "--catalogue PATH",
        "$XDG_CONFIG_HOME/Fenwold", "Exit status", "2  wrong call", "undo [ID]", "history",
        "undo journal", "lock", "confirmation could not be printed"}},
      {{"history", "--help"}, {"rolled back", "set-history"}},
      {{"undo", "--help"}, {"exactly what that write left", "names the first range"}},
      {{"-h"}, {"Usage: fenwold-cfg [--gob PATH] [--catalogue PATH] COMMAND"}},
      {{"help"}, {"Usage: fenwold-cfg [--gob PATH] [--catalogue PATH] COMMAND"}},
      {{"list", "--help"}, {"in the order of the file", "Unable to find LIST.TXT"}},
      {{"show", "--help"}, {"--raw", "newline is added", "no record named NAME"}},
      {{"write", "-h"}, {"--raw", "--resize", "--crlf", "zero byte", "U+XXXX", "past"}},
      {{"help", "export"}, {"220349", "symbolic or a hard link", "FIFO", ".fenwold-tmp-"}},
      {{"import", "--help"},
       {"\"Wrong file size\"", "Unable to locate fenwold_pc.gob File", "--dry-run",
        "reading only"}},
      {{"diff", "--help"},
       {"--names-only", "--stat", "PATCH1 PATCH2", "later block", "runs out of the patch regions",
        "\"Wrong file size\"", "0 nothing would change; 1 something would; 2 trouble"}},
      {{"--help", "set-gob"}, {"spaces", "XDG_CONFIG_HOME"}},
      {{"make-demo", "--help", "--force"}, {"--force", "sparse"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Outcome r = Run(c.args);
    EXPECT_EQ(r.status, kExitSuccess);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Usage: fenwold-cfg", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Exit status"), std::string::npos) << r.out;
    for (const std::string& mention : c.mentions) {
      EXPECT_NE(r.out.find(mention), std::string::npos) << mention;
    }
  }
}

}  // namespace
}  // namespace fenwold
