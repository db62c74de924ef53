/*
 * Turns a command's message request into a modal QMessageBox and its result back into a MsgAnswer,
 * unless a process-wide answerer is set, in which case that function decides and no box is built.
 */
#include "qt_window/message_box.h"

#include <QMessageBox>

namespace fenwold {
namespace {

MessageBoxAnswerer& Answerer() {
  // Built on first use, so a caller running during static initialisation still finds it
  // constructed.
  static MessageBoxAnswerer answerer;
  return answerer;
}

}  // namespace

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) { Answerer() = std::move(answerer); }

QString MessageDisplayText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  for (qsizetype i = 0; i < shown.size(); ++i) {
    if (shown[i] == u'\r' && (i + 1 == shown.size() || shown[i + 1] != u'\n')) {
      // The pre-increment inserts behind the CR and leaves i on the new LF, so the loop resumes
      // after the pair: "\r\r" becomes "\r\n\r\n".
      shown.insert(++i, u'\n');
    }
  }
  return shown;
}

MsgAnswer ShowMessageBox(QWidget* parent, const std::string& text, MsgIcon icon, MsgButtons buttons,
                         const std::string& title) {
  if (Answerer()) return Answerer()(text, icon, buttons, title);
  QMessageBox::Icon shown_icon = QMessageBox::Information;
  switch (icon) {
    case MsgIcon::Critical:
      shown_icon = QMessageBox::Critical;
      break;
    case MsgIcon::Question:
      shown_icon = QMessageBox::Question;
      break;
    case MsgIcon::Information:
      shown_icon = QMessageBox::Information;
      break;
  }
  const bool yes_no = buttons != MsgButtons::Ok;
  QMessageBox box(shown_icon, QString::fromStdString(title), MessageDisplayText(text),
                  yes_no ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
  // Paths and entry names are shown as written, never taken for markup.
  box.setTextFormat(Qt::PlainText);
  if (yes_no) {
    box.setDefaultButton(buttons == MsgButtons::YesNoDefaultNo ? QMessageBox::No
                                                               : QMessageBox::Yes);
  }
  const int answer = box.exec();
  if (!yes_no) return MsgAnswer::Ok;
  // Any result other than Yes counts as No.
  return answer == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
}

}  // namespace fenwold
