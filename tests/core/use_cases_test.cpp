// What the window and the tool share: the settings they keep, the save of an entry's text under
// the archive's lock, and the refusal of a zero in an entry's text in each one's words.
#include <gtest/gtest.h>

#include <string>

#include "archive/history_limits.h"
#include "platform/error.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "use_cases/entry_save.h"
#include "use_cases/entry_text.h"
#include "use_cases/settings.h"

namespace fenwold {
namespace {

TEST(UseCaseSettings, TheArchiveIsStoredTrimmedAndReadAsStored) {
  test::MemorySettings settings;
  RememberArchive(settings, "  /games/fenwold_pc.gob ");
  EXPECT_EQ(settings.Gob(), "/games/fenwold_pc.gob");
  settings.SetGob(" spaced ");
  EXPECT_EQ(ChosenArchive(settings), " spaced ");  // CheckGOB judges the spaces
}

TEST(UseCaseSettings, TheJournalsOptionsTakeTheStoredLimits) {
  test::MemorySettings settings;
  const JournalLimits defaults;
  WriteOptions options = JournalOptionsFrom(settings, "the editor", "Save", "Video");
  EXPECT_EQ(options.program, "the editor");
  EXPECT_EQ(options.command, "Save");
  EXPECT_EQ(options.entry, "Video");
  EXPECT_EQ(options.limits.max_records, defaults.max_records);
  EXPECT_EQ(options.limits.max_bytes, defaults.max_bytes);

  RememberHistoryLimits(settings, 7, 4096);
  options = JournalOptionsFrom(settings, "fenwold-cfg", "write", "Sound");
  EXPECT_EQ(options.limits.max_records, 7);
  EXPECT_EQ(options.limits.max_bytes, 4096);
  EXPECT_EQ(StoredHistoryLimits(settings).max_records, 7);
}

class EntrySaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeSparseFile(gob_, 4096);
    test::PutBytes(gob_, 100, std::string("[Video]\r\nWidth=640\0tail", 23));
  }
  WriteOptions Options() const {
    WriteOptions options;
    options.command = "write";
    options.entry = "Video";
    options.lock_wait_ms = 50;
    options.journal_folder = dir_.File("journal");
    return options;
  }

  test::TempDir dir_;
  std::string gob_ = dir_.File("fenwold_pc.gob");
};

// The lock comes first: while a save is under way no other writer comes between its reading and
// its writing; a shorter text ends at one zero byte inside the old text; the same text again is
// nothing to write.
TEST_F(EntrySaveTest, ReadsAndWritesTheEntryUnderTheLockItTookFirst) {
  EntrySave save(gob_, 101, Options());
  try {
    ArchiveWriter other(gob_, Options());
    ADD_FAILURE() << "a second writer came between";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrArchiveBusy);
  }
  EXPECT_EQ(save.Current(), "[Video]\r\nWidth=640");
  EXPECT_NE(save.Write("[V]"), 0u);
  save.Close();
  EXPECT_EQ(test::GetBytes(gob_, 100, 23), std::string("[V]\0eo]\r\nWidth=640\0tail", 23));

  EntrySave again(gob_, 101, Options());
  EXPECT_EQ(again.Current(), "[V]");
  EXPECT_EQ(again.Write("[V]"), 0u);
  again.Close();
}

// The window names the line and column of the character; the tool the byte offset of its input.
TEST(UseCaseRefusals, AZeroIsRefusedWhereEachFrontEndsUserLooksForIt) {
  try {
    EncodeEntryText(std::u16string_view(u"[Video]\r\nWi\0dth", 15));
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrInvalidCall);
    EXPECT_EQ(e.description(),
              "The character U+0000 at line 2, column 3 would end the entry there: an entry's "
              "text cannot hold a zero character");
  }
  EXPECT_EQ(EncodeEntryText(u"caf\u00E9\r\n"), "caf\xE9\r\n");
  const Error refusal = ZeroByteRefusal(12);
  EXPECT_EQ(refusal.number(), kErrInvalidCall);
  EXPECT_EQ(refusal.description(),
            "The input holds a zero byte at byte offset 12; an entry's text ends at its first "
            "zero byte, so it cannot hold one. Nothing was written");
}

}  // namespace
}  // namespace fenwold
