// fenwold-cfg's commands run in-process against archives and catalogues in a temporary folder.
#include "tool/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <streambuf>

#include "archive/archive_writer.h"
#include "archive/history.h"
#include "archive/history_limits.h"
#include "patch/regions.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/system_calls.h"
#include "tool/demo.h"
#include "tool/help.h"
#include "wording/texts.h"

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

// Calls RunCli directly, with string streams for input and output and a settings store in memory,
// and checks status, output, messages and the bytes of the archive. The fixtures build on one
// another: CliTest supplies the folder and Run, EntryTest a zero-filled archive whose entries and
// catalogue records are added together, DemoTest the folder that make-demo writes, and
// PatchDiffTest a patch exported from that demo. Tests of refusals take a digest first and compare
// it afterwards, so a partial write shows. Offsets handed to the byte helpers count from 0,
// positions in the catalogue from 1.
const std::string kGobMissing = std::string("fenwold-cfg: ") + kGobNotFoundText + " (";

// A text in double quotes, as the help quotes the program's messages.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted += text;
  quoted += '"';
  return quoted;
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Names of the items directly in a folder, without their paths. A directory iterator gives no
// fixed order, so they go into a set, which also compares as a whole: one file too many fails as
// well as one too few.
std::set<std::string> FolderListing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    names.insert(item.path().filename().string());
  }
  return names;
}

// Settings and temporary folder live as long as one test, so what a call stores, such as the path
// given to set-gob, is there for the next Run. dir_ is declared before gob_ and catalogue_ because
// their initialisers use it; members are initialised in the order of declaration.
class CliTest : public ::testing::Test {
 protected:
  // The temporary folder stands in for the program's folder, so List.txt in it is the default;
  // the undo journals are the test's own, so that no earlier test's archive that had the same
  // file identity lends its history.
  Outcome Run(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    CliEnvironment env{settings_, dir_.path()};
    env.journal_folder = dir_.File("journals");
    // What the call prints is caught in strings, so the tests can compare it byte for byte, zero
    // bytes included.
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
  // The default catalogue, named as the tool names it: its folder, the platform's separator,
  // "List.txt".
  const std::string catalogue_ = JoinPath(dir_.path(), "List.txt");
};

// ---------------------------------------------------------------------------------------------
// Entries: list, show, write

class EntryTest : public CliTest {
 protected:
  // 65536 bytes, which is also the last valid position; the next one, 65537, is past the end.
  static constexpr std::int64_t kArchiveSize = 64 * 1024;

  // The file reads as zeros wherever nothing was put, so a position that no test has filled is an
  // empty entry.
  void SetUp() override { MakeSparseFile(gob_, kArchiveSize); }

  // Puts `text` and its terminator at a 1-based position and a record for it in the catalogue.
  // `field` is the name as written in the file (quoted where it holds a comma).
  void AddEntry(const std::string& field, std::int64_t position, const std::string& text) {
    // An entry at position 101 starts at offset 100. The zero byte added here is the terminator,
    // so a text of 11 characters takes up offsets 100 to 110 and its terminator 111.
    PutBytes(gob_, position - 1, text + '\0');
    records_ += field + "," + std::to_string(position) + "\r\n";
    // The whole catalogue is written anew from records_, so a catalogue that a test wrote by hand
    // is lost with the next AddEntry.
    WriteAll(catalogue_, records_);
  }

  // Kept outside AddEntry so that a test can append a record whose position must not be filled,
  // such as one past the end, and then write the catalogue itself.
  std::string records_;
};

TEST_F(EntryTest, ListPrintsNamesInFileOrderAsUtf8WithoutNeedingAnArchive) {
  // One catalogue with the awkward forms together: a quoted comma, leading spaces, a lone LF, the
  // same name twice, names that differ in case, bytes above 0x7F and a last record without a line
  // end. The list keeps order and duplicates, drops the leading spaces and turns the bytes into
  // UTF-8, 0xE9 into C3 A9.
  WriteAll(catalogue_,
           "Zeta,1\r\n\"Controls, Player 1\",2\r\n  Caf\xE9,3\nZeta,4\r\nzeta,5\r\n\x80uro,6");
  const Outcome r = Run({"list"});  // no --gob and nothing in the settings
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  EXPECT_EQ(r.out, "Zeta\nControls, Player 1\nCaf\xC3\xA9\nZeta\nzeta\n\xE2\x82\xACuro\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(EntryTest, AUtf8CatalogueWithAByteOrderMarkIsListedAndFoundWithoutTheMark) {
  // The first text and its terminator take 6 bytes from offset 9, so the second begins at offset
  // 15, which is position 16 in the catalogue below. The length 11 is given because the literal
  // holds zero bytes, at the first of which a plain conversion would stop.
  PutBytes(gob_, 9, std::string("about\0caf\xE9\0", 11));
  // A mark taken for text would become part of the first name, and About would not be found. The
  // literal is cut after the mark since the A would otherwise count as another hex digit of \xBF.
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
  // The values 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in Windows-1252. They come out as
  // the control code of the same number, 0x81 as U+0081, so these bytes too have a text form that
  // can be written back.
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
  // Positions go 1, 3, 5 and so on: one byte for the character and one for its terminator.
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
  // The digest takes in the X at offset 99 and the Y at offset 356 as well: the 255 bytes of the
  // entry fill offsets 100 to 354, and the terminator is at 355. A write that started one byte
  // early or ran on would change it.
  const std::string before = Digest(gob_);

  const Outcome raw = RunOn({"show", "--raw", "All"});
  EXPECT_EQ(raw.out, AllNonZeroBytes());
  const Outcome text = RunOn({"show", "All"});
  ASSERT_EQ(text.status, kExitSuccess) << text.err;

  // No --resize is given. The UTF-8 text has more bytes than the entry, yet the write is accepted,
  // since lengths are compared after conversion to the code page.
  EXPECT_EQ(RunOn({"write", "All"}, text.out).status, kExitSuccess);
  EXPECT_EQ(Digest(gob_), before);
  EXPECT_EQ(RunOn({"write", "--raw", "All"}, raw.out).status, kExitSuccess);
  EXPECT_EQ(Digest(gob_), before);
}

TEST_F(EntryTest, LineBreaksPassThroughAsStored) {
  const std::vector<std::string> forms = {"a\r\nb",   "a\nb",  "a\rb",    "a\n\rb",
                                          "\r\n\r\n", "end\r", "\nstart", "x\r\r\ny"};
  for (std::size_t i = 0; i < forms.size(); ++i) {
    // Sixteen bytes apart, at positions 1, 17, 33 and so on, which leaves room for the longest
    // form, six characters, and its terminator.
    AddEntry("form " + std::to_string(i), 1 + 16 * static_cast<std::int64_t>(i), forms[i]);
  }
  const std::string before = Digest(gob_);
  for (std::size_t i = 0; i < forms.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string name = "form " + std::to_string(i);
    EXPECT_EQ(RunOn({"show", name}).out, forms[i]);
    EXPECT_EQ(RunOn({"show", "--raw", name}).out, forms[i]);
    // Without --crlf the write must leave line ends alone: turning a lone LF into CRLF would
    // change the length of the text as well as the digest.
    EXPECT_EQ(RunOn({"write", name}, forms[i]).status, kExitSuccess);
  }
  EXPECT_EQ(Digest(gob_), before);
}

// As the system sees it: showing an entry never opens the archive for writing (a mode of 0444
// would not show it to a test run as root).
TEST_F(EntryTest, ShowNeverOpensTheArchiveForWriting) {
  if (!test::SystemCallSeam::Supported()) GTEST_SKIP() << "no system call seam here";
  AddEntry("Sound", 101, "Volume=80\r\n");
  // Created after AddEntry, so the fixture's own writes to the archive are not among the recorded
  // calls.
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
  // One open for each of the two show calls. The count also keeps the loop above from passing
  // merely because nothing was recorded.
  EXPECT_EQ(opens, 2);
}

TEST_F(EntryTest, ShowEndsAtTheTerminatorOrTheArchiveEnd) {
  AddEntry("Empty", 10, "");
  AddEntry("Followed", 20, "first");
  // The first text fills offsets 19 to 23 and its terminator is at 24, so the next text begins at
  // 25 without a gap. show must stop at the one zero byte between them.
  PutBytes(gob_, 20 + 5, "second\0");  // right after the terminator
  // The last five bytes, offsets 65531 to 65535, have no terminator behind them. The record gives
  // position 65532, and show has to stop at the end of the file instead.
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
  // Differs from the record before it in case and accent and must be found as a name of its own.
  // The accented one is asked for in UTF-8 and matches a record stored in the code page.
  AddEntry("cafe", 300, "lower case");
  EXPECT_EQ(RunOn({"show", "Controls, Player 1"}).out, "[Controls]\r\nJump=Space\r\n");
  EXPECT_EQ(RunOn({"show", "Caf\xC3\xA9"}).out, "[Caf\xC3\xA9]");
  EXPECT_EQ(RunOn({"show", "cafe"}).out, "lower case");
}

TEST_F(EntryTest, WriteStoresWindows1252BytesInPlace) {
  PutBytes(gob_, 98, "<");
  AddEntry("Player", 100, "Name=Rene\r\nCity=Koln\r\nCoin=E\r\n");
  PutBytes(gob_, 130, ">");  // the byte after the terminator

  // 30 characters, like the entry, but 34 bytes in UTF-8: the two accented letters take two each
  // and the euro sign three. The write fits without --resize because the archive receives one byte
  // for each character.
  const std::string text = "Name=Ren\xC3\xA9\r\nCity=K\xC3\xB6ln\r\nCoin=\xE2\x82\xAC\r\n";
  const Outcome r = RunOn({"write", "Player"}, text);
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  EXPECT_EQ(r.out, kSavedText + std::string("\n"));
  // 33 bytes from offset 98: the marker before the entry, its 30 bytes, the terminator and the
  // marker behind it.
  EXPECT_EQ(GetBytes(gob_, 98, 33),
            std::string("<Name=Ren\xE9\r\nCity=K\xF6ln\r\nCoin=\x80\r\n") + '\0' + ">");
  EXPECT_EQ(RunOn({"show", "Player"}).out, text);
}

TEST_F(EntryTest, WriteTakesTheTextFromAFileOrStandardInput) {
  AddEntry("Sound", 100, "Volume=80");
  const std::string file = dir_.File("new.txt");
  WriteAll(file, "Volume=10");
  // The texts are nine characters long, as the entry is, so --resize plays no part. In the first
  // row standard input holds another text, which must be ignored when a file is named; a dash and
  // a missing FILE both mean standard input.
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
  // XYZ and its zero byte overwrite abcd. The letters efgh stay in the archive but can no longer
  // be reached through Long, which ends at the new zero.
  EXPECT_EQ(GetBytes(gob_, 99, 9), std::string("XYZ\0efgh\0", 9));

  AddEntry("Short", 200, "abc");
  // Short begins at offset 199, its terminator is at 202 and Next begins at 203. The seven letters
  // written below fill 199 to 205, so E, F and G land on zzz, and Next then reads EFG up to its
  // own terminator at 206.
  AddEntry("Next", 204, "zzz");
  EXPECT_EQ(RunOn({"write", "Short", "--resize"}, "ABCDEFG").status, kExitSuccess);
  EXPECT_EQ(RunOn({"show", "Short"}).out, "ABCDEFG");
  EXPECT_EQ(RunOn({"show", "Next"}).out, "EFG");
}

TEST_F(EntryTest, RefusedWritesLeaveTheArchiveAsItWas) {
  AddEntry("Sound", 101, "Volume=80\r\n");
  AddEntry("Tail", kArchiveSize - 3, "abc");  // its terminator is the archive's last byte
  const std::string missing_file = dir_.File("missing.txt");
  // The rows with a zero byte or a bad character have the entry's 11 bytes or come with --resize,
  // so that the length check cannot be what stops them. Line and column count from 1, in
  // characters, and CRLF is one line end: the character U+4E2D follows ab on the second line,
  // hence column 3.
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
      {"past the end",
       {"write", "--resize", "Tail"},
       "abcde",
       "longer than the 4 bytes from the entry's position to the end"},
      {"no record", {"write", "Missing"}, "x", "has no record named 'Missing'"},
      {"no input file", {"write", "Sound", missing_file}, "", kFileNotFoundText},
  };
  // Taken once before the loop: no row may change the archive, so a slip in one shows up in the
  // rows after it too.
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
  // The position is printed as the catalogue has it, counted from 1, so 65537 is one past the last
  // byte of a file of 65536 bytes.
  EXPECT_EQ(r.err, "fenwold-cfg: The entry 'Beyond' lies at position 65537, past the end of '" +
                       gob_ + "' (65536 bytes): the catalogue does not belong to this archive\n");
}

// Text edited with Unix tools has LF line ends where the archive has CRLF.
TEST_F(EntryTest, LineEndsAloneMakingTheLengthDifferAreNamedAndCrlfConvertsThem) {
  AddEntry("Crlf", 101, "[Sound]\r\nVolume=80\r\n");
  AddEntry("Lf", 201, "[Sound]\nVolume=80\n");
  const std::string before = Digest(gob_);
  // The CRLF entry has 20 bytes. The first input has 18 and two lone LFs, the second 19 and one;
  // both come to 20 after conversion, so the message can name line ends as the cause. In the last
  // row the text itself is longer: 19 and two more make 21, and --resize is suggested instead.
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
  // The three LFs gain a CR each, so five characters become eight bytes. With the zero byte behind
  // them they are the nine compared below.
  EXPECT_EQ(RunOn({"write", "--crlf", "--raw", "--resize", "Lf"}, "\na\n\nb").status, kExitSuccess);
  // A shorter text ends with one zero byte inside the old text.
  EXPECT_EQ(GetBytes(gob_, 200, 9), std::string("\r\na\r\n\r\nb\0", 9));
}

TEST_F(EntryTest, ShowOfANameWithoutRecordFails) {
  AddEntry("Sound", 101, "Volume=80\r\n");
  // A name that differs in case alone does not match, though it is close enough to be offered as a
  // hint.
  const Outcome r = RunOn({"show", "sound"});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "fenwold-cfg: The catalogue '" + catalogue_ +
                       "' has no record named 'sound'; did you mean 'Sound'?\n");
}

TEST_F(EntryTest, AnUnknownNameIsToldTheCloseNamesOfTheCatalogue) {
  for (const char* field : {"Graphics", "Sound", "Sounds", "\"Controls, Player 1\"",
                            "\"Controls, Player 2\"", "Network", "AB"}) {
    // The length of the records so far serves as a position that grows with each call, so no two
    // names share one. The entries are empty, since the names alone matter here.
    AddEntry(field, 1 + static_cast<std::int64_t>(records_.size()), "");
  }
  // Hints come for a swap of neighbours, a missing or different letter, or another case. If
  // several names fit they are joined by "or", with a match in all but case first. Short names get
  // a hint for case alone, so A does not suggest AB, and Snd, two letters away from Sound, gets
  // none.
  const struct {
    std::vector<std::string> args;
    std::string hint;  // after "has no record named 'NAME'"
  } cases[] = {
      {{"show", "Grahpics"}, "; did you mean 'Graphics'?"},  // two letters swapped
      {{"show", "graphics"}, "; did you mean 'Graphics'?"},  // case only
      {{"show", "GRAPHICS"}, "; did you mean 'Graphics'?"},
      {{"show", "Netwrk"}, "; did you mean 'Network'?"},
      {{"show", "sound"}, "; did you mean 'Sound' or 'Sounds'?"},  // case only comes first
      {{"show", "Controls, Player 3"},
       "; did you mean 'Controls, Player 1' or 'Controls, Player 2'?"},
      {{"show", "ab"}, "; did you mean 'AB'?"},  // a short name: its case only
      {{"show", "A"}, ""},                       // too short for any other difference
      {{"show", "Snd"}, ""},
      {{"show", "Xyzzy"}, ""},
      {{"write", "Grahpics"}, "; did you mean 'Graphics'?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    // The input is there for the write row; an unknown name has to be reported in the same words
    // for reading and writing.
    const Outcome r = RunOn(c.args, "y");
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_EQ(r.err, "fenwold-cfg: The catalogue '" + catalogue_ + "' has no record named '" +
                         c.args[1] + "'" + c.hint + "\n");
  }
}

TEST_F(EntryTest, EveryArchiveCommandNeedsAnExistingArchive) {
  AddEntry("Sound", 101, "Volume=80\r\n");
  const std::string folder = dir_.File("folder.gob");
  std::filesystem::create_directory(folder);
  // A name that begins with a dot is refused in the words used for a missing file, although this
  // one exists and has the size of the good archive.
  const std::string hidden = dir_.File(".hidden.gob");
  MakeSparseFile(hidden, test::SizeOf(gob_));
  const std::string patch = dir_.File("in.cfg");
  // A patch of the right size, so that the archive is what import has to complain about.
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
  // Crosses the archives with the commands. The first row gives no --gob at all, and a blank or
  // empty path must be answered in the same way: no archive is chosen.
  for (const auto& [archive, tried] : archives) {
    for (const auto& command : commands) {
      std::vector<std::string> args = archive;
      args.insert(args.end(), command.begin(), command.end());
      SCOPED_TRACE(testing::PrintToString(args));
      const Outcome r = Run(args, "Volume=99\r\n");
      EXPECT_EQ(r.status, kExitFailure);
      EXPECT_EQ(r.err.rfind(kGobMissing + tried, 0), 0u) << r.err;
      // The message ends with both remedies, naming the archive for one call or remembering it;
      // what stands between them and the path tried depends on the case.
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
  // Checked after the whole series: the refused exports must not have left a file, and the hidden
  // archive must be as it was.
  EXPECT_FALSE(Exists(out_patch));
  EXPECT_EQ(Digest(hidden), before);
}

TEST_F(EntryTest, CatalogueMustExist) {
  AddEntry("Sound", 101, "Volume=80\r\n");
  const std::string moved = dir_.File("elsewhere.txt");
  // Moved rather than deleted: the calls at the end name it with --catalogue, once as a separate
  // argument and once after an equals sign.
  std::filesystem::rename(catalogue_, moved);
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"list"}, {"show", "Sound"}, {"write", "Sound"}}) {
    SCOPED_TRACE(args[0]);
    const Outcome r = RunOn(args, "Volume=99\r\n");
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_EQ(r.err.rfind(std::string("fenwold-cfg: ") + kNoCatalogueText, 0), 0u) << r.err;
  }
  EXPECT_EQ(RunOn({"--catalogue", moved, "show", "Sound"}).out, "Volume=80\r\n");
  EXPECT_EQ(RunOn({"show", "--catalogue=" + moved, "Sound"}).out, "Volume=80\r\n");
}

// Output that cannot be written is a failure, not a silent success.
TEST_F(EntryTest, UnwritableOutputFails) {
  // A buffer with no put area hands each character to overflow, and the end-of-file value returned
  // there puts the stream into a failed state. Output thus fails from the first character on.
  struct Refusing : std::streambuf {
    int overflow(int) override { return traits_type::eof(); }
  } refusing;
  AddEntry("Sound", 101, "Volume=80\r\n");
  std::istringstream in;
  std::ostream out(&refusing);
  std::ostringstream err;
  const CliEnvironment env{settings_, dir_.path()};
  // RunCli is called directly, since Run supplies string streams that accept everything.
  EXPECT_EQ(RunCli({"--gob", gob_, "show", "Sound"}, in, out, err, env), kExitFailure);
  EXPECT_EQ(err.str(), std::string("fenwold-cfg: ") + kNoStandardOutput + "\n");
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
  // Unlike show above, whose output is its whole result, the write has already changed the archive
  // when the confirmation fails. A failure status would invite a script to repeat a change that is
  // done.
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
    // Called when the block is used up: it fills the block again and sets the read pointers to its
    // start, so the stream has no end. A write that read its input to the end before checking the
    // length would not return.
    int underflow() override {
      std::fill(std::begin(block), std::end(block), 'x');
      setg(block, block, block + sizeof block);
      return 'x';
    }
  } endless;
  // Position 65436 is offset 65435, which leaves 101 bytes up to the end, the number in the
  // message.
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

// The room is counted in 64 bits from the entry's position, in the archive's bytes: a character
// of the text is one, and --crlf adds one for each LF it makes a CRLF.
TEST_F(EntryTest, TheRoomLeftIsCountedExactlyAtEveryPosition) {
  AddEntry("Last", kArchiveSize, "");  // its terminator is the archive's last byte
  // Added as plain records, because AddEntry would put bytes at these positions. The first is the
  // lowest 32-bit value and must be refused as a bad number; the other is one past the end.
  records_ += "Lowest,-2147483648\r\nBeyond," + std::to_string(kArchiveSize + 1) + "\r\n";
  WriteAll(catalogue_, records_);
  // One byte is left at the last position. Two letters do not fit, nor does one LF that --crlf
  // makes two bytes, while a UTF-8 character of two bytes does, as it is stored in one. That row
  // is the one that changes the archive, and it stands last.
  const struct {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string message;  // a part of standard error
  } cases[] = {
      {{"write", "--resize", "Last"},
       "ab",
       kExitFailure,
       "The input is longer than the 1 byte from the entry's position to the end"},
      {{"write", "--resize", "--crlf", "Last"}, "\n", kExitFailure, "longer than the 1 byte"},
      {{"write", "--resize", "--raw", "Last"}, "\xE9\xE9", kExitFailure, "longer than the 1 byte"},
      {{"write", "--resize", "Lowest"},
       "x",
       kExitFailure,
       "Bad record number: position -2147483648 in '" + gob_ + "'"},
      {{"write", "--resize", "Beyond"},
       "x",
       kExitFailure,
       "lies at position " + std::to_string(kArchiveSize + 1) + ", past the end of '" + gob_ +
           "' (" + std::to_string(kArchiveSize) + " bytes)"},
      {{"write", "--resize", "Last"}, "\xC3\xA9", kExitSuccess, ""},  // one character, one byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " " + c.input);
    const std::string before = Digest(gob_);
    const Outcome r = RunOn(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (c.status != kExitSuccess) {
      EXPECT_EQ(Digest(gob_), before);
    }
  }
  // The terminator itself has been overwritten: the entry now ends where the archive does.
  EXPECT_EQ(GetBytes(gob_, kArchiveSize - 1, 1), "\xE9");
}

TEST_F(EntryTest, ControlCharactersInNamesAreEscapedInMessagesButNotInTheList) {
  AddEntry("\x1b[31mRed\x7f", 101, "abc");
  // ESC and U+009B can both start a terminal sequence. They are part of a name that has no record,
  // so the message has to repeat them, in escaped form.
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
  // Here names come out as they are, controls included, so one with a line break looks like two
  // lines. With --null a zero byte ends each name instead and keeps them apart.
  EXPECT_EQ(Run({"list"}).out, "\x1b[31mRed\x7f\ntwo\nlines\n");
  EXPECT_EQ(Run({"list", "--null"}).out, std::string("\x1b[31mRed\x7f\0two\nlines\0", 20));
}

// Whatever layer wrote a message, and whatever it names (an entry, a path, a catalogue field),
// no control reaches the terminal raw. ESC stands where no file is needed; DEL and U+009B, which
// Windows allows in file names too, where one is.
TEST_F(EntryTest, EveryMessageEscapesWhatItNames) {
  AddEntry("Sound", 101, "Volume=80\r\n");
  const std::string odd = dir_.File("odd\x7f\xc2\x9b.gob");
  MakeSparseFile(odd, 4096);
  const std::string fields = dir_.File("fields.txt");
  WriteAll(fields, "Name,\x1b]0;title\x07\r\n");
  // The rows bring a control or a reordering character into the message by different ways: a path,
  // a catalogue field, an entry name or a command word.
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string shown;  // a part of the message
  } cases[] = {
      {"a missing archive", {"--gob", dir_.File("\x1b[2J.gob"), "show", "Sound"}, "\\x1b[2J.gob'"},
      {"a missing catalogue",
       {"--gob", gob_, "--catalogue", dir_.File("\x1b[2J.txt"), "list"},
       "\\x1b[2J.txt'"},
      {"a malformed position field",
       {"--gob", gob_, "--catalogue", fields, "show", "Name"},
       "the position \"\\x1b]0;title\\x07\""},
      {"a missing patch", {"--gob", gob_, "import", dir_.File("\x1b[2J.cfg")}, "\\x1b[2J.cfg'"},
      {"the undo refusal", {"--gob", odd, "undo"}, "odd\\x7f\\u009b.gob' holds no write"},
      {"a name that reorders the line",
       {"--gob", gob_, "show",
        "\xe2\x80\xae"
        "evil"},
       "'\\u202eevil'"},
      {"a wrong call", {"frob\x1b[2J"}, "unknown command 'frob\\x1b[2J'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = Run(c.args);
    EXPECT_NE(r.status, kExitSuccess);
    EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
    // The escaped form could stand beside the raw one, so the raw bytes are looked for separately.
    for (const char raw : std::string("\x1b\x07\x7f"))
      EXPECT_EQ(r.err.find(raw), std::string::npos);
    EXPECT_EQ(r.err.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(r.err.find("\xe2\x80\xae"), std::string::npos);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
  }
  // Lines of output that name a path are escaped as messages are.
  const Outcome made = Run({"make-demo", dir_.File("demo\x7f")});
  ASSERT_EQ(made.status, kExitSuccess) << made.err;
  EXPECT_EQ(made.out.find('\x7f'), std::string::npos);
  EXPECT_NE(made.out.find("demo\\x7f"), std::string::npos) << made.out;
}

// ---------------------------------------------------------------------------------------------
// Patches: export and import

// What export and import write is checked where they are made (the core's patch tests); here,
// that the tool reports each outcome in its own words and with its exit status.
// Readers that deliver a whole wait for a writer and then refuse, naming it: never half a write.
// A dry run after an import was killed counts from the archive as its rollback will leave it.
TEST_F(CliTest, ReadersNeverSeeHalfAWriteAndADryRunTellsOfAPendingRollback) {
  MakeSparseFile(gob_, kMinArchiveSize);
  WriteAll(catalogue_, "Entry,25665537\r\n");
  const std::string patch = dir_.File("p.cfg");
  WriteAll(patch, std::string(220349, 'p'));
  // The answer on the untouched archive, kept for comparison with the dry run after the killed
  // import.
  const std::string would = RunOn({"import", "--dry-run", patch}).out;
  {
    WriteOptions holder;
    holder.command = "import 'p.cfg'";
    holder.journal_folder = dir_.File("journals");
    // The writer holds the archive until Close below, with nothing written through it. The command
    // given in its options is what the refused calls quote.
    ArchiveWriter writer(gob_, holder);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"show", "Entry"},
                                                 {"export", dir_.File("out.cfg")},
                                                 {"diff", patch},
                                                 {"import", "--dry-run", patch}}) {
      SCOPED_TRACE(args[0]);
      std::istringstream in;
      std::ostringstream out, err;
      CliEnvironment env{settings_, dir_.path()};
      env.journal_folder = dir_.File("journals");
      // No waiting for the holder, so the refusal comes at once. Run leaves the default wait in
      // place, which is why RunCli is called here.
      env.lock_wait_ms = 0;
      std::vector<std::string> call = {"--gob", gob_};
      call.insert(call.end(), args.begin(), args.end());
      EXPECT_NE(RunCli(call, in, out, err, env), kExitSuccess);
      EXPECT_NE(err.str().find("is being changed by another operation (fenwold-cfg import "
                               "'p.cfg', process"),
                std::string::npos)
          << err.str();
      // A reader that began to print before it was refused would have delivered a part of its
      // output, and this would catch it.
      EXPECT_EQ(out.str(), "");
    }
    writer.Close();
  }
  // An import killed half-way.
  const std::string before = Digest(gob_);
  // A type of its own that does not derive from std::exception, so handlers for that class do not
  // stop it on its way out of RunCli.
  struct Killed {};
  int writes = 0;
  // Counts the writes to the archive alone, as writes to the journal go to other paths, and throws
  // at the 50th. Returning false lets the other operations go ahead.
  SetFaultHook([&](FileOp op, const std::string& path) -> bool {
    if (op == FileOp::Write && path == gob_ && ++writes == 50) throw Killed{};
    return false;
  });
  EXPECT_THROW(RunOn({"import", patch}), Killed);
  // Has to be cleared before the next call: the lambda refers to local variables of this test and
  // would go on counting.
  SetFaultHook(nullptr);
  const std::string torn = Digest(gob_);
  // Unless the archive is half changed, the rest of the test would prove nothing, so it stops here
  // in that case.
  ASSERT_NE(torn, before);
  const Outcome dry = RunOn({"import", "--dry-run", patch});
  EXPECT_EQ(dry.status, kExitSuccess) << dry.err;
  EXPECT_NE(dry.err.find("was interrupted before it finished; the next write rolls it back first"),
            std::string::npos)
      << dry.err;
  EXPECT_EQ(dry.out, would);      // what the import will do, after its rollback
  EXPECT_EQ(Digest(gob_), torn);  // a dry run never writes
}

TEST_F(CliTest, PatchCommandsReportEachOutcomeWithItsExitStatus) {
  MakeSparseFile(gob_, kMinArchiveSize);
  const std::string short_gob = dir_.File("short.gob");
  MakeSparseFile(short_gob, 1 << 20);
  const std::string patch = dir_.File("out.cfg");
  const std::string wrong = dir_.File("wrong.cfg");
  WriteAll(wrong, std::string(1000, 'p'));
  const std::string missing = dir_.File("none.cfg");
  const std::string other = dir_.File("other.cfg");
  WriteAll(other, std::string(220349, 'o'));
  // The rows build on one another: the first export makes the patch, the first import changes the
  // archive, and the same import again finds nothing to do. The later rows fail for one reason
  // each: the target is the archive, the archive is too short, the patch has the wrong size or is
  // not there.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;  // a part of the one line on standard error
  } cases[] = {
      {{"--gob", gob_, "export", patch}, kExitSuccess, kExportedText + patch + "\n", ""},
      {{"--gob", gob_, "import", other}, kExitSuccess, kImportedText + other + "\n", ""},
      {{"--gob", gob_, "import", other},
       kExitSuccess,
       "The archive already holds this patch; nothing written\n",
       ""},
      {{"--gob", gob_, "export", gob_}, kExitFailure, "", "'" + gob_ + "' is the archive itself"},
      {{"--gob", short_gob, "export", patch}, kExitFailure, "", "too short"},
      {{"--gob", short_gob, "import", patch}, kExitFailure, "", "too short"},
      {{"--gob", gob_, "import", wrong},
       kExitFailure,
       "",
       kWrongFileSizeText + (": '" + wrong + "'")},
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
  // The export from the short archive named this same file and failed, so the size also shows that
  // the earlier patch was not cut short by it.
  EXPECT_EQ(SizeOf(patch), kPatchSize);
}

// A device as a patch is refused at once (a FIFO, which no reading must wait for, is in the
// process tests), in each command's words.
TEST_F(CliTest, APatchThatIsNoRegularFileIsRefusedAtOnce) {
  // /dev/zero can be read without end, so a command that simply read a patch to its end would hang
  // here.
  const std::string device = kPathSeparator == '\\' ? "NUL" : "/dev/zero";
  MakeSparseFile(gob_, kMinArchiveSize);
  // An empty catalogue is enough: diff then has one to open, and the device remains the cause of
  // the refusal.
  WriteAll(catalogue_, "");
  const std::string patch = dir_.File("real.cfg");
  ASSERT_EQ(Run({"--gob", gob_, "export", patch}).status, kExitSuccess);
  const std::string before = Digest(gob_);
  // diff answers trouble with 2, and its message lacks the words about nothing having been
  // imported, which belong to import.
  const struct {
    std::vector<std::string> args;
    int status;
    bool imports;
  } cases[] = {
      {{"import", device}, kExitFailure, true},
      {{"import", "--dry-run", device}, kExitFailure, true},
      {{"diff", device}, 2, false},
      {{"diff", patch, device}, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Outcome r = RunOn(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "fenwold-cfg: '" + device +
                         "' is not a regular file but a device; a patch is read only from a "
                         "regular file" +
                         (c.imports ? kNothingImported : "") + "\n");
  }
  EXPECT_EQ(Digest(gob_), before);
}

// ---------------------------------------------------------------------------------------------
// The demo

class DemoTest : public CliTest {
 protected:
  // The folder's own archive and catalogue are named in front of args. A --gob inside args comes
  // later on the line and takes precedence, which the dry-run test relies on.
  Outcome RunDemo(std::vector<std::string> args, const std::string& folder,
                  const std::string& input = "") {
    args.insert(args.begin(), {"--gob", JoinPath(folder, "fenwold_pc.gob"), "--catalogue",
                               JoinPath(folder, "List.txt")});
    return Run(args, input);
  }
  // A path, not yet a folder: make-demo has to create it.
  std::string demo_ = dir_.File("demo");
};

TEST_F(DemoTest, EntriesAreListedAndShown) {
  const Outcome made = Run({"make-demo", demo_});
  ASSERT_EQ(made.status, kExitSuccess) << made.err;
  EXPECT_EQ(made.out, "Wrote " + JoinPath(demo_, "fenwold_pc.gob") + " and " +
                          JoinPath(demo_, "List.txt") + "\n");

  std::string names;
  // The expected list comes from the demo's own table of entries, so the catalogue is checked for
  // names and order alike.
  for (const DemoEntry& entry : DemoEntries()) names += std::string(entry.name) + "\n";
  EXPECT_EQ(RunDemo({"list"}, demo_).out, names);
  EXPECT_NE(names.find("Controls, Player 1\n"), std::string::npos);

  for (const DemoEntry& entry : DemoEntries()) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(RunDemo({"show", std::string(entry.name)}, demo_).out, entry.text);
    const std::string raw = RunDemo({"show", "--raw", std::string(entry.name)}, demo_).out;
    // Guards the substr below: for a text shorter than two bytes the subtraction would wrap round
    // and substr would throw.
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");
    // A CR counts as lone unless an LF follows it, an LF unless a CR stands before it. In x CR CR
    // LF y the first CR is lone and the second belongs to the pair.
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
  // The length of the file is large, so the space taken on disk is what shows the holes; it must
  // stay below 1 MiB. A negative count is rejected first, as it would pass the upper bound.
  const std::int64_t allocated = AllocatedBytes(gob);
  ASSERT_GE(allocated, 0);
  EXPECT_LT(allocated, 1 << 20);
}

TEST_F(DemoTest, OutputIsTheSameOnEveryRun) {
  ASSERT_EQ(Run({"make-demo", demo_}).status, kExitSuccess);
  // A second folder with another name: neither the path nor the moment of the run may find its way
  // into the files.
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
  // An archive of the demo's size with nothing in it. After the import, an entry that the patch
  // did not carry reads as empty, and one carried in part would give a text that is neither empty
  // nor the original.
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
  // Both kinds must occur, or the loop would also pass with a patch that carries everything or
  // nothing.
  EXPECT_TRUE(some_carried);
  EXPECT_TRUE(some_left);
}

TEST_F(DemoTest, ReplacesAnEarlierDemoButNoOtherFileUnlessForced) {
  ASSERT_EQ(Run({"make-demo", demo_}).status, kExitSuccess);
  const std::string fresh = Digest(JoinPath(demo_, "fenwold_pc.gob"));
  ASSERT_EQ(RunDemo({"write", "--resize", "About"}, demo_, "edited").status, kExitSuccess);
  // Makes sure that the edit took effect; otherwise the equal digest after the next make-demo
  // would say nothing.
  ASSERT_NE(Digest(JoinPath(demo_, "fenwold_pc.gob")), fresh);
  EXPECT_EQ(Run({"make-demo", demo_}).status, kExitSuccess);
  EXPECT_EQ(Digest(JoinPath(demo_, "fenwold_pc.gob")), fresh);

  const std::string game = dir_.File("game");
  // Either file alone is enough for a refusal. The folder is emptied in each round, so the files
  // forced in by the first round cannot influence the second.
  for (const char* present : {"fenwold_pc.gob", "List.txt"}) {
    SCOPED_TRACE(present);
    std::filesystem::remove_all(game);
    std::filesystem::create_directory(game);
    WriteAll(game + "/" + present, "real game data");
    const Outcome refused = Run({"make-demo", game});
    EXPECT_EQ(refused.status, kExitFailure);
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    // The refusal has to come before anything is written: the other file of the pair must not have
    // appeared.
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
  // -1 means that no block holds the byte. The loop goes on after a hit, since blocks can overlap
  // and a later one overrides an earlier one.
  std::int64_t found = -1;
  for (const PatchBlock& block : PatchBlocks()) {
    // Block positions count from 1. With made-up numbers, a block at position 101 with patch
    // offset 50 and length 10 covers archive offsets 100 to 109, and archive offset 105 gives 50 +
    // 5 = 55.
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
  // A misspelled name ends the test here, with the name in the message, instead of letting it go
  // on with a wrong entry.
  throw std::logic_error("no demo entry " + std::string(name));
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A line break at the end adds no empty line: "a\nb\n" gives two lines, and an empty text gives
  // none.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class PatchDiffTest : public DemoTest {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on the demo
  // and on base_, the patch of the untouched demo.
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
      // at() throws for a missing name; both readings come from ShowAll and therefore have the
      // same names.
      if (after.at(name) != text) names.insert(name);
    }
    return names;
  }

  // Hides the member of the same name in CliTest. RunOn belongs to that class and would still use
  // the other path, so the tests here go through Demo or name the archive themselves.
  const std::string gob_ = demo_ + "/fenwold_pc.gob";
  const std::string base_ = dir_.File("base.cfg");
  const std::string patch_ = dir_.File("edited.cfg");
};

TEST_F(PatchDiffTest, NamesExactlyTheEntriesThatTheImportThenChanges) {
  const DemoEntry& player2 = DemoEntryNamed("Controls, Player 2");
  // The offset just behind the text, where its terminator stands. The row that overwrites from
  // here makes the entry run on into what follows, from 134 to 209 characters.
  const std::int64_t player2_end = player2.offset + static_cast<std::int64_t>(player2.text.size());
  // Edits are given as patch offsets. For Graphics, the 12 skips the heading [Graphics] and its
  // line end, so the edit hits the R of Resolution. Two rows touch the same archive byte, which
  // the patch holds twice, at 2048 and 2049; the later block wins, so an edit of the earlier copy
  // changes nothing. Bytes that belong to no entry still give status 1, but no name.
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
       {std::string("134 -> 209 characters, ") + kRunsOutText, "\n+xxxx"}},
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
    // The import at the end of a round changes the demo, so it is made again before the next one.
    ASSERT_EQ(Run({"make-demo", demo_}).status, kExitSuccess);
    std::string patch = ReadAll(base_);
    // Bytes are replaced by as many others, so the patch keeps the one size that the commands
    // accept.
    for (const auto& [offset, bytes] : c.edits) patch.replace(offset, bytes.size(), bytes);
    WriteAll(patch_, patch);
    const std::string archive = Digest(gob_);

    const Outcome full = Demo({"diff", patch_});
    EXPECT_EQ(full.status, c.status) << full.err;
    EXPECT_EQ(full.err, "");
    // Output and status must agree: the report is empty exactly when the status is 0.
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
    // --stat gives its one line also where nothing would change, unlike the other two forms.
    EXPECT_EQ(LinesOf(stat.out).size(), 1u) << stat.out;
    // Between the demo's own patch and the edited one: the same entries.
    const Outcome between = Demo({"diff", "--names-only", base_, patch_});
    EXPECT_EQ(between.status, c.status);
    EXPECT_EQ(LinesOf(between.out), c.names);
    // Four diffs have run by now, and none may have touched the archive.
    EXPECT_EQ(Digest(gob_), archive);

    // What the import then does.
    const auto before = ShowAll();
    ASSERT_EQ(Demo({"import", patch_}).status, kExitSuccess);
    // Ties the forecast to the deed: the entries whose text a real import changes must be the very
    // ones that diff named, no more and no fewer.
    EXPECT_EQ(Changed(before, ShowAll()), std::set<std::string>(c.names.begin(), c.names.end()));
    if (c.status == 0) {
      EXPECT_EQ(Digest(gob_), archive);
    }
    // Once imported, the patch has nothing left to change. That holds for the row with the earlier
    // copy too, although its edited byte does not show in the archive.
    EXPECT_EQ(Demo({"diff", patch_}).status, 0);
  }
}

// The README's example: an entry edited after the export is what the old patch would put back,
// and an entry the patch does not carry is not.
TEST_F(PatchDiffTest, AnOldPatchWouldUndoEditsInsideTheRegionsOnly) {
  std::string sound(DemoEntryNamed("Sound").text);
  // "MasterVolume=" is 13 characters long, so the two digits after it are replaced. The length
  // stays the same and the write needs no --resize.
  sound.replace(sound.find("MasterVolume=80") + 13, 2, "99");
  ASSERT_EQ(Demo({"write", "Sound"}, sound).status, kExitSuccess);
  ASSERT_EQ(Demo({"write", "--resize", "About"}, "edited").status, kExitSuccess);
  const Outcome r = Demo({"diff", base_});
  EXPECT_EQ(r.status, 1);
  // Minus is what the archive holds now, plus what the patch would put there.
  EXPECT_NE(r.out.find("-MasterVolume=99\n+MasterVolume=80\n"), std::string::npos) << r.out;
  EXPECT_EQ(LinesOf(Demo({"diff", "--names-only", base_}).out), std::vector<std::string>{"Sound"});
  EXPECT_EQ(Demo({"diff", "--stat", base_}).out, "1 entry would change\n");
}

TEST_F(PatchDiffTest, TroubleExitsWithTwoAndNamesTheCause) {
  // One byte too few and one too many: the size has to match exactly.
  WriteAll(dir_.File("short.cfg"), std::string(kPatchSize - 1, 'p'));
  WriteAll(dir_.File("long.cfg"), std::string(kPatchSize + 1, 'p'));
  const std::string short_gob = dir_.File("short.gob");
  MakeSparseFile(short_gob, 0x187A000 + 100);
  // With the equals sign each option is a single argument, so a row can leave one out. The rows
  // that compare two patches name no archive, and their complaint has to be about a patch.
  const std::string gob = "--gob=" + gob_, list = "--catalogue=" + demo_ + "/List.txt";
  const struct {
    std::vector<std::string> args;
    const char* cause;
  } cases[] = {
      {{gob, list, "diff", dir_.File("short.cfg")}, kWrongFileSizeText},
      {{gob, list, "diff", dir_.File("long.cfg")}, kWrongFileSizeText},
      {{list, "diff", base_, dir_.File("short.cfg")}, kWrongFileSizeText},
      {{list, "diff", "--stat", dir_.File("long.cfg"), base_}, kWrongFileSizeText},
      {{gob, list, "diff", dir_.File("none.cfg")}, "none.cfg"},
      {{list, "diff", base_, dir_.path()}, dir_.path().c_str()},
      {{gob, "--catalogue", dir_.File("none.txt"), "diff", base_}, kNoCatalogueText},
      {{"--gob", dir_.File("none.gob"), list, "diff", base_}, "Unable to locate fenwold_pc.gob"},
      {{"--gob", short_gob, list, "diff", "--names-only", base_}, "too short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Outcome r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Nothing was imported"), std::string::npos) << r.err;  // import's words
  }
}

TEST_F(PatchDiffTest, DryRunChecksAndReadsAsTheImportDoesAndWritesNothing) {
  std::string patch = ReadAll(base_);
  patch[PatchOffsetOf(DemoEntryNamed("Game Options").offset + 1)] = 'g';
  WriteAll(patch_, patch);
  const std::string archive = Digest(gob_);
  {
    // Where system calls cannot be watched the optional stays empty, and the rest of the test
    // still runs.
    std::optional<test::SystemCallSeam> seam;
    if (test::SystemCallSeam::Supported()) seam.emplace();
    const Outcome r = Demo({"import", "--dry-run", patch_});
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    EXPECT_EQ(r.out, "1 entry would change\n");
    // Counted before the diff call below, which reads the archive as well and would add to the
    // opens.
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
    // The dry run and diff --stat give the same summary for the same patch, so a change to one of
    // them must reach the other.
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
      {gob_, dir_.File("short.cfg"), kWrongFileSizeText},
      {short_gob, patch_, "too short"},
      {dir_.File("none.gob"), patch_, kGobNotFoundText},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.cause);
    // The --gob given here overrides the one that RunDemo puts first. Dry run and import must fail
    // with the same message, so that the dry run foretells a refusal as well as a success.
    const Outcome dry = RunDemo({"--gob", c.gob, "import", "--dry-run", c.patch}, demo_);
    const Outcome real = RunDemo({"--gob", c.gob, "import", c.patch}, demo_);
    EXPECT_EQ(dry.status, kExitFailure);
    EXPECT_EQ(dry.err, real.err);
    EXPECT_NE(dry.err.find(c.cause), std::string::npos) << dry.err;
  }
  EXPECT_EQ(Digest(gob_), archive);
}

// ---------------------------------------------------------------------------------------------
// The history

TEST_F(EntryTest, HistoryIsAlignedUnderAHeaderAndTabSeparatedForPrograms) {
  AddEntry("Sound", 101, "Volume=80\r\n");
  // A raw tab would split a column of the tab-separated form, and a raw ESC would reach the
  // terminal; the name must appear escaped in both forms.
  const std::string odd = "Tab\tand\x1b[1mbold";
  AddEntry("\"" + odd + "\"", 201, "abc");
  // Without records the readable form says so in a sentence, while --tsv still prints its header,
  // so a program that reads it finds the same first line as at other times.
  EXPECT_EQ(RunOn({"history"}).out, "No writes are recorded for " + gob_ + "\n");
  const std::string header = "id\ttime\tcommand\tentry\tranges\tbytes\tstate\twhere\n";
  EXPECT_EQ(RunOn({"history", "--tsv"}).out, header);

  ASSERT_EQ(RunOn({"write", "Sound"}, "Volume=99\r\n").status, kExitSuccess);
  ASSERT_EQ(RunOn({"write", "--resize", odd}, "a").status, kExitSuccess);
  const Outcome human = RunOn({"history"});
  ASSERT_EQ(human.status, kExitSuccess) << human.err;
  const std::vector<std::string> lines = LinesOf(human.out);
  ASSERT_EQ(lines.size(), 3u) << human.out;
  EXPECT_EQ(lines[0].rfind("ID  TIME", 0), 0u) << lines[0];
  // Each column starts where its heading does; the numbers end where theirs ends.
  const std::size_t entry = lines[0].find("ENTRY"), state = lines[0].find("STATE");
  const std::size_t bytes_end = lines[0].find("BYTES") + 5, where = lines[0].find("WHERE");
  const std::string shown = "'Tab\\x09and\\x1b[1mbold'";
  EXPECT_EQ(lines[1].substr(entry, 8), "'Sound' ");
  // The longest name sets the width of the column: two spaces follow it, and the shorter 'Sound'
  // is padded.
  EXPECT_EQ(lines[2].substr(entry, shown.size() + 2), shown + "  ");
  EXPECT_EQ(lines[1].substr(bytes_end - 3, 3), " 11");
  // The text a is one byte and the zero that ends it another, so two bytes are recorded. They lie
  // at offset 200, position 201 less one, which the last column shows as 0xC8+2.
  EXPECT_EQ(lines[2].substr(bytes_end - 3, 3), "  2");
  EXPECT_EQ(lines[1].substr(state, 4), "done");
  EXPECT_EQ(lines[2].substr(where), "0xC8+2");
  EXPECT_EQ(human.out.find_first_of("\t\x1b"), std::string::npos);

  const Outcome tsv = RunOn({"history", "--tsv"});
  ASSERT_EQ(tsv.status, kExitSuccess) << tsv.err;
  ASSERT_EQ(tsv.out.rfind(header, 0), 0u) << tsv.out;
  const std::vector<std::string> rows = LinesOf(tsv.out.substr(header.size()));
  ASSERT_EQ(rows.size(), 2u) << tsv.out;
  std::vector<std::string> fields;
  std::istringstream row(rows[1]);
  // Splits at tabs. The name holds a tab itself, which unescaped would give nine fields instead of
  // eight.
  for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
  ASSERT_EQ(fields.size(), 8u) << rows[1];
  EXPECT_EQ(fields[0], "2");
  EXPECT_EQ(fields[1].size(), 20u) << fields[1];  // 2026-12-22T07:01:02Z
  // Checks the fixed letters of the time, T at index 10 and Z at index 19, since the digits depend
  // on the clock.
  EXPECT_EQ(fields[1].substr(10, 1) + fields[1].substr(19), "TZ") << fields[1];
  EXPECT_EQ(fields[2], "write");
  EXPECT_EQ(fields[3], "Tab\\x09and\\x1b[1mbold");
  EXPECT_EQ(std::vector<std::string>(fields.begin() + 4, fields.end()),
            (std::vector<std::string>{"1", "2", "done", "0xC8+2"}));
}

// ---------------------------------------------------------------------------------------------
// The stored archive choice

TEST_F(EntryTest, SetGobStoresTheTrimmedPathThatLaterCallsUse) {
  AddEntry("Sound", 101, "Volume=80\r\n");
  // A value whose key differs from the tool's in its first part, to show that storing the path
  // leaves it alone.
  settings_.values["other/CfgEditor/GOB"] = "untouched";
  const Outcome r = Run({"set-gob", "  " + gob_ + "  "});
  EXPECT_EQ(r.status, kExitSuccess) << r.err;
  EXPECT_EQ(settings_.Gob(), gob_);
  EXPECT_EQ(settings_.values["other/CfgEditor/GOB"], "untouched");
  // No --gob: the path comes from the settings, where it was stored without the spaces around it.
  EXPECT_EQ(Run({"show", "Sound"}).out, "Volume=80\r\n");

  // --gob still wins over the stored value.
  const std::string other = dir_.File("other.gob");
  MakeSparseFile(other, kArchiveSize);
  // Another text at the same offset, so the output tells which archive was read.
  PutBytes(other, 100, "Volume=11\r\n");
  EXPECT_EQ(Run({"--gob", other, "show", "Sound"}).out, "Volume=11\r\n");
}

TEST_F(EntryTest, SetGobKeepsTheOldValueWhenItCannotStoreTheNewOne) {
  settings_.values["Fenwold/CfgEditor/GOB"] = "old";
  // A missing file, a blank path and a folder: none of them is an archive, and the old value has
  // to survive all three.
  const std::vector<std::string> refused = {dir_.File("missing.gob"), "   ", dir_.path()};
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    const Outcome r = Run({"set-gob", path});
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_EQ(r.err.rfind(kGobMissing, 0), 0u) << r.err;
    EXPECT_EQ(settings_.Gob(), "old");
  }
  // From here on the path is good and it is the store that refuses, which must leave the old value
  // too.
  settings_.read_only = true;
  const Outcome r = Run({"set-gob", gob_});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.err, "fenwold-cfg: Unable to write the setting (read-only store)\n");
  EXPECT_EQ(settings_.Gob(), "old");
}

// ---------------------------------------------------------------------------------------------
// Calls and help

TEST_F(CliTest, WrongCallsExitWithAOneLineHint) {
  // The hint at the end depends on where the mistake is: before a command is known it points to
  // the general help, afterwards to the help of that command. So --raw in front of show gets the
  // general hint, and the same word after list gets the one for list.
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
    // The whole of standard error is compared, so a second line or a usage text printed along with
    // the message would fail.
    EXPECT_EQ(r.err, std::string("fenwold-cfg: ") + c.message + "\n");
  }
}

TEST_F(CliTest, NumbersOutOfRangeAreWrongCallsThatNameTheArgument) {
  MakeSparseFile(gob_, 4096);
  const std::string id =
      "undo: ID (a write's id from 'fenwold-cfg history') must be a whole "
      "number from 1 to 18446744073709551615, not '";
  const std::string count =
      "set-history: COUNT (how many writes to keep) must be a whole number "
      "from 1 to 2147483647, not '";
  const std::string bytes =
      "set-history: BYTES (how many bytes of them to keep) must be a whole "
      "number from 1 to 9223372036854775807, not '";
  // Several values sit just past a limit: 2^64 for the id, 2^31 for the count, 2^63 for the bytes.
  // 4294967296 is 2^32, which would turn into 0 if cut to 32 bits. A plus sign or a space in front
  // is refused as well, though the C conversion functions would take it.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"undo", "99999999999999999999"}, id + "99999999999999999999'"},
      {{"undo", "18446744073709551616"}, id + "18446744073709551616'"},
      {{"undo", "0"}, id + "0'"},
      {{"undo", "1x"}, id + "1x'"},
      {{"undo", "+1"}, id + "+1'"},
      {{"undo", " 1"}, id + " 1'"},
      {{"set-history", "4294967296", "999999999"}, count + "4294967296'"},
      {{"set-history", "2147483648", "1"}, count + "2147483648'"},
      {{"set-history", "", "1"}, count + "'"},
      {{"set-history", "10", "9223372036854775808"}, bytes + "9223372036854775808'"},
      {{"set-history", "10", "0"}, bytes + "0'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Outcome r = RunOn(c.args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.err,
              "fenwold-cfg: " + c.message + " (try 'fenwold-cfg " + c.args[0] + " --help')\n");
    // Nothing may be stored by a refused call, not even half of it: in two rows the count is good
    // and the bytes are not.
    EXPECT_TRUE(settings_.values.empty());
  }
  // The largest values are taken, and stored as numbers.
  ASSERT_EQ(Run({"set-history", "2147483647", "009223372036854775807"}).status, kExitSuccess);
  EXPECT_EQ(settings_.values["Fenwold/CfgEditor/HistoryCount"], "2147483647");
  // The two leading zeros of the argument are gone: the number is stored, not the text as typed.
  EXPECT_EQ(settings_.values["Fenwold/CfgEditor/HistoryBytes"], "9223372036854775807");
  // The way back from the stored text: the largest count that is accepted must still fit into
  // max_records.
  EXPECT_EQ(HistoryLimitsFromSettings("2147483647", "9223372036854775807").max_records, 2147483647);
  // A stored value out of range (a settings file edited by hand) leaves the default.
  const JournalLimits defaults;
  EXPECT_EQ(HistoryLimitsFromSettings("4294967296", "x").max_records, defaults.max_records);
  EXPECT_EQ(HistoryLimitsFromSettings("4294967296", "x").max_bytes, defaults.max_bytes);
}

// Paths made of a folder and a file name have one kind of separator, the platform's, also when
// the folder was given with the other one (as Windows allows).
TEST_F(CliTest, JoinedPathsUseThePlatformsSeparatorThroughout) {
  const std::string game = dir_.File("game");
  std::filesystem::create_directory(PathFromUtf8(game));
  // Folder and file are joined with a forward slash here, as a user on Windows may do, so the tool
  // has to bring the path into the platform's form itself.
  MakeSparseFile(game + "/fenwold_pc.gob", 4096);
  const Outcome missing = Run({"--gob", game + "/fenwold_pc.gob", "list"});
  EXPECT_EQ(missing.status, kExitFailure);
  // The message names the program's folder and, below, the archive's. The first comes from the
  // environment and the second from the --gob argument, and both must be joined in the same way.
  EXPECT_NE(missing.err.find("'" + JoinPath(dir_.path(), "List.txt") + "'"), std::string::npos)
      << missing.err;
  EXPECT_NE(missing.err.find("'" + JoinPath(game, "List.txt") + "'"), std::string::npos)
      << missing.err;
  const Outcome made = Run({"make-demo", game + "/demo"});
  EXPECT_EQ(made.out, "Wrote " + JoinPath(game, "demo") + kPathSeparator + "fenwold_pc.gob and " +
                          JoinPath(game, "demo") + kPathSeparator + "List.txt\n");
  // Elsewhere the separator is the slash itself, so the absence of slashes can be asked for on
  // Windows alone.
  if (kPathSeparator == '\\') {
    EXPECT_EQ(missing.err.find('/'), std::string::npos) << missing.err;
    EXPECT_EQ(made.out.find('/'), std::string::npos) << made.out;
  }
}

TEST_F(CliTest, DashDashEndsTheOptions) {
  MakeSparseFile(gob_, 4096);
  PutBytes(gob_, 0, "dashed");
  // An entry whose name looks like an option: without the double dash the word would be taken as
  // the switch, and the name would be missing.
  WriteAll(catalogue_, "--raw,1\r\n");
  EXPECT_EQ(Run({"--gob", gob_, "show", "--", "--raw"}).out, "dashed");
}

// The help quotes the program's messages as the program says them.
TEST_F(CliTest, HelpQuotesTheMessagesInTheProgramsOwnWords) {
  // The quotes are built from the constants that hold the messages, so a reworded message needs no
  // change here, but a help text that keeps the old words fails.
  const struct {
    const char* command;
    std::string quote;
  } cases[] = {
      {"", Quoted(kWrongFileSizeText)},
      {"list", Quoted(kNoCatalogueText)},
      {"show", Quoted(kGobNotFoundText)},
      {"write", Quoted(kSavedText)},
      {"export", Quoted(kExportedText + std::string("PATCH"))},
      {"import", Quoted(kImportedText + std::string("PATCH"))},
      {"diff", Quoted(kNothingWouldChange)},
      {"diff", Quoted(kAtLeastText)},
      {"history", Quoted(kPatchEntry)},
      {"undo", Quoted(kUndidText + std::string("ID"))},
      {"set-gob", Quoted(kGobButtonCaption)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // An empty command stands for the general help; the first character of the string decides,
    // which for an empty one is the terminator.
    const Outcome r = *c.command ? Run({"help", c.command}) : Run({"help"});
    EXPECT_NE(r.out.find(c.quote), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("{{"), std::string::npos) << r.out;
  }
}

TEST_F(CliTest, HelpDescribesEachCommandItsOptionsAndExitStatuses) {
  // Help is asked for in several ways: as an option, long or short, before or after the command,
  // and as a command of its own. The row with make-demo gives no DIR, so help has to come before
  // the check for missing arguments.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> mentions;
  } cases[] = {
      {{"--help"},
       {"list", "show [--raw] NAME", "write [--raw] [--resize] [--crlf] NAME [FILE]",
        "export PATCH", "import [--dry-run] PATCH", "diff [--names-only | --stat] PATCH [PATCH2]",
        "set-gob PATH", "make-demo [--force] DIR", "--gob PATH", "--catalogue PATH", "Exit status",
        "2  wrong call", "undo [ID]", "history [--tsv]", "undo journal", "lock",
        "confirmation could not be printed"}},
      {{"history", "--help"}, {"rolled back", "set-history", "--tsv", "header"}},
      {{"undo", "--help"}, {"exactly what that write left", "names the first range"}},
      {{"-h"}, {"Usage: fenwold-cfg [--gob PATH] [--catalogue PATH] COMMAND"}},
      {{"help"}, {"Usage: fenwold-cfg [--gob PATH] [--catalogue PATH] COMMAND"}},
      {{"list", "--help"}, {"in the order of the file", kNoCatalogueText}},
      {{"show", "--help"}, {"--raw", "newline is added", "no record named NAME"}},
      {{"write", "-h"}, {"--raw", "--resize", "--crlf", "zero byte", "U+XXXX", "past"}},
      {{"help", "export"}, {"220349", "symbolic or a hard link", ".fenwold-tmp-"}},
      {{"import", "--help"},
       {Quoted(kWrongFileSizeText), kGobNotFoundText, "--dry-run", "reading only"}},
      {{"diff", "--help"},
       {"--names-only", "--stat", "PATCH1 PATCH2", "later block", kRunsOutText,
        Quoted(kWrongFileSizeText), "0 nothing would change; 1 something would; 2 trouble"}},
      {{"--help", "set-gob"}, {"spaces", "absolute"}},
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

// Every figure a help text gives is the program's, and each platform's help names its own places.
TEST_F(CliTest, HelpTextsAgreeWithTheProgramAndSpeakThePlatformsLanguage) {
  // A default-constructed value carries the program's own limits, so the expected figures follow
  // when a default changes.
  const JournalLimits limits;
  const bool windows = kPathSeparator == '\\';
  const auto help = [this](const std::string& command) {
    return command.empty() ? Run({"--help"}).out : Run({"help", command}).out;
  };
  // Figures are converted into the units that the texts use: milliseconds to seconds by 1000, and
  // bytes to MiB by a shift of 20 bits. The history limit appears as a span, from half the largest
  // number of records to the whole.
  const struct {
    std::string command;
    std::vector<std::string> says;
  } cases[] = {
      {"",
       {"waits up to " + std::to_string(CliEnvironment{settings_, ""}.lock_wait_ms / 1000) +
        " seconds"}},
      {"export", {std::to_string(kPatchSize) + " bytes", std::to_string(kMinArchiveSize)}},
      {"import", {std::to_string(kPatchSize) + " bytes"}},
      {"diff", {std::to_string(kPatchSize) + " bytes"}},
      {"make-demo", {std::to_string(kDemoArchiveSize) + " bytes"}},
      {"history",
       {"the latest " + std::to_string(limits.max_records / 2) + " to " +
            std::to_string(limits.max_records) + " writes",
        "at most " + std::to_string(limits.max_bytes >> 20) + " MiB"}},
      {"set-history",
       {std::to_string(limits.max_records) + " writes and " + std::to_string(limits.max_bytes) +
            " bytes",
        std::to_string(kMaxHistoryCount), std::to_string(kMaxHistoryBytes)}},
      {"undo", {std::to_string(std::numeric_limits<std::uint64_t>::max())}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    for (const std::string& figure : c.says) {
      EXPECT_NE(help(c.command).find(figure), std::string::npos) << figure;
    }
  }
  const std::vector<std::string> linux_words = {"$XDG",    "~/",    "/tmp", "hang-up",
                                                "diff(1)", "xargs", "FIFO", "/dev/"};
  const std::vector<std::string> windows_words = {"%APPDATA%", "%LOCALAPPDATA%", "HKEY_", "C:\\"};
  // The general help and that of each listed command in one string, so a single search covers
  // them.
  std::string all = help("");
  for (const std::string_view command : HelpCommands()) all += help(std::string(command));
  EXPECT_EQ(all.find("{{"), std::string::npos);
  // Picks the words of the other platform: on Windows the Linux list must not occur, elsewhere the
  // Windows list.
  for (const std::string& word : windows ? linux_words : windows_words) {
    EXPECT_EQ(all.find(word), std::string::npos) << word;
  }
  // Pairs of a command and words that its help must contain; an empty command means the general
  // help. Here the list is the running platform's own, so a text that names no place at all would
  // fail as well.
  const std::vector<std::pair<std::string, std::string>> places =
      windows
          ? std::vector<std::pair<
                std::string, std::string>>{{"", "in %APPDATA%\\Fenwold, then beside the archive"},
                                           {"",
                                            "%LOCALAPPDATA%\\Fenwold\\journal, one per archive"},
                                           {"", "Ctrl+C"},
                                           {"set-gob",
                                            "HKEY_CURRENT_USER\\Software\\VB and VBA Program "
                                            "Settings\\Fenwold\\CfgEditor"}}
          : std::vector<std::pair<std::string, std::string>>{
                {"", "in $XDG_CONFIG_HOME/Fenwold (~/.config/Fenwold), then beside"},
                {"", "$XDG_STATE_HOME/Fenwold/journal"},
                {"", "hang-up signals"},
                {"", "diff(1)"},
                {"set-gob", "$XDG_CONFIG_HOME/Fenwold/Fenwold.ini"},
                {"export", "FIFO"}};
  for (const auto& [command, place] : places) {
    EXPECT_NE(help(command).find(place), std::string::npos) << place;
  }
}

}  // namespace
}  // namespace fenwold
