#include "app/run_editor.h"

#include <QApplication>

#include "qt_window/form1.h"
#include "qt_window/qt_common_dialog.h"

namespace fenwold {

int RunEditor(SettingsStore& settings, const std::string& program_folder,
              QtCommonDialogBackend& dialogs, CatalogueReadAhead* ahead) {
  Form1 form(settings, program_folder, dialogs);
  QApplication::setWindowIcon(form.windowIcon());
  dialogs.SetParent(&form);
  const int status = [&form, ahead] {
    if (form.Load(ahead) != Editor::LoadResult::Ok) return 1;
    form.show();
    return QApplication::exec();
  }();
  dialogs.SetParent(nullptr);  // the window goes now
  return status;
}

}  // namespace fenwold
