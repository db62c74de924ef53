#include "dialog_catcher.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "platform/file.h"

namespace fenwold::test {

// GoogleTest finds this by argument-dependent lookup when a comparison fails; CR and LF are spelt
// out so that their differences can be seen.
void PrintTo(const ShownMessage& message, std::ostream* out) {
  std::string text;
  for (const char c : message.text) {
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else {
      text += c;
    }
  }
  *out << "{\"" << text << "\", icon " << message.icon << ", buttons 0x" << std::hex
       << message.buttons.toInt() << std::dec << ", \"" << message.title << "\"}";
}

DialogCatcher::DialogCatcher() { qApp->installEventFilter(this); }

DialogCatcher::~DialogCatcher() {
  qApp->removeEventFilter(this);
  EXPECT_TRUE(answers_.empty()) << "answers left over: " << answers_.size();
  EXPECT_TRUE(handlers_.empty()) << "dialogs expected but never shown: " << handlers_.size();
}

void DialogCatcher::Answer(std::initializer_list<QMessageBox::StandardButton> buttons) {
  answers_.insert(answers_.end(), buttons.begin(), buttons.end());
}

void DialogCatcher::Clear() {
  messages_.clear();
  moments_.clear();
}

bool DialogCatcher::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (!widget->isWindow()) return false;
  if (auto* box = qobject_cast<QMessageBox*>(widget)) {
    Caught(box);
    return false;
  }
  for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
    if (!it->matches(widget)) continue;
    // Run from the dialog's own loop, once exec() has started it.
    QTimer::singleShot(0, widget, [run = it->run, widget] { run(widget); });
    // A handler serves one dialog. The timer holds its own copy of `run`, so erasing the handler
    // here is harmless to it.
    handlers_.erase(it);
    break;
  }
  return false;
}

void DialogCatcher::Caught(QMessageBox* box) {
  messages_.push_back({box->text().toStdString(), box->icon(), box->standardButtons(),
                       box->windowTitle().toStdString()});
  const QCursor* cursor = QApplication::overrideCursor();
  moments_.push_back({box->standardButton(box->defaultButton()),
                      cursor != nullptr && cursor->shape() == Qt::WaitCursor, OpenFileCount()});

  QMessageBox::StandardButton answer = QMessageBox::Ok;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  } else if (box->standardButtons() != QMessageBox::Ok) {
    ADD_FAILURE() << "no answer scripted for the question \"" << messages_.back().text << "\"";
    answer = QMessageBox::No;
  }
  // With the box as context object, the timer is dropped if the box is destroyed first.
  QTimer::singleShot(0, box, [box, answer] {
    if (QAbstractButton* button = box->button(answer)) {
      button->click();
    } else {
      ADD_FAILURE() << "the box has no button " << answer;
      box->reject();
    }
  });
}

}  // namespace fenwold::test
