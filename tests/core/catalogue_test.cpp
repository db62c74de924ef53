#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>

#include "catalogue/index.h"
#include "platform/error.h"
#include "platform/file.h"
#include "support/fixtures.h"
#include "text/codepage.h"

namespace fenwold {
namespace {

using Names = std::vector<std::string>;

class Catalogue : public ::testing::Test {
 protected:
  std::string Write(std::string_view bytes) {
    test::WriteAll(path_, bytes);
    return path_;
  }
  test::TempDir dir_;
  std::string path_ = dir_.File("List.txt");
};

TEST_F(Catalogue, ReadsNamesInFileOrderWithTheSequentialInputRules) {
  const struct {
    const char* bytes;
    Names names;
  } cases[] = {
      {"", {}},
      {"Video,100\r\nSound,200\r\n", {"Video", "Sound"}},
      {"Video,100", {"Video"}},             // no final line end
      {"  Video ,  100  \r\n", {"Video"}},  // spaces around fields
      {"\"Controls, Player 1\",300\r\n", {"Controls, Player 1"}},
      {"  \"  padded \" , 5\n", {"  padded "}},              // quotes keep inner spaces
      {"a,1\rb,2\nc,3\r\n", {"a", "b", "c"}},                // every line-end form
      {"a,1\r\n\r\n  \r\nb,2\r\n\r\n", {"a", "b"}},          // blank lines between records
      {"a\r\n1\r\n", {"a"}},                                 // a line end separates fields
      {"x,1\r\nx,2\r\nX,3\r\n,4\r\n", {"x", "x", "X", ""}},  // duplicates, case, empty name
      {"007,1\r\n#TRUE#,2\r\n", {"007", "#TRUE#"}},          // names stay text
      {"caf\xE9,1\r\n", {"caf\xC3\xA9"}},                    // code page to UTF-8
      {"a,abc\r\n", {"a"}},                                  // the list ignores positions
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FillFileList(Write(c.bytes)), c.names) << c.bytes;
  }
}

TEST_F(Catalogue, FindsThePositionOfTheLastMatchingRecord) {
  Write("x,10\r\nX,20\r\n\"a, b\",30\r\nx,40\r\n  y  ,-7\r\nz,+5\r\n");
  const struct {
    const char* name;
    std::optional<std::int32_t> pos;
  } cases[] = {
      {"x", 40},
      {"X", 20},
      {"a, b", 30},
      {"y", -7},
      {"z", 5},
      {"a", std::nullopt},
      {"x ", std::nullopt},
      {"", std::nullopt},
      {"\xE2\x98\x83", std::nullopt},
  };
  CatalogueLookup lookup;  // answers the same, from its first parse on
  for (const auto& c : cases) {
    EXPECT_EQ(FindEntryPos(path_, c.name), c.pos) << c.name;
    EXPECT_EQ(lookup.Find(path_, c.name), c.pos) << c.name;
  }
}

TEST_F(Catalogue, MalformedRecordsNameTheFileAndLine) {
  const struct {
    const char* bytes;
    int number;
    const char* line;
    bool in_list;  // the list reader ignores positions, so only cut-short records fail there
  } cases[] = {
      {"a,1\r\nb,x1\r\n", kErrTypeMismatch, "at line 2", false},
      {"a,1\r\nb,\r\n", kErrTypeMismatch, "at line 2", false},
      {"a,2147483648\r\n", kErrTypeMismatch, "at line 1", false},
      {"a,-2147483649\r\n", kErrTypeMismatch, "at line 1", false},
      {"a,1.5\r\n", kErrTypeMismatch, "at line 1", false},
      {"a,+-1\r\n", kErrTypeMismatch, "at line 1", false},
      {"a,1\r\n\r\nlonely\r\n", kErrInputPastEnd, "at line 3", true},
      {"a,1\r\nlonely", kErrInputPastEnd, "at line 2", true},
      {"a,1\r\n\"open,2\r\n", kErrInputPastEnd, "at line 2", true},
      {"\"q\"x,1\r\n", kErrInvalidCall, "at line 1", true},
  };
  CatalogueLookup lookup;
  for (const auto& c : cases) {
    Write(c.bytes);
    // The lookup with memory reports the record every time, not only when it first parses it;
    // one loaded at start-up, whose list fill passed over a bad position, reports it at its
    // first lookup.
    CatalogueLookup loaded;
    if (!c.in_list) {
      EXPECT_NO_THROW(loaded.Load(path_)) << c.bytes;
    }
    const std::function<void()> finds[] = {
        [&] { FindEntryPos(path_, "a"); }, [&] { lookup.Find(path_, "a"); },
        [&] { lookup.Find(path_, "a"); }, [&] { loaded.Find(path_, "a"); }};
    for (const auto& find : finds) {
      try {
        find();
        ADD_FAILURE() << c.bytes;
      } catch (const Error& e) {
        EXPECT_EQ(e.number(), c.number) << c.bytes;
        EXPECT_NE(e.description().find(c.line), std::string::npos) << e.description();
        EXPECT_NE(e.description().find(path_), std::string::npos) << e.description();
      }
    }
    if (c.in_list) {
      EXPECT_THROW(FillFileList(path_), Error) << c.bytes;
    } else {
      EXPECT_NO_THROW(FillFileList(path_)) << c.bytes;
    }
  }
  EXPECT_EQ(OpenFileCount(), 0);
}

// The start-up reading keeps a bad position for the lookups: whatever the order of a bad position
// and an unreadable record, the start-up and the lookups after it fail with the error, and the
// line, that a scan of the file meets first, and the list fails only on a record it cannot read.
// Large catalogues put the faults among many records and line breaks.
TEST_F(Catalogue, AStartUpReadingFailsWhereAScanFails) {
  std::string many;
  for (int i = 0; i < 70000; ++i) {
    many += (i % 7 == 0 ? "\"quoted,\r\nname" : "n") + std::to_string(i) +
            (i % 7 == 0 ? "\"," : ",") + std::to_string(i + 1) + "\r\n";
  }
  const struct {
    std::string bytes;
    bool list_fails;  // a record cannot be read
  } cases[] = {
      {"a,1\r\nb,x\r\nlonely", true},  // a bad position before an unreadable record
      {"a,1\r\nlonely\r\nb,x\r\n", true},
      {"a\r\n\r\nx\r\nb,2\r\n", false},  // the position two lines below its name
      {"\"q\r\nr\",1\r\n\"s\"t,2\r\n", true},
      {many + "bad,1.5\r\n" + many + "lonely", true},
      {many + "lonely\r\nbad,1.5\r\n", true},
      {many + "last,7\r\n" + many + "bad,99999999999\r\n", false},
      {many + "bad,1.5\r\n" + many + "worse,x\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 40));
    Write(c.bytes);
    std::string scanned;
    try {
      FindEntryPos(path_, "last");
      ADD_FAILURE();
    } catch (const Error& e) {
      scanned = e.description();
    }
    std::string loaded;
    CatalogueLookup lookup;
    try {
      lookup.Load(path_);
      lookup.Find(path_, "last");
      ADD_FAILURE();
    } catch (const Error& e) {
      loaded = e.description();
    }
    EXPECT_EQ(loaded, scanned);
    bool list_failed = false;
    try {
      FillFileList(path_);
    } catch (const Error&) {
      list_failed = true;
    }
    EXPECT_EQ(list_failed, c.list_fails);
  }
}

TEST_F(Catalogue, RepeatedLookupsSeeEveryChangeOfTheFile) {
  CatalogueLookup lookup;
  Write("a,1\r\nb,2\r\n");
  EXPECT_EQ(lookup.Find(path_, "b"), 2);
  EXPECT_EQ(lookup.Find(path_, "b"), 2);
  Write("a,1\r\nb,3\r\n");  // the same length
  EXPECT_EQ(lookup.Find(path_, "b"), 3);
  Write("a,1\r\nb,x\r\n");
  EXPECT_THROW(lookup.Find(path_, "a"), Error);
  Write("a,1\r\nb,3\r\n");  // back to the bytes parsed before the error
  EXPECT_EQ(lookup.Find(path_, "b"), 3);
  Write("a,1\r\n");
  EXPECT_EQ(lookup.Find(path_, "b"), std::nullopt);
  const std::string other = dir_.File("Other.txt");
  test::WriteAll(other, "b,9\r\n");
  EXPECT_EQ(lookup.Find(other, "b"), 9);
  std::filesystem::remove(path_);
  EXPECT_THROW(lookup.Find(path_, "a"), Error);
  EXPECT_EQ(lookup.Find(other, "b"), 9);
  EXPECT_EQ(OpenFileCount(), 0);
}

// A catalogue longer than the blocks in which a lookup compares the file with what it parsed
// before: a change anywhere, by one byte, in length or in content, is seen, and so is a read
// that fails on the way.
TEST_F(Catalogue, RepeatedLookupsOfALongCatalogueSeeAChangeInAnyBlock) {
  std::string bytes;
  for (int i = 0; bytes.size() < 700000; ++i)
    bytes += "Entry" + std::to_string(i) + "," + std::to_string(i + 1) + "\r\n";
  bytes += "Last,5\r\n";
  const std::size_t last_digit = bytes.size() - 3;
  const struct {
    const char* what;
    std::function<void(std::string&)> change;
    std::optional<std::int32_t> last;
  } cases[] = {
      {"the last position's digit", [&](std::string& b) { b[last_digit] = '7'; }, 7},
      {"a byte added at the end", [](std::string& b) { b += "Last,8"; }, 8},
      {"the final line end cut", [](std::string& b) { b.resize(b.size() - 1); }, 5},
      {"a name in the middle block",
       [](std::string& b) { b.replace(b.find("Entry20000,"), 5, "Other"); }, 5},
      {"the first byte", [](std::string& b) { b[0] = 'X'; }, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CatalogueLookup lookup;
    Write(bytes);
    ASSERT_EQ(lookup.Find(path_, "Last"), 5);
    ASSERT_EQ(lookup.Find(path_, "Entry20000"), 20001);
    std::string changed = bytes;
    c.change(changed);
    Write(changed);
    EXPECT_EQ(lookup.Find(path_, "Last"), c.last);
    EXPECT_EQ(lookup.Find(path_, "Entry20000"), FindEntryPos(path_, "Entry20000"));
  }
  CatalogueLookup lookup;
  Write(bytes);
  ASSERT_EQ(lookup.Find(path_, "Last"), 5);
  int reads = 0;
  SetFaultHook([&](FileOp op, const std::string&) { return op == FileOp::Read && ++reads == 3; });
  EXPECT_THROW(lookup.Find(path_, "Last"), Error);
  SetFaultHook(nullptr);
  EXPECT_EQ(lookup.Find(path_, "Last"), 5);
  EXPECT_EQ(OpenFileCount(), 0);
}

// Some editors save UTF-8 with a byte-order mark: such a file is read as UTF-8, the mark skipped,
// by the list fill and by both lookups alike; the mark anywhere else is text like any other.
TEST_F(Catalogue, AByteOrderMarkMakesTheFileUtf8) {
  const std::string mark = "\xEF\xBB\xBF";
  const struct {
    std::string bytes;
    Names names;
  } cases[] = {
      {mark + "About,1\r\ncaf\xC3\xA9,2\r\n\"a, \xE2\x82\xAC\",3\r\n",
       {"About", "caf\xC3\xA9", "a, \xE2\x82\xAC"}},
      {mark + "  \"About\" ,4\r\n", {"About"}},
      {mark, {}},
      {"About,5\r\n" + mark + "x,6\r\n",
       {"About", "\xC3\xAF\xC2\xBB\xC2\xBFx"}},        // not at the start
      {"caf\xC3\xA9,7\r\n", {"caf\xC3\x83\xC2\xA9"}},  // no mark: the code page
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    Write(c.bytes);
    EXPECT_EQ(FillFileList(path_), c.names);
    CatalogueLookup loaded;
    EXPECT_EQ(loaded.Load(path_).size(), c.names.size());
    CatalogueLookup fresh;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      const std::optional<std::int32_t> position = FindEntryPos(path_, c.names[i]);
      EXPECT_TRUE(position) << c.names[i];
      EXPECT_EQ(loaded.Find(path_, c.names[i]), position);
      EXPECT_EQ(fresh.Find(path_, c.names[i]), position);
    }
    EXPECT_EQ(FindEntryPos(path_,
                           "\xEF\xBB\xBF"
                           "About"),
              std::nullopt);
  }
  Write(mark + "a,1\r\nb,x\r\n");  // errors still name the line, counted as before
  try {
    FindEntryPos(path_, "a");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_NE(e.description().find("at line 2"), std::string::npos) << e.description();
  }
}

// A lookup reads the file again only when its stamp changed; a stamp taken too close to a change
// is not trusted until the bytes have been compared. The clock is moved so that the file's own
// times are either long past or within that window.
TEST_F(Catalogue, LookupsTrustAnOldStampAndCompareARecentOne) {
  std::int64_t now = WallClockNs() + 10 * CatalogueLookup::kRacyWindowNs;
  CatalogueLookup lookup([&] { return now; });
  Write("a,1\r\nb,2\r\n");
  lookup.Load(path_);
  int reads = 0;
  SetFaultHook([&](FileOp op, const std::string& path) {
    if (op == FileOp::Read && path == path_) ++reads;
    return false;
  });
  EXPECT_EQ(lookup.Find(path_, "b"), 2);
  EXPECT_EQ(lookup.Find(path_, "b"), 2);
  EXPECT_EQ(reads, 0);  // an old stamp that has not changed: nothing read

  // The same length, the modification time put back: the change time still tells.
  const std::optional<FileStamp> before = StampOf(path_);
  ASSERT_TRUE(before);
  Write("a,1\r\nb,3\r\n");
  test::SetModifiedTime(path_, before->modified_ns);
  EXPECT_EQ(lookup.Find(path_, "b"), 3);
  EXPECT_GT(reads, 0);

  // Replaced by a rename: another file at the same path.
  test::WriteAll(dir_.File("new.txt"), "a,1\r\nb,4\r\n");
  std::filesystem::rename(dir_.File("new.txt"), path_);
  EXPECT_EQ(lookup.Find(path_, "b"), 4);

  // Within the window of its reading, the bytes are compared at every lookup, and once more
  // after the window has passed; from then on the stamp alone answers.
  now = WallClockNs();
  Write("a,1\r\nb,5\r\n");
  EXPECT_EQ(lookup.Find(path_, "b"), 5);
  reads = 0;
  EXPECT_EQ(lookup.Find(path_, "b"), 5);
  EXPECT_GT(reads, 0);
  now += 2 * CatalogueLookup::kRacyWindowNs;
  EXPECT_EQ(lookup.Find(path_, "b"), 5);
  reads = 0;
  EXPECT_EQ(lookup.Find(path_, "b"), 5);
  EXPECT_EQ(reads, 0);

  std::filesystem::remove(path_);
  EXPECT_THROW(lookup.Find(path_, "b"), Error);
  SetFaultHook(nullptr);
  EXPECT_EQ(OpenFileCount(), 0);
}

// A reading's first lookup passes over the records, later ones use the index made after it; both
// answer as a scan does, at every size of the index (one table, cut into regions): duplicates, an
// empty name, a very long one, names that share a slot.
TEST_F(Catalogue, TheFirstLookupAndTheIndexAnswerAsAScanDoes) {
  for (const int records : {5000, 30000, 300000}) {
    SCOPED_TRACE(records);
    const int distinct = records * 2 / 3;
    std::string bytes = std::string(70000, 'L') + ",11\r\n";
    for (int i = 0; i < records; ++i) {
      // Appended piece by piece: GCC 12 for MinGW warns falsely about "n" + std::to_string(...).
      bytes += 'n';
      bytes += std::to_string(i % distinct) + "," + std::to_string(i + 1) + "\r\n";
    }
    bytes += ",9\r\n\"\",10\r\n";  // two empty names: the later one wins
    Write(bytes);
    CatalogueLookup indexed;
    ASSERT_EQ(indexed.Load(path_).size(), static_cast<std::size_t>(records) + 3);
    const struct {
      std::string name;
      std::optional<std::int32_t> position;
    } cases[] = {
        {"n0", distinct + 1},
        {"n5", distinct + 6},
        {"n" + std::to_string(distinct - 1), distinct},
        {"", 10},
        {std::string(70000, 'L'), 11},
        {"n", std::nullopt},
        {"n" + std::to_string(distinct), std::nullopt},
    };
    for (const auto& c : cases) {
      ASSERT_EQ(FindEntryPos(path_, c.name), c.position) << c.name.substr(0, 10);
      CatalogueLookup first;
      first.Load(path_);
      EXPECT_EQ(first.Find(path_, c.name), c.position) << c.name.substr(0, 10);
      EXPECT_EQ(indexed.Find(path_, c.name), c.position) << c.name.substr(0, 10);
    }
  }
}

TEST_F(Catalogue, BlockReadersAgreeWithTheWholeFileWhereverABlockEnds) {
  const std::string pattern =
      "plain,1\r\n\"quoted, with\r\nbreak\",2\r\n  spaced  ,  3  \r\n\r\nname\r\n4\rcr,5\nlf,6\r\n";
  std::string body;
  while (body.size() < 300000) body += pattern;
  for (std::size_t shift = 0; shift < pattern.size() + 2; ++shift) {
    SCOPED_TRACE(shift);
    const std::string bytes = std::string(shift, 'x') + ",7\r\n" + body + "last,8\r\n";
    Write(bytes);
    std::string lines;
    ForEachNameLine(path_, '\n', [&](std::string_view chunk) { lines.append(chunk); });
    std::string expected;
    for (const std::string& name : FillFileList(path_)) expected += name + "\n";
    ASSERT_EQ(lines, expected);
    CatalogueLookup whole;
    for (const char* name : {"last", "cr", "quoted, with\r\nbreak", "name", "spaced"}) {
      ASSERT_EQ(FindEntryPos(path_, name), whole.Find(path_, name)) << name;
    }
    Write(bytes + "bad,x\r\n");
    std::string scanned, read_whole;
    try {
      FindEntryPos(path_, "last");
    } catch (const Error& e) {
      scanned = e.description();
    }
    try {
      CatalogueLookup fresh;
      fresh.Find(path_, "last");
    } catch (const Error& e) {
      read_whole = e.description();
    }
    ASSERT_FALSE(scanned.empty());
    ASSERT_EQ(scanned, read_whole);
  }
}

// What a catalogue gives: its records, the first error of the list's reading and the first error
// of a lookup, which reads every position as it goes.
struct Reading {
  std::vector<std::string> records;  // name, position and line of each
  std::string list_error;
  std::string lookup_error;
};

std::string Describe(const Error& e) { return std::to_string(e.number()) + " " + e.description(); }

// Reads with the full rules record by record or, with `plain_runs`, plain records a run at a
// time (a short run, so that runs end everywhere) and the rest with the full rules.
Reading ReadRecords(std::string_view bytes, bool plain_runs) {
  Reading reading;
  CatalogueReader reader(bytes, "List.txt");
  std::array<CatalogueFields, 3> run;
  try {
    for (;;) {
      std::size_t n = plain_runs ? reader.NextPlain(run.data(), run.size()) : 0;
      if (n == 0) {
        if (reader.AtEnd()) break;
        run[0] = reader.NextFields();
        n = 1;
      }
      for (std::size_t i = 0; i < n; ++i) {
        const CatalogueFields& f = run[i];
        reading.records.push_back(std::string(f.name) + "|" + std::string(f.position) + "|" +
                                  std::to_string(f.line));
        try {
          ParsePosition(f.position, f.line, "List.txt");
        } catch (const Error& e) {
          if (reading.lookup_error.empty()) reading.lookup_error = Describe(e);
        }
      }
    }
  } catch (const Error& e) {
    reading.list_error = Describe(e);
    if (reading.lookup_error.empty()) reading.lookup_error = reading.list_error;
  }
  return reading;
}

TEST_F(Catalogue, PlainRunsReadAsTheFullRulesDo) {
  const char* const cases[] = {
      "\"Controls, Player 1\",300\r\n\"two\r\nlines\",301\r\n\"lone\rcr\",302\r\n",
      "  lead,1\r\ntrail  ,2\r\n\tt,3\r\nin ner,  4  \r\nb,5\t\r\n",
      "a,1\r\n\r\n  \r\n\t\r\nb,2\r\n\n\nc,3\r\n",
      "cr,1\rcr2,2\rlf,3\nlf2,4\ncrlf,5\r\n",
      "a\"b,6\r\n,7\r\nx,\r\n",
      "nine,123456789\r\nten,1234567890\r\nzeros,0000000000012\r\n",
      "big,2147483647\r\n",
      // Each bad position alone, as only the first one is reported.
      "over,2147483648\r\n",
      "neg,-1\r\nplus,+2\r\nlow,-2147483649\r\n",
      "twice,+-3\r\n",
      "bad,1x\r\n",
      "hex,0x10\r\n",
      "sep,1,2\r\n",
      "dot,1.5\r\n",
      "colon,:1\r\n",
      "slash,/1\r\n",
      "high,\xB9\r\n",
      "higher,1\xC0\r\n",
      "ninth,12345678x\r\n",
      "space,12 \r\n",
      "\"q\"x,1\r\n",
      "\"open,2\r\n",
      "lonely\r\n",
      "last,8",
      "\xEF\xBB\xBF"
      "bom,9\r\n",
  };
  // Plain records of varying lengths before and after, so that each case meets a run at every
  // place within 64 bytes, and at the end of the bytes or not.
  const auto plain = [](int from, int count) {
    std::string bytes;
    for (int i = from; i < from + count; ++i) {
      // Appended piece by piece: GCC 12 for MinGW warns falsely about "p" + std::string(...).
      bytes += 'p';
      bytes.append(static_cast<std::size_t>(i % 7), 'q');
      bytes += ',';
      bytes += std::to_string(i * 37 % 1000 + 1);
      bytes += "\r\n";
    }
    return bytes;
  };
  for (const char* c : cases) {
    for (int lead = 0; lead < 14; ++lead) {
      for (const int trail : {0, 12}) {
        const std::string bytes = plain(0, lead) + c + plain(lead, trail);
        SCOPED_TRACE(testing::PrintToString(bytes));
        const Reading full = ReadRecords(bytes, false);
        const Reading runs = ReadRecords(bytes, true);
        ASSERT_EQ(runs.records, full.records);
        ASSERT_EQ(runs.list_error, full.list_error);
        ASSERT_EQ(runs.lookup_error, full.lookup_error);

        // The file's readers: the scan of show and list, and the reading at start-up.
        Write(bytes);
        const bool utf8 = bytes.starts_with(kUtf8Mark);
        const Reading expected = ReadRecords(utf8 ? bytes.substr(3) : bytes, false);
        std::string names, expected_names, error;
        try {
          ForEachNameLine(path_, '\n', [&](std::string_view chunk) { names.append(chunk); });
        } catch (const Error& e) {
          error = Describe(e);
        }
        for (const std::string& record : expected.records) {
          const std::string name = record.substr(0, record.find('|'));
          expected_names += (utf8 ? name : Cp1252ToUtf8(name)) + "\n";
        }
        // Names go out in large chunks: of a catalogue that fails, those of the last one do not.
        if (error.empty()) {
          ASSERT_EQ(names, expected_names);
        } else {
          ASSERT_TRUE(expected_names.starts_with(names)) << names;
        }
        const auto with_path = [&](std::string text) {
          const std::size_t at = text.find("'List.txt'");
          return at == std::string::npos ? text : text.replace(at, 10, "'" + path_ + "'");
        };
        ASSERT_EQ(error, with_path(expected.list_error));
        const std::string last = expected.records.empty() ? "" : expected.records.back();
        const std::string last_name = last.substr(0, last.find('|'));
        error.clear();
        std::optional<std::int32_t> found;
        try {
          found = FindEntryPos(path_, utf8 ? last_name : Cp1252ToUtf8(last_name));
        } catch (const Error& e) {
          error = Describe(e);
        }
        ASSERT_EQ(error, with_path(expected.lookup_error));
        if (error.empty() && !last.empty()) {
          const std::string position = last.substr(last.find('|') + 1);
          ASSERT_EQ(found, std::stoi(position.substr(0, position.find('|'))));
          // Every name, its last record found wherever it lies in a run.
          std::map<std::string, std::int32_t> lasts;
          for (const std::string& record : expected.records) {
            const std::size_t bar = record.find('|');
            const std::string field = record.substr(bar + 1, record.rfind('|') - bar - 1);
            lasts[record.substr(0, bar)] = ParsePosition(field, 0, "List.txt");
          }
          for (const auto& [record_name, position] : lasts) {
            ASSERT_EQ(FindEntryPos(path_, utf8 ? record_name : Cp1252ToUtf8(record_name)), position)
                << record_name;
          }
        }
        CatalogueLookup lookup;
        error.clear();
        try {
          lookup.Load(path_);
          lookup.Find(path_, "p");
        } catch (const Error& e) {
          error = Describe(e);
        }
        ASSERT_EQ(error, with_path(expected.lookup_error));
      }
    }
  }
}

TEST_F(Catalogue, LongPlainRunsGiveTheLastRecordOfEveryNameAsTheFullRulesDo) {
  // Records of many lengths, so that they lie every way across blocks, each name several times,
  // and once in each file a record that a run does not take, at places about a block's length.
  const char* const others[] = {
      "",       "ten,0000000042\r\n", "\"quoted, name\",5\r\n", "\r\n",      "lf,6\n",
      "cr,7\r", " lead,8\r\n",        "trail ,9\r\n",           "empty,\r\n"};
  for (const char* other : others) {
    for (const int at : {0, 1, 37, 63, 64, 65, 200, 511}) {
      std::string bytes;
      for (int i = 0; i < 600; ++i) {
        if (i == at) bytes += other;
        bytes += 'n';
        bytes.append(static_cast<std::size_t>(i % 11), 'x');
        bytes += std::to_string(i % 5);
        bytes += ',';
        std::string position = std::to_string(i + 1);
        position.insert(0, static_cast<std::size_t>(i % 7) % (10 - position.size()), '0');
        bytes += position + "\r\n";
      }
      for (const bool bad_last : {false, true}) {
        SCOPED_TRACE(std::string(other) + " at " + std::to_string(at) + (bad_last ? ", bad" : ""));
        const std::string file = bad_last ? bytes + "bad,1x\r\n" : bytes;
        Write(file);
        const Reading full = ReadRecords(file, false);
        std::map<std::string, std::string> expected;  // name -> position, or the error
        for (const std::string& record : full.records) {
          const std::size_t bar = record.find('|');
          const std::string field = record.substr(bar + 1, record.rfind('|') - bar - 1);
          expected[record.substr(0, bar)] =
              full.lookup_error.empty() ? std::to_string(ParsePosition(field, 0, "List.txt"))
                                        : full.lookup_error;
        }
        if (bad_last) {
          ASSERT_FALSE(full.lookup_error.empty());
        }
        for (const auto& [name, want] : expected) {
          std::string got;
          try {
            got = std::to_string(FindEntryPos(path_, name).value_or(-1));
          } catch (const Error& e) {
            got = Describe(e);
          }
          const std::size_t at_path = got.find(path_);
          if (at_path != std::string::npos) got.replace(at_path, path_.size(), "List.txt");
          ASSERT_EQ(got, want) << name;
        }
      }
    }
  }
}

TEST_F(Catalogue, ARegularFileIsMappedAndAnEmptyOneRead) {
  const std::string bytes = "a,1\r\nb,2\r\n";
  Write(bytes);
  {
    File file(path_, File::Mode::Read);
    const FileContents contents(file);
    file.Close();
    EXPECT_TRUE(contents.mapped());
    EXPECT_EQ(contents.view(), bytes);  // after the file is closed too
  }
  Write("");
  {
    File file(path_, File::Mode::Read);
    const FileContents contents(file);
    EXPECT_FALSE(contents.mapped());
    EXPECT_TRUE(contents.view().empty());
  }
  EXPECT_EQ(FindEntryPos(path_, "a"), std::nullopt);
  // A mapping reads as a read does: a failing device fails it.
  Write(bytes);
  SetFaultHook([](FileOp op, const std::string&) { return op == FileOp::Read; });
  try {
    FindEntryPos(path_, "a");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrDeviceIo);
    EXPECT_NE(e.description().find(path_), std::string::npos) << e.description();
  }
  SetFaultHook(nullptr);
  EXPECT_EQ(OpenFileCount(), 0);
}

TEST_F(Catalogue, BoundaryPositionsAndMissingFile) {
  Write("lo,-2147483648\r\nhi,2147483647\r\n");
  EXPECT_EQ(FindEntryPos(path_, "lo"), INT32_MIN);
  EXPECT_EQ(FindEntryPos(path_, "hi"), INT32_MAX);
  try {
    FillFileList(dir_.File("none.txt"));
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrFileNotFound);
    EXPECT_NE(e.description().find("none.txt"), std::string::npos);
  }
  EXPECT_EQ(OpenFileCount(), 0);
}

TEST_F(Catalogue, LargeCatalogueIsReadWhole) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i)
    bytes += "Entry" + std::to_string(i) + "," + std::to_string(i + 1) + "\r\n";
  Write(bytes);
  EXPECT_EQ(FillFileList(path_).size(), 100000u);
  EXPECT_EQ(FindEntryPos(path_, "Entry99999"), 100000);
}

// What a lookup of one name gives: the last match's position, or the error it raised.
struct Outcome {
  std::optional<std::int32_t> found;
  int error = 0;
  std::string text;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  if (o.error != 0) return out << "error " << o.error << ": " << o.text;
  return out << (o.found ? std::to_string(*o.found) : std::string("none"));
}

// The reading record by record, every position read, as the catalogue rules say.
Outcome ReadRecordByRecord(std::string_view records, const std::optional<std::string>& wanted) {
  Outcome outcome;
  try {
    CatalogueReader reader(records, "List.txt");
    while (!reader.AtEnd()) {
      const CatalogueFields record = reader.NextFields();
      const std::int32_t position = ParsePosition(record.position, record.line, "List.txt");
      if (wanted && record.name == *wanted) outcome.found = position;
    }
  } catch (const Error& e) {
    return Outcome{std::nullopt, e.number(), e.description()};
  }
  return outcome;
}

Outcome ReadInParts(std::string_view records, const std::optional<std::string>& wanted,
                    std::size_t parts, bool threads) {
  try {
    return Outcome{FindLastPositionInParts(records, wanted, "List.txt", parts, threads), 0, ""};
  } catch (const Error& e) {
    return Outcome{std::nullopt, e.number(), e.description()};
  }
}

// Pieces of catalogues with everything that makes a record's start hard to see from anywhere but
// the start: quoted names with commas and line breaks, blank lines, every line end, a record on
// two lines, two records on one, bad positions, an unclosed quote, text after a closing quote, a
// byte-order mark in the middle, a lone quote or comma.
const char* const kAwkwardPieces[] = {
    "a,1\r\n",
    "b,22\n",
    "a,333\r",
    "\"q,\r\nx\",4\r\n",
    "\"a\",5\n",
    "  a , 6 \r\n",
    "\r\n",
    "\n\n",
    "  \t\r\n",
    "a\r\n7\r\n",
    "c,8,d,9\r\n",
    "c,8,d\r\n",
    "x,y\r\n",
    "a,99999999999\r\n",
    "a,-2147483648\n",
    "\"open",
    "\"a\" z,1\r\n",
    "\xEF\xBB\xBF",
    "a,1",
    "\"",
    ",",
    "\r",
    "e,+5\r\n",
    "\"m\nl\r\nn\",10\n",
    "a,0012\r\n",
    "a,\r\n",
    "\xE9,3\r\n",
    "\"\r\na,1\r\n\",2\r\n",
    "12345678,123456789\r\n",
};

TEST(CatalogueParts, ReadingInPartsGivesTheForwardReadingsRecordOrErrorForAnyCatalogue) {
  std::mt19937 random(20240611);
  const std::optional<std::string> names[] = {
      std::nullopt, "a", "b", "c", "d", "q,\r\nx", "m\nl\r\nn", "7", "\r\na,1\r\n", "absent"};
  for (int round = 0; round < 1500; ++round) {
    std::string records;
    const int pieces = 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < pieces; ++i) {
      // Mostly good records, so that a reading often gets far before any error.
      const std::size_t piece =
          random() % 3 == 0 ? random() % std::size(kAwkwardPieces) : random() % 7;
      records += kAwkwardPieces[piece];
    }
    for (const std::optional<std::string>& name : names) {
      const Outcome expected = ReadRecordByRecord(records, name);
      ASSERT_EQ(ReadInParts(records, name, 1, false), expected) << testing::PrintToString(records);
      for (std::size_t parts = 2; parts <= 9; ++parts) {
        ASSERT_EQ(ReadInParts(records, name, parts, round % 200 == 0), expected)
            << parts << " parts of " << testing::PrintToString(records);
      }
    }
  }
}

TEST(CatalogueParts, ReadingTheFuzzCorpusInPartsGivesTheForwardReadingsRecordOrError) {
  const std::filesystem::path corpus =
      std::filesystem::path(__FILE__).parent_path() / "../../fuzz/corpus/catalogue";
  std::error_code ec;
  if (!std::filesystem::is_directory(corpus, ec)) GTEST_SKIP() << "no corpus at " << corpus;
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string records{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::optional<std::string>> names = {std::nullopt, "absent"};
    try {
      CatalogueReader reader(records, "List.txt");
      while (!reader.AtEnd() && names.size() < 12) names.emplace_back(reader.Next().name);
    } catch (const Error&) {
      // the names before the malformed record will do
    }
    for (const std::optional<std::string>& name : names) {
      const Outcome expected = ReadRecordByRecord(records, name);
      for (std::size_t parts = 1; parts <= 12; ++parts) {
        ASSERT_EQ(ReadInParts(records, name, parts, parts % 2 == 0), expected)
            << parts << " parts of " << entry.path();
      }
    }
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

// A catalogue large enough to be read in parts on threads: its record found near either end, and
// each kind of fault, at the start, about where the parts meet or near the end, raised as the
// reading from the start raises it.
TEST_F(Catalogue, ALargeCatalogueIsReadInPartsAsFromTheStart) {
  std::string body;
  for (int i = 0; body.size() < (std::size_t{9} << 19); ++i) {
    body += i % 3 == 0
                ? "\"Player, " + std::to_string(i) + "\r\nkeys\"," + std::to_string(i) + "\r\n"
                : "Settings " + std::to_string(i) + "," + std::to_string(i) + "\r\n";
  }
  const char* const faults[] = {"",          "bad,x\r\n",     "\"open,1\r\n",
                                "c,8,d\r\n", "\"a\" z,1\r\n", "name\r\n\r\n5\r\n"};
  const double places[] = {0.0, 0.5, 1.0};
  for (const char* fault : faults) {
    for (const double place : places) {
      std::size_t at = static_cast<std::size_t>(static_cast<double>(body.size()) * place);
      at = at == 0 ? 0 : body.find("\r\nSettings", std::min(at, body.size() - 1));
      at = at == std::string::npos ? body.size() : at + 2;
      const std::string records = "target,1\r\n" + body.substr(0, at) + fault + body.substr(at) +
                                  (place == 1.0 ? "target,2\r\n" : "");
      for (const std::optional<std::string>& name :
           {std::optional<std::string>("target"), std::optional<std::string>("Settings 7")}) {
        const Outcome expected = ReadRecordByRecord(records, name);
        ASSERT_EQ(ReadInParts(records, name, 8, true), expected) << fault << " at " << place;
        try {
          ASSERT_EQ((Outcome{FindLastPosition(records, name, "List.txt"), 0, ""}), expected);
        } catch (const Error& e) {
          ASSERT_EQ((Outcome{std::nullopt, e.number(), e.description()}), expected);
        }
      }
    }
  }
}

TEST(CatalogueParts, ANameIsToldFromNamesOfItsLengthThatDifferInAnyOneByte) {
  for (std::size_t length = 1; length <= 12; ++length) {
    std::string name;
    for (std::size_t i = 0; i < length; ++i) name += static_cast<char>('a' + i);
    // Every name of this length one byte away from it, twice over so the runs of plain records
    // span several blocks, then the name itself, then the near names once more.
    std::string records;
    int position = 1;
    std::map<std::string, int> last;
    const auto add = [&](const std::string& n) {
      records += n + "," + std::to_string(position) + "\r\n";
      last[n] = position++;
    };
    for (int round = 0; round < 3; ++round) {
      for (std::size_t i = 0; i < length; ++i) {
        std::string near = name;
        near[i] = 'Z';
        add(near);
      }
      if (round == 1) add(name);
    }
    for (const auto& [n, expected] : last) {
      EXPECT_EQ(FindLastPosition(records, n, "List.txt"), expected) << n;
      EXPECT_EQ(FindLastPositionInParts(records, n, "List.txt", 3, false), expected) << n;
    }
    EXPECT_EQ(FindLastPosition(records, name + "Z", "List.txt"), std::nullopt);
    EXPECT_EQ(FindLastPosition(records, name.substr(1), "List.txt"), std::nullopt);
  }
}

TEST(CatalogueIndex, TheFoldedProductIsThe128BitProductsHalvesFolded) {
  const struct {
    std::uint64_t a, b, folded;
  } cases[] = {
      {0, 0, 0},
      {1, 1, 1},
      {~std::uint64_t{0}, ~std::uint64_t{0}, 0xFFFFFFFFFFFFFFFEu ^ 1u},  // (2^64-1)^2
      {std::uint64_t{1} << 63, 2, 1},                                    // exactly 2^64
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE00000001u},
  };
  for (const auto& c : cases) EXPECT_EQ(FoldedProduct(c.a, c.b), c.folded) << c.a << " " << c.b;
#if defined(__SIZEOF_INT128__)
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t a = random(), b = random();
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    ASSERT_EQ(FoldedProduct(a, b),
              static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64));
  }
#endif
}

}  // namespace
}  // namespace fenwold
