// The start-up floor as a program of its own, timed from exec to its first paint beside the
// editor by fenwold_process_bench: what any program that shows the editor's window at start must
// do, and nothing more. Qt's start-up; the archive path read from the user's settings as the
// editor reads it; List.txt read from the user's configuration folder and its names found for the
// list; the window with the editor's controls and looks (bare_window.h) holding the start-up
// warning, selected; then the event loop, which paints it. It checks no position, takes no stamp
// and looks at no journal.
//
//   fenwold-bare-window [--read-ahead] [--count]
//   --read-ahead  reads the names on a thread of their own while Qt starts, as the editor reads
//                 its catalogue; without it, once Qt has started
//   --count       prints how many names the list holds once the window is shown, and quits
#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <exception>
#include <future>
#include <string>

#include "bare_window.h"
#include "commands/editor.h"
#include "commands/view.h"
#include "platform/path.h"
#include "platform/settings_store.h"
#include "platform/user_config.h"
#include "qt_window/entry_text_edit.h"
#include "text/codepage.h"

int main(int argc, char* argv[]) {
  using namespace fenwold;
  bool read_ahead = false, count = false;
  for (int i = 1; i < argc; ++i) {
    read_ahead = read_ahead || std::strcmp(argv[i], "--read-ahead") == 0;
    count = count || std::strcmp(argv[i], "--count") == 0;
  }
  try {
    UserSettingsStore settings;
    const std::string catalogue = JoinPath(UserConfigFolder(), kCatalogueName);
    std::future<CatalogueNames> names;
    if (read_ahead) names = std::async(std::launch::async, bench::ReadNamesForTheList, catalogue);
    QApplication app(argc, argv);
    const std::string gob = settings.Read(kSettingsApp, kSettingsSection, kSettingsKey);
    // The window is made before the names are added, as the editor's is before its Load.
    bench::BareWindow window(EntryTextEdit::toDisplay(DecodeCp1252(kStartupWarning)),
                             QString::fromStdString(gob));
    window.AddNames(read_ahead ? names.get() : bench::ReadNamesForTheList(catalogue));
    window.setWindowTitle(QString::fromUtf8(kWindowCaption));
    window.show();
    if (count) {
      QTimer::singleShot(0, &window, [&window] {
        std::printf("%d entries loaded\n", window.list()->count());
        QApplication::exit(0);
      });
    }
    return QApplication::exec();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fenwold-bare-window: %s\n", e.what());
    return 1;
  }
}
