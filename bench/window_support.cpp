/*
 * Shows an editor window or a plain text box and runs the Qt event loop, so pending layout and
 * painting are handled before control returns to the benchmark.
 */
#include "window_support.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTest>

#include "bench_fixture.h"
#include "qt_window/form1.h"

namespace fenwold::bench {

LoadedEditor::LoadedEditor(const std::string& program_folder, const std::string& archive)
    : settings_(archive), form_(settings_, program_folder, dialogs_) {
  // A failed load leaves the window unshown; callers check loaded() first.
  loaded_ = form_.Load() == Editor::LoadResult::Ok;
  if (loaded_) ShowAndLayOut(form_);
}

void LoadedEditor::SelectLastEntry() {
  SelectRow(form_.findChild<QComboBox*>(QStringLiteral("cboFileList"))->count() - 1);
}

void LoadedEditor::SelectRow(int row) {
  auto* list = form_.findChild<QComboBox*>(QStringLiteral("cboFileList"));
  list->setCurrentIndex(row);
  // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so it is emitted
  // here, even when the row was already current.
  emit list->activated(row);
  QCoreApplication::processEvents();
}

std::unique_ptr<QPlainTextEdit> PlainBoxLikeTheEditors(const std::string& program_folder,
                                                       const std::string& archive) {
  LoadedEditor editor(program_folder, archive);  // placed as the window's Resize does
  const auto* model = editor.form().findChild<QWidget*>(QStringLiteral("txtFile"));
  auto box = std::make_unique<QPlainTextEdit>();
  // Font and size are copied because the editor is destroyed on return.
  box->setFont(model->font());
  box->resize(model->size());
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  editor.form().hide();
  ShowAndLayOut(*box);
  return box;
}

QString PlainBoxText(std::string_view entry) {
  QString text = QString::fromLatin1(entry.data(), static_cast<qsizetype>(entry.size()));
  // "a\r\nb" shrinks from 4 characters to 3; a lone CR or LF stays.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return text;
}

void ShowAndLayOut(QWidget& window) {
  window.show();
  (void)QTest::qWaitForWindowExposed(&window);
  QCoreApplication::processEvents();
}

}  // namespace fenwold::bench
