// The undo journal and the archive lock: interrupted writes are rolled back at the next open, but
// only where the archive holds what the record explains, in the file it was made for; damaged
// records are never applied; a failing rollback finishes later; flushes come in the order a power
// cut needs; one writer at a time, and readers see whole writes; the journal's files are the
// user's own; history and undo. Every case checks the archive's bytes and what the user was told.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "archive/archive_writer.h"
#include "archive/history.h"
#include "patch/patch_file.h"
#include "patch/regions.h"
#include "patch/transfer.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"
#include "support/fixtures.h"
#include "support/system_calls.h"

namespace fenwold {
namespace {

// Thrown from the fault hook, it ends a write as a kill would: no rollback, files closed.
struct Killed {};

constexpr std::int64_t kRegionA = 0x187A000;
constexpr std::int64_t kRegionC = 0x21500000;

class Journal : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeSparseFile(gob_, kMinArchiveSize);
    test::PutBytes(gob_, kRegionA, "region A before");
    test::PutBytes(gob_, kRegionC, "region C before");
    MakePatch(patch_, 0);
    digest_ = test::Digest(gob_);
  }
  void TearDown() override {
    SetFaultHook(nullptr);
    SetFaultErrno(EIO);
    EXPECT_EQ(OpenFileCount(), 0);
  }
  static void MakePatch(const std::string& path, int shift) {
    std::string patch(static_cast<std::size_t>(kPatchSize), '\0');
    for (std::size_t i = 0; i < patch.size(); ++i) {
      patch[i] = static_cast<char>('a' + (i + shift) % 26);
    }
    test::WriteAll(path, patch);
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
  // Makes the n-th operation of a kind on `path` (the archive by default) do `what`.
  void On(FileOp op, int n, std::function<bool()> what, std::string path = {}) {
    seen_ = 0;
    if (path.empty()) path = gob_;
    SetFaultHook([this, op, n, what, path](FileOp o, const std::string& p) {
      return p == path && o == op && ++seen_ == n && what();
    });
  }
  // An import killed at the n-th write into the archive: the journal holds its unfinished record.
  void KillImportAtWrite(int n) {
    On(FileOp::Write, n, []() -> bool { throw Killed{}; });
    EXPECT_THROW(Import(), Killed);
    SetFaultHook(nullptr);
  }
  void Import() { ImportPatch(patch_, gob_, Options()); }
  std::string JournalPath() { return JournalPathFor(gob_, journal_); }
  // Where the journal's records end: its last non-zero byte (zero bytes are room made ahead).
  std::int64_t RecordsEnd() {
    const std::string bytes = test::ReadAll(JournalPath());
    const std::size_t last = bytes.find_last_not_of('\0');
    return last == std::string::npos ? 0 : static_cast<std::int64_t>(last + 1);
  }
  // Zeroes the last `n` bytes of the records, as a write cut short by a power cut leaves them.
  void CutRecords(std::int64_t n) {
    const std::int64_t end = RecordsEnd();
    test::PutBytes(JournalPath(), end - n, std::string(static_cast<std::size_t>(n), '\0'));
  }
  HistoryRecord::State LastState() { return ReadHistory(gob_, journal_).back().state; }
  std::string Told() {
    std::string all;
    for (const std::string& line : told_) all += line + "\n";
    return all;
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
  for (const int n : {1, 60, 109}) {
    SCOPED_TRACE(n);
    KillImportAtWrite(n);
    if (n > 1) {
      EXPECT_NE(test::Digest(gob_), digest_);  // part patch, part original
    }
    told_.clear();
    RecoverArchive(gob_, Options());
    EXPECT_EQ(test::Digest(gob_), digest_);
    ASSERT_EQ(told_.size(), 1u);
    EXPECT_NE(told_[0].find("was interrupted before it finished"), std::string::npos) << told_[0];
    EXPECT_NE(told_[0].find(n == 1 ? "held its old bytes in every range" : ") were put back"),
              std::string::npos)
        << told_[0];
    EXPECT_EQ(LastState(), HistoryRecord::State::RolledBack);
  }
}

TEST_F(Journal, AWriteKilledAtItsFlushIsKeptOnceTheArchiveIsFlushed) {
  if (!test::SystemCallSeam::Supported()) GTEST_SKIP() << "no system call seam here";
  On(FileOp::Flush, 1, []() -> bool { throw Killed{}; });
  EXPECT_THROW(Import(), Killed);
  SetFaultHook(nullptr);
  const std::string patched = test::Digest(gob_);
  test::SystemCallSeam seam;
  RecoverArchive(gob_, Options());
  EXPECT_EQ(test::Digest(gob_), patched);
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_NE(told_[0].find("was stopped just after it had finished"), std::string::npos);
  EXPECT_EQ(LastState(), HistoryRecord::State::Done);
  // Recovery flushed the archive before it marked the record done: a power cut in between must
  // not leave a journal that calls a torn archive finished.
  int archive_flush = 0, done_mark = 0;
  for (const test::SystemCall& call : seam.CallsOn(gob_)) {
    if (call.kind == test::SystemCall::Kind::Flush) archive_flush = call.sequence;
  }
  for (const test::SystemCall& call : seam.CallsOn(JournalPath())) {
    if (call.kind == test::SystemCall::Kind::Write) done_mark = call.sequence;
  }
  EXPECT_GT(archive_flush, 0);
  EXPECT_GT(done_mark, archive_flush);
}

TEST_F(Journal, PiecesThatOverlapOrTouchAreRecognisedAsWrittenAfterAKillAtTheFlush) {
  const std::vector<std::vector<WritePiece>> cases = {
      {{100, "abcdefgh"}, {102, "XY"}, {99, "0"}},      // later pieces over earlier ones
      {{300, "abc"}, {303, "defghijklm"}, {313, "n"}},  // end to end, as an import's blocks
  };
  for (const auto& pieces : cases) {
    On(FileOp::Flush, 1, []() -> bool { throw Killed{}; });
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
  KillImportAtWrite(50);
  // The recovery is killed at its second restore write, and the next one after its restores,
  // before its flush: the bytes it put back read as old then, and are flushed all the same.
  for (const FileOp op : {FileOp::Write, FileOp::Flush}) {
    On(op, op == FileOp::Write ? 2 : 1, []() -> bool { throw Killed{}; });
    ArchiveWriter writer(gob_, Options());
    EXPECT_THROW(writer.Recover(), Killed);
  }
  SetFaultHook(nullptr);
  told_.clear();
  RecoverArchive(gob_, Options());
  EXPECT_EQ(test::Digest(gob_), digest_);
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_NE(told_[0].find("held its old bytes in every range"), std::string::npos) << told_[0];
  EXPECT_EQ(LastState(), HistoryRecord::State::RolledBack);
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

// What recovery may write on its own: only what the record explains, in the file it was made for.
TEST_F(Journal, RecoveryPutsBackOnlyWhatItsRecordExplains) {
  const struct Case {
    const char* what;
    int kill_at;                            // the archive write that the import is killed at
    std::function<void(Case const&)> then;  // what happens to the archive before the next open
    bool rolled_back;    // the import's ranges A and B are back to their old bytes
    bool region_c_kept;  // region C is as `then` left it
    const char* told;
    HistoryRecord::State state;
  } cases[] = {
      {"the game saves into the entry after a write killed before it touched the archive", 1,
       [&](const Case&) { test::PutBytes(gob_, kRegionC + 10, "the game's own"); }, true, true,
       "(range 3 of 3) were changed by another program since the interrupted write; left as it "
       "is.",
       HistoryRecord::State::Abandoned},
      {"the game saves into a range the killed import had half written", 60,
       [&](const Case&) { test::PutBytes(gob_, kRegionC + 100000, "the game's own"); }, true, true,
       "(range 3 of 3) were changed by another program", HistoryRecord::State::Abandoned},
      {"a backup holding other bytes is copied over the archive (the same file)", 60,
       [&](const Case&) {
         for (const auto& [at, length] :
              {std::pair{std::int64_t{0x1870FFF}, 1025}, std::pair{kRegionA, 30801},
               std::pair{kRegionC, 188417}}) {
           test::PutBytes(gob_, at, std::string(static_cast<std::size_t>(length), 'Z'));
         }
       },
       false, true, "holds neither what it wrote nor what was there before",
       HistoryRecord::State::Abandoned},
      {"another program lengthens the archive", 60,
       [&](const Case&) { test::PutBytes(gob_, kMinArchiveSize, "x"); }, false, true,
       "bytes long then and is 559079426 now", HistoryRecord::State::Abandoned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::MakeSparseFile(gob_, kMinArchiveSize);
    test::PutBytes(gob_, kRegionA, "region A before");
    test::PutBytes(gob_, kRegionC, "region C before");
    const std::string old_a = test::GetBytes(gob_, kRegionA, 30816);
    KillImportAtWrite(c.kill_at);
    c.then(c);
    const std::string c_then = test::GetBytes(gob_, kRegionC, 188508);
    const std::string a_then = test::GetBytes(gob_, kRegionA, 30816);
    told_.clear();
    RecoverArchive(gob_, Options());
    ASSERT_EQ(told_.size(), 1u);
    EXPECT_NE(told_[0].find(c.told), std::string::npos) << told_[0];
    EXPECT_EQ(told_[0].rfind("trouble: ", 0), 0u) << told_[0];
    EXPECT_TRUE(test::GetBytes(gob_, kRegionA, 30816) == (c.rolled_back ? old_a : a_then));
    if (c.region_c_kept) {
      EXPECT_TRUE(test::GetBytes(gob_, kRegionC, 188508) == c_then);
    }
    EXPECT_EQ(LastState(), c.state);
    // Closed: it neither nags at the next open nor is forgotten by the history.
    told_.clear();
    RecoverArchive(gob_, Options());
    EXPECT_TRUE(told_.empty()) << Told();
  }
}

TEST_F(Journal, AnArchiveReplacedByAnotherFileNeverGetsTheRecordsBytes) {
  KillImportAtWrite(60);
  // Deleted and replaced by another copy: another file, whatever number it is given.
  const std::string copy = dir_.File("copy.gob");
  test::MakeSparseFile(copy, kMinArchiveSize);
  std::filesystem::rename(PathFromUtf8(copy), PathFromUtf8(gob_));
  const std::string replaced = test::Digest(gob_);
  RecoverArchive(gob_, Options());
  EXPECT_EQ(test::Digest(gob_), replaced);
  EXPECT_TRUE(told_.empty()) << Told();
}

TEST_F(Journal, AnArchiveFindsItsRecordByAnyPathThatLeadsToIt) {
  const std::string link = dir_.File("link.gob");
  if (!test::MakeSymlink(gob_, link)) GTEST_SKIP() << test::kNoSymlinks;
  const std::string dotted = dir_.path() + "/./fenwold_pc.gob";
  for (const auto& [killed_by, recovered_by] :
       {std::pair{link, gob_}, std::pair{gob_, link}, std::pair{dotted, gob_}}) {
    SCOPED_TRACE(killed_by + " then " + recovered_by);
    On(
        FileOp::Write, 30, []() -> bool { throw Killed{}; }, killed_by);
    EXPECT_THROW(ImportPatch(patch_, killed_by, Options()), Killed);
    SetFaultHook(nullptr);
    told_.clear();
    RecoverArchive(recovered_by, Options());
    EXPECT_EQ(test::Digest(gob_), digest_);
    ASSERT_EQ(told_.size(), 1u) << Told();
    EXPECT_EQ(ReadHistory(link, journal_).size(), ReadHistory(gob_, journal_).size());
  }
}

TEST_F(Journal, ADamagedRecordIsNeverAppliedAndIsReported) {
  const struct {
    const char* what;
    std::int64_t cut;   // bytes cut off the end
    std::int64_t flip;  // offset from the end of a byte to change, or 0
  } cases[] = {
      {"torn in the middle of the old bytes", 100000, 0},
      {"torn in the trailer", 60, 0},
      {"a flipped byte in the new bytes", 48, 5000},
  };
  int shift = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakePatch(patch_, ++shift);  // another patch each time, so that each import writes
    Import();
    const std::string patched = test::Digest(gob_);
    const std::string path = JournalPath();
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
  EXPECT_EQ(test::GetBytes(gob_, kRegionC, 15), "region C before");  // the later ranges...
  EXPECT_EQ(test::GetBytes(gob_, kRegionA, 15), "region A before");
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

// The order a power cut needs: the record on the disk before the archive's first byte changes,
// and the lock held until the record is marked done, after the archive's flush.
TEST_F(Journal, TheRecordIsFlushedBeforeTheArchiveChangesAndTheLockOutlivesTheFlush) {
  if (!test::SystemCallSeam::Supported()) GTEST_SKIP() << "no system call seam here";
  {
    test::SystemCallSeam seam;
    ArchiveWriter writer(gob_, Options());
    writer.Write({{kRegionA, "a Save's bytes"}});
    writer.Close();
    int record_written = 0, record_flushed = 0, archive_written = 0, archive_flushed = 0,
        done_marked = 0;
    for (const test::SystemCall& call : seam.CallsOn(JournalPath())) {
      if (call.kind == test::SystemCall::Kind::Write) {
        (record_flushed == 0 ? record_written : done_marked) = call.sequence;
      }
      if (call.kind == test::SystemCall::Kind::Flush && record_flushed == 0) {
        record_flushed = call.sequence;
      }
    }
    for (const test::SystemCall& call : seam.CallsOn(gob_)) {
      if (call.kind == test::SystemCall::Kind::Write && archive_written == 0) {
        archive_written = call.sequence;
      }
      if (call.kind == test::SystemCall::Kind::Flush) archive_flushed = call.sequence;
    }
    EXPECT_LT(record_written, record_flushed);
    EXPECT_LT(record_flushed, archive_written);
    EXPECT_LT(archive_written, archive_flushed);
    EXPECT_LT(archive_flushed, done_marked);
  }
  // A second writer is refused at the archive's flush and at the done mark.
  for (const auto& [op, path] :
       {std::pair{FileOp::Flush, gob_}, std::pair{FileOp::Write, JournalPath()}}) {
    bool refused = false;
    const int nth = op == FileOp::Flush ? 1 : 2;  // the journal's first write is the record
    On(
        op, nth,
        [&]() {
          WriteOptions second = Options();
          second.lock_wait_ms = 0;
          try {
            ArchiveWriter other(gob_, second);
          } catch (const Error& e) {
            refused = e.number() == kErrArchiveBusy;
          }
          return false;
        },
        path);
    ArchiveWriter writer(gob_, Options());
    writer.Write({{kRegionA, std::string(14, static_cast<char>('0' + nth))}});
    writer.Close();
    SetFaultHook(nullptr);
    EXPECT_TRUE(refused) << static_cast<int>(op);
  }
}

// A Save into a journal that is already begun costs exactly two device flushes: the record's
// and the archive's (the done mark is not flushed; recovery makes up for its loss).
TEST_F(Journal, ASaveFlushesTheDeviceExactlyTwice) {
  if (!test::SystemCallSeam::Supported()) GTEST_SKIP() << "no system call seam here";
  {
    ArchiveWriter writer(gob_, Options());
    writer.Write({{kRegionA, "the first Save"}});
    writer.Close();
  }
  test::SystemCallSeam seam;
  ArchiveWriter writer(gob_, Options());
  writer.Write({{kRegionA, std::string(1024, 's')}});
  writer.Close();
  int flushes = 0;
  for (const test::SystemCall& call : seam.Calls()) {
    if (call.kind == test::SystemCall::Kind::Flush) ++flushes;
  }
  EXPECT_EQ(flushes, 2);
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

// Readers that deliver a whole hold the shared lock: an export meets an import half-way and
// refuses, and never delivers a mix.
TEST_F(Journal, AnExportWhileAnImportIsHalfWayRefusesAndNeverDeliversAMix) {
  const std::string out = dir_.File("out.cfg");
  std::string refusal;
  On(FileOp::Write, 55, [&]() {
    try {
      ExportPatch(gob_, out, {}, {0, journal_});
    } catch (const Error& e) {
      refusal = e.number() == kErrArchiveBusy ? e.description() : "";
    }
    return false;
  });
  Import();
  SetFaultHook(nullptr);
  EXPECT_NE(refusal.find("is being changed by another operation (fenwold-cfg import"),
            std::string::npos)
      << refusal;
  EXPECT_FALSE(test::Exists(out));
  ExportPatch(gob_, out);
  File archive(gob_, File::Mode::Read);
  EXPECT_TRUE(test::ReadAll(out) == ReadRegions(archive));  // the whole of the new archive
}

TEST_F(Journal, ADryRunAfterAKillCountsFromTheArchiveAsTheNextWriteFindsIt) {
  std::string before(static_cast<std::size_t>(kPatchSize), '\0');
  {
    File archive(gob_, File::Mode::Read);
    before = ReadRegions(archive);
  }
  KillImportAtWrite(60);
  const std::string torn = test::Digest(gob_);
  PatchImport dry(patch_, gob_, File::Mode::Read, Options());
  EXPECT_TRUE(dry.regions() == before);
  EXPECT_NE(dry.pending().find("was interrupted before it finished; the next write rolls it back"),
            std::string::npos)
      << dry.pending();
  dry.archive().Close();
  EXPECT_EQ(test::Digest(gob_), torn);  // a dry run never writes
}

TEST_F(Journal, AnArchiveCutShortByAnotherProgramIsNeverLengthened) {
  ArchiveWriter writer(gob_, Options());
  writer.Recover();
  std::filesystem::resize_file(PathFromUtf8(gob_), 4096);
  try {
    writer.Write({{kRegionC, "x"}});
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrArchiveChanged);
  }
  writer.Close();
  EXPECT_EQ(test::SizeOf(gob_), 4096);
}

TEST_F(Journal, AWriteOfBytesAlreadyThereChangesAndRecordsNothing) {
  Import();
  const std::size_t records = ReadHistory(gob_, journal_).size();
  const std::string journal_before = test::ReadAll(JournalPath());
  ArchiveWriter writer(gob_, Options());
  EXPECT_EQ(writer.Write({{kRegionA, test::GetBytes(gob_, kRegionA, 100)}}), 0u);
  writer.Close();
  EXPECT_EQ(ReadHistory(gob_, journal_).size(), records);
  EXPECT_EQ(test::ReadAll(JournalPath()), journal_before);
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

  test::PutBytes(gob_, kRegionC + 5000, "someone else");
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

// A second name for a journal file is refused everywhere (on Windows too, where anyone may make
// one of a file they can read): a write through it would change the file it also names.
TEST_F(Journal, AHardLinkAtTheJournalsNameIsRefused) {
  {
    ArchiveWriter writer(gob_, Options());
    writer.Write({{kRegionC, "first"}});
    writer.Close();
  }
  const std::string victim = dir_.File("victim.txt");
  test::WriteAll(victim, "the victim's own bytes");
  std::filesystem::remove(PathFromUtf8(JournalPath()));
  std::filesystem::create_hard_link(PathFromUtf8(victim), PathFromUtf8(JournalPath()));
  const std::string before = test::Digest(gob_);
  try {
    ArchiveWriter writer(gob_, Options());
    writer.Write({{kRegionC, "second"}});
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrUnsafeState) << e.description();
    EXPECT_NE(e.description().find("has 2 names (a hard link)"), std::string::npos)
        << e.description();
  }
  EXPECT_EQ(test::Digest(gob_), before);
  EXPECT_EQ(test::ReadAll(victim), "the victim's own bytes");
  std::filesystem::remove(PathFromUtf8(JournalPath()));
}

#ifndef _WIN32
// The journal's folder and files are the user's own: a link planted at any of their names, or a
// folder that is not the user's, is refused and nothing is written through it.
TEST_F(Journal, APlantedLinkOrAForeignFolderIsRefusedAndNothingIsWrittenThroughIt) {
  const std::string victim = dir_.File("victim.txt");
  const struct {
    const char* what;
    std::function<void()> plant;
    bool write_refused;  // else the write goes on without the planted file
  } cases[] = {
      {"a link at the journal's name",
       [&] {
         std::filesystem::remove(PathFromUtf8(JournalPath()));
         ASSERT_EQ(::symlink(victim.c_str(), JournalPath().c_str()), 0);
       },
       true},
      {"a hard link at the journal's name",
       [&] {
         std::filesystem::remove(PathFromUtf8(JournalPath()));
         ASSERT_EQ(::link(victim.c_str(), JournalPath().c_str()), 0);
       },
       true},
      {"a link at the owner note",
       [&] {
         std::filesystem::remove(PathFromUtf8(JournalPath() + ".owner"));
         ASSERT_EQ(::symlink(victim.c_str(), (JournalPath() + ".owner").c_str()), 0);
       },
       false},
      {"the journal folder a link",
       [&] {
         std::filesystem::rename(PathFromUtf8(journal_), PathFromUtf8(journal_ + ".real"));
         ASSERT_EQ(::symlink((journal_ + ".real").c_str(), journal_.c_str()), 0);
       },
       true},
      {"the journal folder writable by others", [&] { ::chmod(journal_.c_str(), 0777); }, true},
      {"the journal folder another user's",
       [&] {
         if (::geteuid() == 0)
           ::chown(journal_.c_str(), 65534, 65534);
         else
           ::chmod(journal_.c_str(), 0770);  // as good a refusal where chown is not ours
       },
       true},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder and journal of the user's own to begin with.
    std::filesystem::remove_all(PathFromUtf8(journal_));
    std::filesystem::remove_all(PathFromUtf8(journal_ + ".real"));
    {
      ArchiveWriter writer(gob_, Options());
      writer.Write({{kRegionC, std::string(10, static_cast<char>('a' + ++round))}});
      writer.Close();
    }
    test::WriteAll(victim, "the victim's own bytes");
    c.plant();
    const std::string before = test::Digest(gob_);
    try {
      ArchiveWriter writer(gob_, Options());
      writer.Write({{kRegionA, std::string(8, static_cast<char>('A' + round))}});
      writer.Close();
      EXPECT_FALSE(c.write_refused);
    } catch (const Error& e) {
      EXPECT_TRUE(c.write_refused) << e.description();
      EXPECT_EQ(e.number(), kErrUnsafeState) << e.description();
      EXPECT_EQ(test::Digest(gob_), before);
    }
    EXPECT_EQ(test::ReadAll(victim), "the victim's own bytes");
  }
  std::filesystem::remove_all(PathFromUtf8(journal_));
}

TEST(UserState, WithoutHomeTheFolderComesFromThePasswordDatabaseAndNeverFromTmp) {
  const std::string saved_state =
      std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
  const char* home = std::getenv("HOME");
  const std::string saved_home = home ? home : "";
  ::unsetenv("XDG_STATE_HOME");
  ::unsetenv("HOME");
  std::string folder;
  try {
    folder = UserStateFolder();
  } catch (const Error& e) {
    folder = "refused: " + e.description();
  }
  if (!saved_state.empty()) ::setenv("XDG_STATE_HOME", saved_state.c_str(), 1);
  if (home) ::setenv("HOME", saved_home.c_str(), 1);
  const passwd* entry = ::getpwuid(::getuid());
  if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    EXPECT_EQ(folder, std::string(entry->pw_dir) + "/.local/state/Fenwold");
  } else {
    EXPECT_EQ(folder.rfind("refused: ", 0), 0u) << folder;
  }
  EXPECT_NE(folder.rfind("/tmp/", 0), 0u) << folder;
}
#endif

}  // namespace
}  // namespace fenwold
