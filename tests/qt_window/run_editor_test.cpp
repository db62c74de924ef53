// The program's body: its exit status after a refused start-up, what it writes to the console
// then, and a normal run to the close.
#include "app/run_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "catalogue/catalogue.h"
#include "dialog_catcher.h"
#include "platform/settings_store.h"
#include "platform/user_config.h"
#include "qt_window/form1.h"
#include "qt_window/qt_common_dialog.h"
#include "support/fixtures.h"
#include "wording/texts.h"

namespace fenwold::test {
namespace {

class RunEditorTest : public ::testing::Test {
 protected:
  // Runs the program body; what it wrote to the console is then in console_.
  int Run() {
    std::FILE* console = std::tmpfile();
    const int status = RunEditor(settings_, dir_.path(), dialogs_, console);
    std::rewind(console);
    console_.clear();
    for (int c; (c = std::fgetc(console)) != EOF;) console_ += static_cast<char>(c);
    std::fclose(console);
    return status;
  }

  TempDir dir_;
  UserSettingsStore settings_{dir_.File("settings")};
  QtCommonDialogBackend dialogs_;
  DialogCatcher catcher_;
  std::string console_;
};

TEST_F(RunEditorTest, ARefusedStartEndsWithStatusOne) {
  struct Case {
    const char* what;
    std::optional<std::string> catalogue;  // none: no file
    const char* message_start;
  };
  const Case cases[] = {
      {"no catalogue", std::nullopt, kNoCatalogueText},
      {"a record cut short", "alpha,1\r\n\"beta\r\n", kCatalogueReadFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_.File("List.txt"));
    if (c.catalogue) WriteAll(dir_.File("List.txt"), *c.catalogue);
    catcher_.Clear();
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(catcher_.messages().size(), 1u);
    EXPECT_EQ(catcher_.messages()[0].text.rfind(c.message_start, 0), 0u)
        << catcher_.messages()[0].text;
    // Only a missing catalogue has places to tell; a bad one names its file in the box.
    EXPECT_EQ(console_.empty(), c.catalogue.has_value()) << console_;
  }
}

// The box says only "Unable to find LIST.TXT"; the console gets every place looked in, one a
// line in that order, and, while no archive is chosen, why its folder is not among them.
TEST_F(RunEditorTest, WithoutACatalogueTheConsoleGetsThePlacesLookedIn) {
  const std::string beside_program = CataloguePath(dir_.path());
  const std::string in_config = CataloguePath(UserConfigFolder());
  const std::string games = dir_.File("games");
  std::filesystem::create_directory(games);
  struct Case {
    const char* what;
    std::string gob;  // the archive chosen in the settings
    std::string places;
    bool no_archive_note;
  };
  const Case cases[] = {
      {"an archive chosen", games + "/fenwold_pc.gob",
       "  " + beside_program + "\n  " + in_config + "\n  " + CataloguePath(games) + "\n", false},
      {"none chosen", "", "  " + beside_program + "\n  " + in_config + "\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings_.Write(kSettingsApp, kSettingsSection, kSettingsKey, c.gob);
    catcher_.Clear();
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(catcher_.messages().size(), 1u);
    EXPECT_EQ(catcher_.messages()[0].text, kNoCatalogueText);
    const std::string head = std::string(kEditorName) + ": " + kNoCatalogueText +
                             "; looked for it here, in this order:\n";
    EXPECT_EQ(console_.rfind(head + c.places + "Put List.txt in one of these places", 0), 0u)
        << console_;
    EXPECT_EQ(console_.find("No archive is chosen yet") != std::string::npos, c.no_archive_note)
        << console_;
  }
}

TEST_F(RunEditorTest, ANormalRunShowsTheWindowUntilItIsClosed) {
  WriteAll(dir_.File("List.txt"), "alpha,1\r\n");
  bool was_shown = false;
  QTimer::singleShot(0, qApp, [&was_shown] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!qobject_cast<Form1*>(window)) continue;
      was_shown = window->isVisible();
      window->close();
    }
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(was_shown);
  EXPECT_TRUE(catcher_.messages().empty());
  EXPECT_TRUE(console_.empty()) << console_;
}

}  // namespace
}  // namespace fenwold::test
