// The undo journal and the archive lock: interrupted writes are rolled back at the next open,
// damaged records are never applied, a failing rollback finishes later, one writer at a time,
// and history and undo. Every case checks the archive's bytes.
#include "archive/journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "patch/patch_file.h"
#include "patch/regions.h"
#include "patch/transfer.h"
#include "platform/error.h"
#include "platform/file.h"
#include "support/fixtures.h"

namespace fenwold {
namespace {

// Thrown from the fault hook, it ends a write as a kill would: no rollback, files closed.
struct Killed {};

class Journal : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeSparseFile(gob_, kMinArchiveSize);
    test::PutBytes(gob_, 0x187A000, "region A before");
    test::PutBytes(gob_, 0x21500000, "region C before");
    std::string patch(static_cast<std::size_t>(kPatchSize), '\0');
    for (std::size_t i = 0; i < patch.size(); ++i) patch[i] = static_cast<char>('a' + i % 26);
    test::WriteAll(patch_, patch);
    digest_ = test::Digest(gob_);
  }
  void TearDown() override {
    SetFaultHook(nullptr);
    SetFaultErrno(EIO);
    EXPECT_EQ(OpenFileCount(), 0);
  }
  WriteOptions Options() {
    WriteOptions options;
    options.command = "test";
    options.notify = [this](const std::string& text, bool trouble) {
      told_.push_back((trouble ? "trouble: " : "") + text);
    };
    options.lock_wait_ms = 100;
    // A folder of this test's own: a later test's archive may get the same file identity.
    options.journal_folder = journal_;
    return options;
  }
  // Makes the n-th operation of a kind on the archive do `what`.
  template <typename Action>
  void OnArchive(FileOp op, int n, Action what) {
    seen_ = 0;
    SetFaultHook([this, op, n, what](FileOp o, const std::string& path) {
      return path == gob_ && o == op && ++seen_ == n && what();
    });
  }
  void Import() { ImportPatch(patch_, gob_, Options()); }
  // Where the journal's records end: its last non-zero byte (zero bytes are room made ahead).
  std::int64_t RecordsEnd() {
    const std::string bytes = test::ReadAll(JournalPathFor(gob_, journal_));
    const std::size_t last = bytes.find_last_not_of('\0');
    return last == std::string::npos ? 0 : static_cast<std::int64_t>(last + 1);
  }
  // Zeroes the last `n` bytes of the records, as a write cut short by a power cut leaves them.
  void CutRecords(std::int64_t n) {
    const std::int64_t end = RecordsEnd();
    test::PutBytes(JournalPathFor(gob_, journal_), end - n,
                   std::string(static_cast<std::size_t>(n), '\0'));
  }

  test::TempDir dir_;
  std::string gob_ = dir_.File("fenwold_pc.gob");
  std::string patch_ = dir_.File("p.cfg");
  std::string journal_ = dir_.File("journal");
  std::string digest_;
  std::vector<std::string> told_;
  int seen_ = 0;
};

TEST_F(Journal, AWriteKilledAnywhereIsRolledBackByTheNextOpen) {
  const struct {
    FileOp op;
    int n;
  } cases[] = {{FileOp::Write, 1}, {FileOp::Write, 17}, {FileOp::Write, 60}, {FileOp::Write, 109}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.op) << " " << c.n);
    OnArchive(c.op, c.n, []() -> bool { throw Killed{}; });
    EXPECT_THROW(Import(), Killed);
    SetFaultHook(nullptr);
    if (c.n > 1) {
      EXPECT_NE(test::Digest(gob_), digest_);  // part patch, part original
    }
    told_.clear();
    RecoverArchive(gob_, Options());
    EXPECT_EQ(test::Digest(gob_), digest_);
    ASSERT_EQ(told_.size(), 1u);
    EXPECT_NE(told_[0].find("was interrupted before it finished"), std::string::npos) << told_[0];
    EXPECT_EQ(ReadHistory(gob_, journal_).back().state, HistoryRecord::State::RolledBack);
  }
}

TEST_F(Journal, AWriteKilledAtItsFlushIsKeptSinceEveryByteIsInPlace) {
  OnArchive(FileOp::Flush, 1, []() -> bool { throw Killed{}; });
  EXPECT_THROW(Import(), Killed);
  SetFaultHook(nullptr);
  const std::string patched = test::Digest(gob_);
  RecoverArchive(gob_, Options());
  EXPECT_EQ(test::Digest(gob_), patched);
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_NE(told_[0].find("was stopped just after it had finished"), std::string::npos);
  EXPECT_EQ(ReadHistory(gob_, journal_).back().state, HistoryRecord::State::Done);
}

TEST_F(Journal, PiecesThatOverlapOrTouchAreRecognisedAsWrittenAfterAKillAtTheFlush) {
  const std::vector<std::vector<WritePiece>> cases = {
      {{100, "abcdefgh"}, {102, "XY"}, {99, "0"}},      // later pieces over earlier ones
      {{300, "abc"}, {303, "defghijklm"}, {313, "n"}},  // end to end, as an import's blocks
  };
  for (const auto& pieces : cases) {
    OnArchive(FileOp::Flush, 1, []() -> bool { throw Killed{}; });
    {
      ArchiveWriter writer(gob_, Options());
      EXPECT_THROW(writer.Write(pieces), Killed);
    }
    SetFaultHook(nullptr);
    const std::string written = test::Digest(gob_);
    told_.clear();
    RecoverArchive(gob_, Options());
    EXPECT_EQ(test::Digest(gob_), written);
    ASSERT_EQ(told_.size(), 1u);
    EXPECT_NE(told_[0].find("was stopped just after it had finished"), std::string::npos);
  }
}

TEST_F(Journal, AKillDuringRecoveryIsRecoveredNextTime) {
  OnArchive(FileOp::Write, 50, []() -> bool { throw Killed{}; });
  EXPECT_THROW(Import(), Killed);
  // The recovery is killed at its second restore write.
  OnArchive(FileOp::Write, 2, []() -> bool { throw Killed{}; });
  EXPECT_THROW((ArchiveWriter{gob_, Options()}), Killed);
  SetFaultHook(nullptr);
  ArchiveWriter(gob_, Options()).Close();
  EXPECT_EQ(test::Digest(gob_), digest_);
}

TEST_F(Journal, AWriteThatFinishedButWasNotMarkedDoneIsKept) {
  // Killed while marking the record done: every new byte is flushed already.
  Import();
  const std::string patched = test::Digest(gob_);
  CutRecords(52);  // without its done marker
  RecoverArchive(gob_, Options());
  EXPECT_EQ(test::Digest(gob_), patched);
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_NE(told_[0].find("kept as written"), std::string::npos) << told_[0];
}

TEST_F(Journal, ADamagedRecordIsNeverAppliedAndIsReported) {
  const struct {
    const char* what;
    std::int64_t cut;   // bytes cut off the end
    std::int64_t flip;  // offset from the end of a byte to change, or 0
  } cases[] = {
      {"torn in the middle of the old bytes", 100000, 0},
      {"torn in the trailer", 60, 0},
      {"a flipped byte in the old bytes", 48, 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Import();
    const std::string patched = test::Digest(gob_);
    const std::string path = JournalPathFor(gob_, journal_);
    CutRecords(c.cut);
    if (c.flip) {
      const std::int64_t at = RecordsEnd() - c.flip;
      test::PutBytes(path, at,
                     std::string(1, static_cast<char>(test::GetBytes(path, at, 1)[0] ^ 1)));
    }
    told_.clear();
    RecoverArchive(gob_, Options());
    EXPECT_EQ(test::Digest(gob_), patched);  // nothing applied
    ASSERT_EQ(told_.size(), 1u);
    EXPECT_EQ(told_[0].rfind("trouble: The undo journal of", 0), 0u) << told_[0];
    EXPECT_TRUE(test::Exists(path + ".damaged"));
    told_.clear();
    RecoverArchive(gob_, Options());
    EXPECT_TRUE(told_.empty());  // reported once
  }
}

TEST_F(Journal, ARollbackContinuesPastAFailingRestoreAndTheNextOpenFinishesIt) {
  // Every block lands, the flush fails, and putting back the first of the three ranges (B, the
  // lowest offsets) fails.
  int writes = 0;
  SetFaultHook([&](FileOp op, const std::string& path) {
    return path == gob_ && (op == FileOp::Flush || (op == FileOp::Write && ++writes == 110));
  });
  try {
    Import();
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrRestoreFailed);
    EXPECT_NE(e.description().find("failed too for 0x1870FFF-0x18713FF"), std::string::npos)
        << e.description();
  }
  SetFaultHook(nullptr);
  EXPECT_EQ(test::GetBytes(gob_, 0x21500000, 15), "region C before");  // the later ranges...
  EXPECT_EQ(test::GetBytes(gob_, 0x187A000, 15), "region A before");
  EXPECT_NE(test::Digest(gob_), digest_);  // ...but not the first
  RecoverArchive(gob_, Options());
  EXPECT_EQ(test::Digest(gob_), digest_);
}

TEST_F(Journal, AFullDiskIsReportedAsSuchAndNeverAsAFailedRestore) {
  SetFaultErrno(ENOSPC);
  const struct {
    int from;   // the first archive write that fails
    bool more;  // and every one after it
  } cases[] = {{1, true}, {40, false}};
  for (const auto& c : cases) {
    int writes = 0;
    SetFaultHook([&](FileOp op, const std::string& path) {
      if (path != gob_ || op != FileOp::Write) return false;
      ++writes;
      return c.more ? writes >= c.from : writes == c.from;
    });
    try {
      Import();
      ADD_FAILURE();
    } catch (const Error& e) {
      // Ranges still holding their old bytes are not written again.
      EXPECT_EQ(e.number(), kErrDiskFull) << e.description();
    }
    SetFaultHook(nullptr);
    EXPECT_EQ(test::Digest(gob_), digest_);
  }
}

TEST_F(Journal, ASecondWriterWaitsThenRefusesNamingTheFirst) {
  WriteOptions first = Options();
  first.command = "import 'p.cfg'";
  first.entry = "patch";
  ArchiveWriter holder(gob_, first);
  try {
    ArchiveWriter second(gob_, Options());
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrArchiveBusy);
    EXPECT_NE(e.description().find("(fenwold-cfg import 'p.cfg' of 'patch', process"),
              std::string::npos)
        << e.description();
  }
  holder.Close();
  ArchiveWriter(gob_, Options()).Close();
  EXPECT_EQ(test::Digest(gob_), digest_);
}

TEST_F(Journal, AnArchiveCutShortByAnotherProgramIsNeverLengthened) {
  ArchiveWriter writer(gob_, Options());
  ::truncate(gob_.c_str(), 4096);
  try {
    writer.Write({{0x21500000, "x"}});
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrArchiveChanged);
  }
  writer.Close();
  EXPECT_EQ(test::SizeOf(gob_), 4096);
}

TEST_F(Journal, UndoPutsBackTheLatestWriteOnlyWhileItsBytesAreUnchanged) {
  Import();
  const std::string patched = test::Digest(gob_);
  {
    ArchiveWriter w(gob_, Options());
    w.Write({{100, "second"}});
    w.Close();
  }
  EXPECT_EQ(UndoWrite(gob_, std::nullopt, Options()), 2u);
  EXPECT_EQ(test::Digest(gob_), patched);
  EXPECT_EQ(UndoWrite(gob_, std::nullopt, Options()), 1u);  // the undo is skipped over
  EXPECT_EQ(test::Digest(gob_), digest_);
  EXPECT_EQ(UndoWrite(gob_, 4, Options()), 4u);  // an undo can be undone
  EXPECT_EQ(test::Digest(gob_), patched);

  test::PutBytes(gob_, 0x21500000 + 5000, "someone else");
  const std::string changed = test::Digest(gob_);
  try {
    UndoWrite(gob_, 1, Options());
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrUndoRefused);
    EXPECT_NE(e.description().find("0x21500000-0x2152E000 (range 3 of 3) have changed"),
              std::string::npos)
        << e.description();
  }
  EXPECT_EQ(test::Digest(gob_), changed);
  const std::vector<HistoryRecord> history = ReadHistory(gob_, journal_);
  ASSERT_EQ(history.size(), 5u);
  EXPECT_TRUE(history[0].undone);
  EXPECT_EQ(history[3].undoes, 1u);
  EXPECT_EQ(history[0].ranges.size(), 3u);
  EXPECT_EQ(history[0].entry, "patch");
}

TEST_F(Journal, HistoryIsBoundedByCountAndSize) {
  const struct {
    JournalLimits limits;
    std::size_t at_most;
  } cases[] = {{{5, 1 << 30}, 5}, {{1000, 4000}, 4000 / 100}};
  for (const auto& c : cases) {
    for (int i = 0; i < 60; ++i) {
      WriteOptions options = Options();
      options.limits = c.limits;
      ArchiveWriter w(gob_, options);
      w.Write({{200, std::string(20, static_cast<char>('A' + i % 26))}});
      w.Close();
    }
    const std::vector<HistoryRecord> history = ReadHistory(gob_, journal_);
    EXPECT_LE(history.size(), c.at_most);
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.back().id - history.front().id + 1, history.size());
    EXPECT_LE(RecordsEnd(), c.limits.max_bytes);
  }
  EXPECT_EQ(ReadHistory(gob_, journal_).back().id, 120u);  // ids go on across trimming
}

}  // namespace
}  // namespace fenwold
