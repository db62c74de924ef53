// The toolkit's floor for the editor window: a plain QWidget with as many child widgets of the
// same kinds as Form1 (a text box, a list, a line edit, four labels, seven push buttons and a
// frame) at about the same places and with the same looks, with no behaviour behind them.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench_fixture.h"
#include "qt_window/form1.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace fenwold::bench {

class BareWindow : public QWidget {
 public:
  // The list shows `names` through the editor's own list model; the text box holds `text`, the
  // locked line the archive path.
  BareWindow(const CatalogueNames& names, const QString& text, const QString& gob_path = {});

  QPlainTextEdit* text_box() const { return text_box_; }
  QComboBox* list() const { return list_; }
  QLabel* status() const { return status_; }

 private:
  QPlainTextEdit* text_box_ = nullptr;
  QComboBox* list_ = nullptr;
  QLabel* status_ = nullptr;
};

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

// What a program showing the list must do with List.txt: read it and find each record's name,
// with the catalogue reader (the fastest this project knows), nothing else.
CatalogueNames ReadNamesForTheList(const std::string& catalogue_path);

}  // namespace fenwold::bench
