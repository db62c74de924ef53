#include "bare_window.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "bench_fixture.h"
#include "qt_window/form1.h"

namespace fenwold::bench {

// Form1's opening size and places, in pixels.
BareWindow::BareWindow(const QStringList& names, const QString& text) {
  resize(532, 422);

  text_box_ = new QPlainTextEdit(this);
  text_box_->setGeometry(3, 73, 529, 316);
  text_box_->setPlainText(text);

  (new QLabel(QStringLiteral("List :"), this))->setGeometry(8, 16, 25, 17);
  list_ = new QComboBox(this);
  list_->setGeometry(40, 16, 233, 21);
  list_->addItems(names);
  list_->setCurrentIndex(-1);

  const int button_left[] = {280, 328, 368, 424, 472};
  for (const int left : button_left) {
    (new QPushButton(QStringLiteral("Button"), this))->setGeometry(left, 8, 41, 33);
  }
  auto* frame = new QFrame(this);
  frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
  frame->setGeometry(3, 387, 441, 33);
  (new QPushButton(QStringLiteral("About"), this))->setGeometry(451, 392, 57, 25);

  (new QLabel(QStringLiteral("GOB"), this))->setGeometry(0, 48, 25, 17);
  auto* path = new QLineEdit(this);
  path->setReadOnly(true);
  path->setGeometry(32, 48, 457, 19);
  (new QPushButton(QStringLiteral("..."), this))->setGeometry(496, 46, 25, 22);

  (new QLabel(QStringLiteral("Current Bytes / Bytes Opened"), frame))->setGeometry(16, 8, 153, 17);
  status_ = new QLabel(QStringLiteral("Label2"), frame);
  status_->setGeometry(184, 8, 129, 17);
}

LoadedEditor::LoadedEditor(const std::string& program_folder, const std::string& archive)
    : settings_(archive), form_(settings_, program_folder, dialogs_) {
  loaded_ = form_.Load() == Editor::LoadResult::Ok;
  if (loaded_) ShowAndLayOut(form_);
}

void LoadedEditor::SelectLastEntry() {
  auto* list = form_.findChild<QComboBox*>(QStringLiteral("cboFileList"));
  const int last = list->count() - 1;
  list->setCurrentIndex(last);
  emit list->activated(last);
  QCoreApplication::processEvents();
}

std::unique_ptr<QPlainTextEdit> PlainBoxLikeTheEditors(const std::string& program_folder,
                                                       const std::string& archive) {
  LoadedEditor editor(program_folder, archive);  // placed as the window's Resize does
  const auto* model = editor.form().findChild<QWidget*>(QStringLiteral("txtFile"));
  auto box = std::make_unique<QPlainTextEdit>();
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
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return text;
}

void ShowAndLayOut(QWidget& window) {
  window.show();
  (void)QTest::qWaitForWindowExposed(&window);
  QCoreApplication::processEvents();
}

QStringList ToQStringList(const std::vector<std::string>& names) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(names.size()));
  for (const std::string& name : names) list.append(QString::fromStdString(name));
  return list;
}

}  // namespace fenwold::bench
