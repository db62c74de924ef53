// Answers the modal message boxes and dialogs that a command opens, from an application-wide
// show-event filter: each box is recorded as it appears (with the state of the wait cursor and
// of the open files at that moment) and then answered with the next scripted button.
#pragma once

#include <QMessageBox>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace fenwold::test {

struct ShownMessage {
  std::string text;  // as the box shows it
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  std::string title;
  bool operator==(const ShownMessage&) const = default;
};
void PrintTo(const ShownMessage& message, std::ostream* out);

// What else was true while a box was on screen.
struct MessageMoment {
  QMessageBox::StandardButton default_button = QMessageBox::NoButton;
  bool wait_cursor = false;
  int open_files = 0;
};

class DialogCatcher : public QObject {
 public:
  DialogCatcher();
  ~DialogCatcher() override;

  // Buttons for the next message boxes, in order. A box with an OK button alone is answered OK
  // when none is left; a question with none left is a test failure and is answered No.
  void Answer(std::initializer_list<QMessageBox::StandardButton> buttons);

  // The next shown dialog that is a T (message boxes excepted) is handed to `answer` from the
  // dialog's own event loop; `answer` must close it.
  template <class T>
  void OnNext(std::function<void(T*)> answer) {
    handlers_.push_back({[](QWidget* shown) { return qobject_cast<T*>(shown) != nullptr; },
                         [answer](QWidget* shown) { answer(qobject_cast<T*>(shown)); }});
  }

  const std::vector<ShownMessage>& messages() const { return messages_; }
  const std::vector<MessageMoment>& moments() const { return moments_; }
  void Clear();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Caught(QMessageBox* box);

  std::deque<QMessageBox::StandardButton> answers_;
  struct Handler {
    std::function<bool(QWidget*)> matches;
    std::function<void(QWidget*)> run;
  };
  std::vector<Handler> handlers_;
  std::vector<ShownMessage> messages_;
  std::vector<MessageMoment> moments_;
};

}  // namespace fenwold::test
