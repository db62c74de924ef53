// The in-process window benchmarks' support: the editor window loaded and shown with in-memory
// settings, a plain text box like the editor's, and showing a window until it is laid out; with
// the floor window (bare_window.h).
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>

#include "bare_window.h"
#include "bench_fixture.h"
#include "qt_window/form1.h"

class QPlainTextEdit;

namespace fenwold::bench {

// The editor window on a program folder and archive, loaded and shown.
class LoadedEditor {
 public:
  LoadedEditor(const std::string& program_folder, const std::string& archive);
  bool loaded() const { return loaded_; }
  Form1& form() { return form_; }
  // Selects the catalogue's last entry (or a given row) as the user would and lets the window
  // lay it out and paint it.
  void SelectLastEntry();
  void SelectRow(int row);

 private:
  test::MemorySettings settings_;
  test::ScriptedDialogs dialogs_;
  Form1 form_;
  bool loaded_ = false;
};

// A plain QPlainTextEdit with the size, font and scroll bars of the editor's text box, as the
// editor window places it at its opening size; shown and laid out.
std::unique_ptr<QPlainTextEdit> PlainBoxLikeTheEditors(const std::string& program_folder,
                                                       const std::string& archive);

// The entry bytes as a plain text box takes them: CRLF as its line break.
QString PlainBoxText(std::string_view entry);

// Shows a window and processes events until it is exposed and every pending layout, resize and
// paint has been handled.
void ShowAndLayOut(QWidget& window);

}  // namespace fenwold::bench
