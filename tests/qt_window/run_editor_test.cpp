// The program's body: its exit status after a refused start-up, and a normal run to the close.
#include "app/run_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <optional>

#include "dialog_catcher.h"
#include "platform/settings_store.h"
#include "qt_window/form1.h"
#include "qt_window/qt_common_dialog.h"
#include "support/fixtures.h"

namespace fenwold::test {
namespace {

class RunEditorTest : public ::testing::Test {
 protected:
  int Run() { return RunEditor(settings_, dir_.path(), dialogs_); }

  TempDir dir_;
  UserSettingsStore settings_{dir_.File("settings")};
  QtCommonDialogBackend dialogs_;
  DialogCatcher catcher_;
};

TEST_F(RunEditorTest, ARefusedStartEndsWithStatusOne) {
  struct Case {
    const char* what;
    std::optional<std::string> catalogue;  // none: no file
    const char* message_start;
  };
  const Case cases[] = {
      {"no catalogue", std::nullopt, "Unable to find LIST.TXT"},
      {"a record cut short", "alpha,1\r\n\"beta\r\n", "Unable to read LIST.TXT because of"},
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
}

}  // namespace
}  // namespace fenwold::test
