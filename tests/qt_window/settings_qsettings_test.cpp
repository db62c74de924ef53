// The settings file is shared with earlier builds that kept it through QSettings: what QSettings
// wrote reads back the same, and what the store writes QSettings reads as written.
#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

#include "platform/settings_store.h"
#include "support/fixtures.h"

namespace fenwold {
namespace {

// Paths with characters that an INI file or QSettings treats specially: separators, outer spaces,
// quotes and backslashes, a leading @, control characters and UTF-8. The literal is split after
// \x01 because the 7 would otherwise be read as another hex digit.
const std::string kValues[] = {
    "/home/player/games/fenwold_pc.gob",
    "/games/a, b;c=d/fenwold_pc.gob",
    " /leading and trailing ",
    "C:\\Games\\\"Fenwold\"\\fenwold_pc.gob",
    "@at/fenwold_pc.gob",
    "/tab\there/\x01"
    "7/line\nbreak",
    "/sp\xC3\xA4t/\xE2\x82\xAC/\xE3\x83\x95.gob",
    "",
};

class QSettingsFile : public ::testing::Test {
 protected:
  QString Ini() const { return QString::fromStdString(dir_.File("Fenwold/Fenwold.ini")); }
  test::TempDir dir_;
  // Initialised from dir_, so it must stay declared after it.
  UserSettingsStore store_{dir_.path()};
};

TEST_F(QSettingsFile, WhatQSettingsWroteReadsTheSame) {
  for (const std::string& value : kValues) {
    SCOPED_TRACE(value);
    {
      // The enclosing block destroys this object, which writes its changes to disk before the
      // store reads.
      QSettings settings(Ini(), QSettings::IniFormat);
      settings.setValue("CfgEditor/GOB", QString::fromStdString(value));
      settings.setValue("CfgEditor/Other", "x");
      // The same key in another section, which must not be taken for the wanted one.
      settings.setValue("Window/GOB", "not this");
    }
    EXPECT_EQ(store_.Read(kSettingsApp, kSettingsSection, kSettingsKey), value);
  }
}

TEST_F(QSettingsFile, WhatTheStoreWritesQSettingsReadsAsWritten) {
  {
    QSettings settings(Ini(), QSettings::IniFormat);
    // An unrelated setting that every later Write has to leave in place.
    settings.setValue("Window/Width", 800);
  }
  for (const std::string& value : kValues) {
    SCOPED_TRACE(value);
    store_.Write(kSettingsApp, kSettingsSection, kSettingsKey, value);
    QSettings settings(Ini(), QSettings::IniFormat);
    EXPECT_EQ(settings.value("CfgEditor/GOB").toString().toStdString(), value);
    EXPECT_EQ(settings.value("Window/Width").toInt(), 800);
  }
}

}  // namespace
}  // namespace fenwold
