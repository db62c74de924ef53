#include "archive/archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"
#include "support/fixtures.h"
#include "support/system_calls.h"
#include "text/codepage.h"
#include "wording/texts.h"

namespace fenwold {
namespace {

// Fails the n-th call (1-based) of one kind of operation, and counts them all.
struct FailNth {
  FileOp op;
  int n;
  int seen = 0;
};

class Archive : public ::testing::Test {
 protected:
  void SetUp() override { test::MakeSparseFile(gob_, 4096); }
  void TearDown() override {
    SetFaultHook(nullptr);
    EXPECT_EQ(OpenFileCount(), 0);
  }
  void FailAt(FileOp op, int n) {
    fail_ = FailNth{op, n};
    SetFaultHook([this](FileOp o, const std::string& path) {
      return path == gob_ && o == fail_.op && ++fail_.seen == fail_.n;
    });
  }
  std::string Read(std::int32_t pos) {
    File f(gob_, File::Mode::Read);
    return ReadEntry(f, pos);
  }
  void Write(std::int32_t pos, std::string_view bytes) {
    ArchiveWriter writer(gob_, {});
    WriteEntry(writer, pos, bytes);
  }

  test::TempDir dir_;
  std::string gob_ = dir_.File("fenwold_pc.gob");
  FailNth fail_{FileOp::Open, 0};
};

// The check alone, and the check that also opens the archive for the reading that follows: the
// same verdict on every path, and a file only for one that passes.
TEST_F(Archive, CheckGOBAcceptsOnlyAnOrdinaryVisibleFile) {
  test::MakeSparseFile(dir_.File(".hidden.gob"), 10);
  std::filesystem::create_directory(PathFromUtf8(dir_.File("folder.gob")));
#ifndef _WIN32
  // Opened to be looked at, a FIFO must neither hold the check nor pass it.
  ASSERT_EQ(::mkfifo(dir_.File("fifo.gob").c_str(), 0600), 0);
#endif
  const struct {
    std::string path;
    bool ok;
  } cases[] = {
      {gob_, true},
      {"", false},
      {"   ", false},
      {dir_.File("folder.gob"), false},
      {dir_.File(".hidden.gob"), false},
      {dir_.File("missing.gob"), false},
      {" " + gob_, false},                  // untrimmed lookup
      {dir_.File("fenwold_*.gob"), false},  // no wildcard matching
#ifndef _WIN32
      {dir_.File("fifo.gob"), false},
#endif
  };
  for (const auto& c : cases) {
    if (c.ok) {
      EXPECT_NO_THROW(CheckGOB(c.path)) << c.path;
      const std::unique_ptr<File> archive = CheckGOBAndOpen(c.path).Take();
      ASSERT_TRUE(archive) << c.path;
      EXPECT_EQ(archive->Size(), 4096);
      continue;
    }
    for (const auto& check : {+[](const std::string& p) { CheckGOB(p); },
                              +[](const std::string& p) { CheckGOBAndOpen(p); }}) {
      try {
        check(c.path);
        ADD_FAILURE() << c.path;
      } catch (const Error& e) {
        EXPECT_EQ(e.number(), kErrGobNotFound);
        EXPECT_EQ(e.description(), kGobNotFoundText);
      }
    }
  }
  // An archive that is there but cannot be opened passes the check; the reading is handed the
  // opening's failure, and the fault hook has been asked once.
  FailAt(FileOp::Open, 1);
  OrdinaryOpening unopened = CheckGOBAndOpen(gob_);
  EXPECT_FALSE(unopened.file);
  try {
    unopened.Take();
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_NE(e.description().find(gob_), std::string::npos) << e.description();
  }
  EXPECT_EQ(fail_.seen, 1);
}

TEST_F(Archive, ReadEntryStopsAtTheFirstZeroOrTheEnd) {
  test::PutBytes(gob_, 100, std::string("Line1\r\nLine2\0tail", 17));
  test::PutBytes(gob_, 4090, "ABCDEF");  // runs to the end of the archive
  EXPECT_EQ(Read(101), "Line1\r\nLine2");
  EXPECT_EQ(Read(107), "\nLine2");
  EXPECT_EQ(Read(50), "");  // first byte zero
  EXPECT_EQ(Read(4091), "ABCDEF");
  EXPECT_EQ(Read(4097), "");  // past the end: empty, no loop
  for (std::int32_t bad : {0, -1, INT32_MIN}) {
    try {
      Read(bad);
      ADD_FAILURE();
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), kErrBadRecordNumber);
    }
  }
}

TEST_F(Archive, LongEntryReadsAcrossChunks) {
  std::string big(900000, 'x');  // past the largest block, several times
  for (std::size_t i = 0; i < big.size(); i += 997) big[i] = '\n';
  test::MakeSparseFile(gob_, 1000000);
  test::PutBytes(gob_, 10, big);
  test::PutBytes(gob_, 999996, "tail");  // runs to the end of the archive
  EXPECT_EQ(Read(11), big);
  // One buffer for a long entry, then shorter ones: each view holds its entry and nothing of
  // the bytes read before.
  File f(gob_, File::Mode::Read);
  ReadBuffer buffer;
  EXPECT_EQ(ReadEntry(f, 11, buffer), big);
  EXPECT_EQ(ReadEntry(f, 11 + 997 * 3, buffer), big.substr(997 * 3));
  EXPECT_EQ(ReadEntry(f, 999997, buffer), "tail");
  EXPECT_EQ(ReadEntry(f, 1, buffer), "");
  EXPECT_EQ(ReadEntry(f, 1000001, buffer), "");  // past the end
}

// The last positions a catalogue can name lie past 2 GB: their offsets are 64-bit on every build,
// the 32-bit one too, and the archive is read there in pieces, never whole.
TEST_F(Archive, AnEntryAtTheLastPositionsOfALargeArchiveIsReadAndWritten) {
  constexpr std::int64_t kSize = std::int64_t{1} << 32;  // 4 GB, sparse: no 32-bit offset reaches
  constexpr std::int32_t kLast = INT32_MAX - 8;          // 1-based
  test::MakeSparseFile(gob_, kSize);
  test::PutBytes(gob_, kLast - 1, std::string("old\0", 4));
  EXPECT_EQ(Read(kLast), "old");
  Write(kLast, "new");
  EXPECT_EQ(test::GetBytes(gob_, kLast - 2, 6), std::string("\0new\0\0", 6));
  EXPECT_EQ(Read(kLast), "new");
  EXPECT_EQ(test::SizeOf(gob_), kSize);
}

TEST_F(Archive, WriteOverwritesExactlyTheTextBytes) {
  const std::string old = std::string("0123456789", 10) + std::string(1, '\0') + "after";
  const struct {
    std::string text;
    std::string expected;  // the region read back afterwards
  } cases[] = {
      {"abcdefghij", "abcdefghij" + std::string(1, '\0') + "after"},
      {"abc", "abc3456789" + std::string(1, '\0') + "after"},  // shorter: old tail stays
      {"abcdefghijkl", "abcdefghijklfter"},                    // longer: terminator overwritten
      {"", old},
      {test::AllNonZeroBytes().substr(0, 16), test::AllNonZeroBytes().substr(0, 16)},
  };
  for (const auto& c : cases) {
    test::PutBytes(gob_, 200, old);
    const std::string before = test::GetBytes(gob_, 0, 4096);
    Write(201, c.text);
    const std::string after = test::GetBytes(gob_, 0, 4096);
    EXPECT_EQ(after.substr(200, 16), c.expected) << c.text;
    EXPECT_EQ(after.substr(0, 200), before.substr(0, 200));
    EXPECT_EQ(after.substr(216), before.substr(216));
    EXPECT_EQ(test::SizeOf(gob_), 4096);
  }
}

TEST_F(Archive, WriteRefusalsChangeNothing) {
  test::PutBytes(gob_, 4090, "ABCDEF");
  const std::string digest = test::Digest(gob_);
  const struct {
    std::int32_t pos;
    std::string text;
    int number;
  } cases[] = {
      {0, "x", kErrBadRecordNumber},
      {-5, "", kErrBadRecordNumber},
      {4091, "ABCDEFG", kErrPastArchiveEnd},  // one byte too many
      {4097, "A", kErrPastArchiveEnd},
  };
  for (const auto& c : cases) {
    try {
      Write(c.pos, c.text);
      ADD_FAILURE() << c.pos;
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), c.number) << e.description();
    }
    EXPECT_EQ(test::Digest(gob_), digest);
  }
  Write(4091, "abcdef");  // exactly up to the end is allowed
  EXPECT_EQ(test::GetBytes(gob_, 4090, 6), "abcdef");
  EXPECT_EQ(test::SizeOf(gob_), 4096);
}

// A write that fails after part of the text went out, and a flush that fails after all of it
// did: either way the old bytes are put back exactly.
TEST_F(Archive, FailedWriteOrFlushPutsTheOldBytesBack) {
  if (!test::SystemCallSeam::Supported()) GTEST_SKIP() << "no system call seam here";
  for (FileOp op : {FileOp::Write, FileOp::Flush}) {
    test::PutBytes(gob_, 300, "original");
    const std::string digest = test::Digest(gob_);
    {
      test::SystemCallSeam seam;
      if (op == FileOp::Write) {
        seam.FailWritePartway(gob_, 1, 3);  // "REP" reaches the archive, then the device fails
      } else {
        FailAt(op, 1);
      }
      try {
        Write(301, "REPLACED");
        ADD_FAILURE();
      } catch (const Error& e) {
        EXPECT_EQ(e.number(), kErrDeviceIo);
        EXPECT_NE(e.description().find(gob_), std::string::npos);
      }
    }
    SetFaultHook(nullptr);
    EXPECT_EQ(test::Digest(gob_), digest);
    EXPECT_EQ(OpenFileCount(), 0);
  }
}

TEST_F(Archive, FailedRestoreIsReportedAndFinishedByTheNextOpen) {
  test::PutBytes(gob_, 0, "old");
  const std::string digest = test::Digest(gob_);
  // The text lands, its flush fails, and so does putting the old bytes back.
  SetFaultHook([this](FileOp op, const std::string& path) {
    return path == gob_ && (op == FileOp::Flush || (op == FileOp::Write && ++fail_.seen > 1));
  });
  try {
    Write(1, "new");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrRestoreFailed);
    EXPECT_NE(e.description().find("0x0-0x2"), std::string::npos) << e.description();
  }
  SetFaultHook(nullptr);
  EXPECT_EQ(test::GetBytes(gob_, 0, 3), "new");
  std::vector<std::string> told;
  WriteOptions options;
  options.notify = [&told](const std::string& text, bool) { told.push_back(text); };
  RecoverArchive(gob_, options);
  EXPECT_EQ(test::Digest(gob_), digest);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("was put back"), std::string::npos) << told[0];
}

TEST(EntryWriteBytes, AShorterTextEndsWithOneZeroInsideTheOldText) {
  EXPECT_EQ(EntryWriteBytes("ab", 5), std::string("ab\0", 3));
  EXPECT_EQ(EntryWriteBytes("abcde", 5), "abcde");
  EXPECT_EQ(EntryWriteBytes("abcdef", 5), "abcdef");
  EXPECT_EQ(EntryWriteBytes("", 1), std::string(1, '\0'));
}

}  // namespace
}  // namespace fenwold
