/*
 * Runs one window from construction to the end of the event loop, with the dialogs parented to it
 * only in between.
 */
#include "app/run_editor.h"

#include <QApplication>

#include "app/catalogue_report.h"
#include "qt_window/form1.h"
#include "qt_window/qt_common_dialog.h"

namespace fenwold {

int RunEditor(SettingsStore& settings, const std::string& program_folder,
              QtCommonDialogBackend& dialogs, std::FILE* console, CatalogueReadAhead* ahead) {
  Form1 form(settings, program_folder, dialogs);
  form.editor().ReportCatalogueSearchTo([&form, console](const std::vector<std::string>& places) {
    const std::string report = NoCatalogueReport(places, form.editor().gob_path());
    std::fwrite(report.data(), 1, report.size(), console);
    std::fflush(console);
  });
  QApplication::setWindowIcon(form.windowIcon());
  dialogs.SetParent(&form);
  // One exit for both outcomes: a refused Load gives 1 without entering the event loop, and still
  // reaches the line that clears the parent while form exists.
  const int status = [&form, ahead] {
    if (form.Load(ahead) != Editor::LoadResult::Ok) return 1;
    form.show();
    return QApplication::exec();
  }();
  dialogs.SetParent(nullptr);  // the window goes now
  return status;
}

}  // namespace fenwold
