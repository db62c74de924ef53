// Takes the picture of the window for the documentation: opens the editor as the program does,
// with the catalogue from a given folder, selects an entry the way the user would, and saves the
// window to a PNG file.
//
//   fenwold-editor-screenshot PROGRAM_FOLDER ENTRY_NAME OUTPUT.png
#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <cstdio>

#include "platform/settings_store.h"
#include "qt_window/form1.h"
#include "qt_window/qt_common_dialog.h"

namespace {

constexpr int kGiveUpMs = 20000;  // a message box left open would otherwise wait forever
constexpr int kSettleMs = 300;    // lets the window paint after the selection

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // A steady caret: a blinking one would be caught on or off by chance.
  QApplication::setCursorFlashTime(0);
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PROGRAM_FOLDER ENTRY_NAME OUTPUT.png\n", argv[0]);
    return 2;
  }
  const QString entry = QString::fromLocal8Bit(argv[2]);
  const QString output = QString::fromLocal8Bit(argv[3]);

  fenwold::UserSettingsStore settings;
  fenwold::QtCommonDialogBackend dialogs;
  fenwold::Form1 form(settings, argv[1], dialogs);
  dialogs.SetParent(&form);
  if (form.Load() != fenwold::Editor::LoadResult::Ok) return 1;
  form.show();

  QTimer::singleShot(kGiveUpMs, &app, [] {
    std::fprintf(stderr, "the window did not settle (a message box open?)\n");
    QApplication::exit(1);
  });
  QTimer::singleShot(0, &form, [&] {
    auto* list = form.findChild<QComboBox*>(QStringLiteral("cboFileList"));
    const int index = list ? list->findText(entry) : -1;
    if (index < 0) {
      std::fprintf(stderr, "no entry named %s\n", argv[2]);
      QApplication::exit(1);
      return;
    }
    list->setCurrentIndex(index);
    emit list->activated(index);
    QTimer::singleShot(kSettleMs, &form, [&] {
      const bool saved = form.grab().save(output, "PNG");
      if (!saved) std::fprintf(stderr, "cannot write %s\n", argv[3]);
      QApplication::exit(saved ? 0 : 1);
    });
  });
  return QApplication::exec();
}
