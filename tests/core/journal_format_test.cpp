// The undo journal's file format, which users keep on their disks for years: a record written
// today for a fixed input equals its golden bytes, the golden journal reads back as written, a
// journal of a newer format is refused and never misread, and damage anywhere stops the reading
// at the record before it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "archive/history.h"
#include "archive/journal_file.h"
#include "archive/journal_record.h"
#include "platform/error.h"
#include "platform/user_state.h"
#include "support/fixtures.h"

#ifndef FENWOLD_JOURNAL_CORPUS
#error "FENWOLD_JOURNAL_CORPUS names the folder of the golden journal"
#endif

namespace fenwold {
namespace {

using journal::RecordKind;

const std::string kGolden = std::string(FENWOLD_JOURNAL_CORPUS) + "/golden.journal";

journal::WriteRecord Write(std::uint64_t id, std::uint64_t undoes, std::string command) {
  journal::WriteRecord w;
  w.id = id;
  w.undoes = undoes;
  w.time = 1798761600 + static_cast<std::int64_t>(id);  // 2027-01-01 00:00:0N UTC
  w.archive.file = {0x801, 0xA1B2C3D4E5F60718, 0, 1234567, 1798000000123456789};
  w.archive.length = 559079425;
  w.archive.path = "/home/player/Fenwold/fenwold_pc.gob";
  w.command = std::move(command);
  w.entry = "Graphics";
  return w;
}

// A Save, its undo and an import stopped half-way: one of each state a record goes through.
std::string GoldenJournal() {
  journal::WriteRecord save = Write(1, 0, "Save");
  save.ranges.push_back({0x187A100, "Resolution=1024x768\r\n", "Resolution=1280x960\r\n"});
  save.ranges.push_back(
      {0x187A200, std::string("Gamma=1.10\0", 11), std::string("Gamma=1.2\0\0", 11)});
  journal::WriteRecord undo = Write(2, 1, "undo 1");
  for (const journal::RangeRecord& r : save.ranges) {
    undo.ranges.push_back({r.offset, r.new_bytes, r.old_bytes});
  }
  journal::WriteRecord import = Write(3, 0, "import 'mods.cfg'");
  import.entry = "patch";
  import.ranges.push_back(
      {0x21500000, std::string(64, 'o'), std::string(20, 'o') + "patch!" + std::string(38, 'o')});
  return journal::FileHeader() + journal::EncodeWrite(save) +
         journal::EncodeMarker(RecordKind::Done, 1) + journal::EncodeWrite(undo) +
         journal::EncodeMarker(RecordKind::Done, 2) + journal::EncodeWrite(import) +
         std::string(100, '\0');  // room made ahead
}

TEST(JournalFormat, TodaysRecordsEqualTheGoldenJournalAndReadBack) {
  // FENWOLD_WRITE_GOLDEN=1 writes the golden journal anew, for a deliberate change of format.
  if (std::getenv("FENWOLD_WRITE_GOLDEN") != nullptr) test::WriteAll(kGolden, GoldenJournal());
  const std::string golden = test::ReadAll(kGolden);
  ASSERT_TRUE(golden == GoldenJournal()) << "the format changed: a new version is needed";

  const journal::ParsedJournal parsed = journal::ParseJournal(golden);
  EXPECT_EQ(parsed.header, journal::FileHeaderCheck::Ok);
  EXPECT_EQ(parsed.version, journal::kFormatVersion);
  ASSERT_EQ(parsed.writes.size(), 3u);
  EXPECT_EQ(parsed.records.size(), 5u);
  EXPECT_EQ(parsed.intact_end, golden.size() - 100);
  EXPECT_EQ(parsed.records_end, golden.size() - 100);
  const journal::WriteRecord& save = parsed.writes[0];
  EXPECT_EQ(save.command, "Save");
  EXPECT_EQ(save.archive.path, "/home/player/Fenwold/fenwold_pc.gob");
  EXPECT_EQ(save.archive.file.birth_ns, 1798000000123456789);
  ASSERT_EQ(save.ranges.size(), 2u);
  EXPECT_EQ(save.ranges[1].old_bytes, std::string("Gamma=1.10\0", 11));
  EXPECT_EQ(save.ranges[1].new_bytes, std::string("Gamma=1.2\0\0", 11));
  EXPECT_EQ(parsed.writes[1].undoes, 1u);

  const std::vector<HistoryRecord> history = HistoryOf(parsed);
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].state, HistoryRecord::State::Done);
  EXPECT_TRUE(history[0].undone);
  EXPECT_EQ(history[2].state, HistoryRecord::State::Unfinished);
  EXPECT_EQ(FormatUtcTime(history[2].time), "2027-01-01 00:00:03 UTC");
}

TEST(JournalFormat, ANewerFormatIsRefusedAndLeftAsItIs) {
  std::string newer = test::ReadAll(kGolden);
  newer[8] = static_cast<char>(journal::kFormatVersion + 1);
  const journal::ParsedJournal parsed = journal::ParseJournal(newer);
  EXPECT_EQ(parsed.header, journal::FileHeaderCheck::Newer);
  EXPECT_TRUE(parsed.writes.empty());

  test::TempDir dir;
  const PrivateFolder folder(dir.File("journal"), true);
  test::WriteAll(folder.PathOf("a.journal"), newer);
  try {
    JournalFile file(folder, "a.journal", JournalFile::Access::Write);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrJournal);
    EXPECT_NE(e.description().find("was written by a newer version of this program (its format "
                                   "3; this one knows format 2)"),
              std::string::npos)
        << e.description();
  }
  EXPECT_TRUE(test::ReadAll(folder.PathOf("a.journal")) == newer);
}

TEST(JournalFormat, DamageAnywhereStopsTheReadingAtTheRecordBeforeIt) {
  const std::string golden = test::ReadAll(kGolden);
  const journal::ParsedJournal whole = journal::ParseJournal(golden);
  // Every single byte changed in turn: what is read is a prefix of the intact records, and no
  // record is read whole unless its every byte is as written.
  for (std::size_t at = journal::kFileHeaderSize; at < whole.intact_end; ++at) {
    std::string damaged = golden;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
    const journal::ParsedJournal parsed = journal::ParseJournal(damaged);
    ASSERT_LE(parsed.intact_end, at) << at;
    ASSERT_LE(parsed.writes.size(), whole.writes.size());
    for (std::size_t i = 0; i < parsed.writes.size(); ++i) {
      ASSERT_EQ(journal::EncodeWrite(parsed.writes[i]), journal::EncodeWrite(whole.writes[i]));
    }
  }
}

}  // namespace
}  // namespace fenwold
