// The INI file store: values as QSettings writes them are read back, and a write changes only the
// value's own line. (tests/qt_window/settings_qsettings_test.cpp checks both against QSettings.)
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/settings_store.h"
#include "support/fixtures.h"

namespace fenwold {
namespace {

// Each test gets a store rooted in its own temporary folder, which keeps the user's real settings
// out of play. dir_ is declared before store_ because the store's initialiser needs its path.
class IniStore : public ::testing::Test {
 protected:
  // Made in advance because tests write the INI file directly, without a store that would create
  // the folder.
  IniStore() { std::filesystem::create_directories(dir_.File("Fenwold")); }
  std::string Ini() const { return dir_.File("Fenwold/Fenwold.ini"); }
  std::string Read() { return store_.Read(kSettingsApp, kSettingsSection, kSettingsKey); }

  test::TempDir dir_;
  UserSettingsStore store_{dir_.path()};
};

// Covers quoting, backslash escapes, a doubled leading @, raw UTF-8, CRLF line ends and a trailing
// comment. In the tab case, \x30 is the digit 0, written as an escape because a plain 0 after \x1
// would be read as part of that hex number.
TEST_F(IniStore, ReadsValuesInTheFormQSettingsWritesThem) {
  const struct {
    const char* file;
    const char* value;
  } cases[] = {
      {"[CfgEditor]\nGOB=/games/fenwold/fenwold_pc.gob\n", "/games/fenwold/fenwold_pc.gob"},
      {"[CfgEditor]\nGOB=\"/games/a, b/x=y;z.gob\"\n", "/games/a, b/x=y;z.gob"},
      {"[CfgEditor]\nGOB=\" /lead and trail \"\n", " /lead and trail "},
      {"[CfgEditor]\nGOB=C:\\\\Games\\\\\\\"q\\\".gob\n", "C:\\Games\\\"q\".gob"},
      {"[CfgEditor]\nGOB=/tab\\there\\x1\\x30\n",
       "/tab\there\x01"
       "0"},
      {"[CfgEditor]\nGOB=@@at.gob\n", "@at.gob"},
      {"[CfgEditor]\nGOB=/sp\xC3\xA4t/\xE2\x82\xAC.gob\n", "/sp\xC3\xA4t/\xE2\x82\xAC.gob"},
      {"[CfgEditor]\r\nGOB=/crlf.gob\r\n", "/crlf.gob"},
      {"[General]\nGOB=/not/this\n[CfgEditor]\nOther=1\nGOB = /spaced.gob ; note\n", "/spaced.gob"},
      {"[Other]\nGOB=/elsewhere.gob\n", ""},
      {"[CfgEditor]\nGOB=a, b\n", ""},  // a list, not a text
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    test::WriteAll(Ini(), c.file);
    EXPECT_EQ(Read(), c.value);
  }
  // A missing file reads as an empty value, not as an error.
  std::filesystem::remove(Ini());
  EXPECT_EQ(Read(), "");
}

TEST_F(IniStore, AWriteChangesOnlyItsValueAndReadsBack) {
  test::WriteAll(Ini(), "[CfgEditor]\nFont=Arial\nGOB=/old.gob\n\n[Window]\nWidth=800\n");
  store_.Write(kSettingsApp, kSettingsSection, kSettingsKey, "/new place/fenwold_pc.gob");
  EXPECT_EQ(test::ReadAll(Ini()),
            "[CfgEditor]\nFont=Arial\nGOB=/new place/fenwold_pc.gob\n\n[Window]\nWidth=800\n");

  // These values need quotes or escapes, so only the round trip is checked. The 9 after \x02 would
  // be taken for another hex digit if it were written plainly.
  for (const std::string value : {"/a, b;c=d.gob", " /spaces ", "@x", "C:\\q\"uote\"\\x.gob",
                                  "/\x01\x02"
                                  "9/\xC3\xA9.gob",
                                  ""}) {
    SCOPED_TRACE(value);
    store_.Write(kSettingsApp, kSettingsSection, kSettingsKey, value);
    EXPECT_EQ(Read(), value);
  }
}

TEST_F(IniStore, AFirstWriteMakesTheFolderAndTheSection) {
  test::TempDir fresh;
  UserSettingsStore store(fresh.File("config"));
  store.Write(kSettingsApp, kSettingsSection, kSettingsKey, "/x.gob");
  EXPECT_EQ(test::ReadAll(fresh.File("config/Fenwold/Fenwold.ini")), "[CfgEditor]\nGOB=/x.gob\n");
  // The last line has no newline, so the write must end it before adding a blank line and the new
  // section.
  test::WriteAll(Ini(), "[Window]\nWidth=800");
  store_.Write(kSettingsApp, kSettingsSection, kSettingsKey, "/y.gob");
  EXPECT_EQ(test::ReadAll(Ini()), "[Window]\nWidth=800\n\n[CfgEditor]\nGOB=/y.gob\n");
}

TEST_F(IniStore, TheUsersFileFollowsXdgConfigHome) {
  ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
  // A new store for each check, since the environment has changed in between. The other tests pass
  // a root explicitly.
  EXPECT_EQ(UserSettingsStore().root(), dir_.path());
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  ::setenv("HOME", "/home/someone", 1);
  // A relative XDG_CONFIG_HOME is ignored, and the root falls back to .config under HOME.
  EXPECT_EQ(UserSettingsStore().root(), "/home/someone/.config");
}

}  // namespace
}  // namespace fenwold
