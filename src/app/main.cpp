// The editor: one window on the archive named in the settings, with the catalogue "List.txt"
// beside the program. When it finds no catalogue, it writes the places it looked in to standard
// error before its message box.
//
// Started without a display (no DISPLAY or WAYLAND_DISPLAY, and no Qt platform chosen with
// QT_QPA_PLATFORM or -platform), it says so in one line and exits with status 1, where Qt would
// abort with a page of notes.
//
// FENWOLD_SMOKE_TEST=1 runs it unattended, for install checks: every message goes to standard
// error instead of a box (a question is answered No, so nothing is ever written), and once the
// window is shown the program prints how many entries it loaded and quits with status 0. A
// refused start-up still ends with status 1.
#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "app/editor_help.h"
#include "app/run_editor.h"
#include "catalogue/read_ahead.h"
#include "commands/editor.h"
#include "platform/settings_store.h"
#include "qt_window/form1.h"
#include "qt_window/message_box.h"
#include "qt_window/qt_common_dialog.h"

namespace {

constexpr const char* kNoDisplayText =
    "no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); start it in "
    "a desktop session";

bool HasDisplayOrPlatform(int argc, char* argv[]) {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0) {
      return true;
    }
  }
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void RunUnattended() {
  fenwold::SetMessageBoxAnswerer([](const std::string& text, fenwold::MsgIcon,
                                    fenwold::MsgButtons buttons, const std::string& title) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    return buttons == fenwold::MsgButtons::Ok ? fenwold::MsgAnswer::Ok : fenwold::MsgAnswer::No;
  });
  // Runs once the event loop has started, that is after the Load and the first show.
  QTimer::singleShot(0, qApp, [] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!qobject_cast<fenwold::Form1*>(window) || !window->isVisible()) continue;
      const auto* list = window->findChild<QComboBox*>(QStringLiteral("cboFileList"));
      std::printf("%d entries loaded\n", list ? list->count() : 0);
      std::fflush(stdout);
      QApplication::exit(0);
      return;
    }
    std::fprintf(stderr, "the window was not shown\n");
    QApplication::exit(1);
  });
}

// --help and --version answer before Qt starts, so they need no display.
bool AnsweredFromTheCommandLine(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      const std::string_view help = fenwold::EditorHelp();
      std::fwrite(help.data(), 1, help.size(), stdout);
      return true;
    }
    if (arg == "--version") {
      std::printf("%s %s\n", fenwold::kEditorName, FENWOLD_VERSION);
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Help and version are answered without a display.
  if (AnsweredFromTheCommandLine(argc, argv)) return 0;
  if (!HasDisplayOrPlatform(argc, argv)) {
    std::fprintf(stderr, "%s: %s\n", fenwold::kEditorName, kNoDisplayText);
    return 1;
  }
  fenwold::UserSettingsStore settings;
  const std::string program_folder = fenwold::ProgramFolder();
  // The catalogue is read while Qt starts: a large one takes about as long.
  const std::unique_ptr<fenwold::CatalogueReadAhead> ahead =
      fenwold::Editor::ReadCatalogueAhead(settings, program_folder);
  // Qt's start-up prepares everything the controls need.
  QApplication app(argc, argv);
  if (qEnvironmentVariableIsSet("FENWOLD_SMOKE_TEST")) RunUnattended();
  fenwold::QtCommonDialogBackend dialogs;
  return fenwold::RunEditor(settings, program_folder, dialogs, stderr, ahead.get());
}
