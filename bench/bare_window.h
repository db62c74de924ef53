// The toolkit's floor for the editor window: a plain QWidget with as many child widgets of the
// same kinds as Form1 (a text box, a list, a line edit, four labels, seven push buttons and a
// frame) at about the same places and with the same looks, with no behaviour behind them. It
// needs Qt's widgets and the window library's list model and pictures alone, so that the floor
// program (bare_window_main.cpp) loads no library the editor does not.
#pragma once

#include <QString>
#include <QWidget>
#include <string>

#include "catalogue/catalogue.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace fenwold {
class CatalogueListModel;
}

namespace fenwold::bench {

class BareWindow : public QWidget {
 public:
  // The list shows `names` through the editor's own list model; the text box holds `text`, the
  // locked line the archive path.
  BareWindow(const CatalogueNames& names, const QString& text, const QString& gob_path = {});
  // The same with the list empty, for the names to be added later, as the editor's Load adds
  // them to its window.
  BareWindow(const QString& text, const QString& gob_path);
  void AddNames(const CatalogueNames& names);

  QPlainTextEdit* text_box() const { return text_box_; }
  QComboBox* list() const { return list_; }
  QLabel* status() const { return status_; }

 private:
  QPlainTextEdit* text_box_ = nullptr;
  QComboBox* list_ = nullptr;
  CatalogueListModel* model_ = nullptr;
  QLabel* status_ = nullptr;
};

// What a program showing the list must do with List.txt: read it and find each record's name,
// with the catalogue reader (the fastest this project knows), nothing else.
CatalogueNames ReadNamesForTheList(const std::string& catalogue_path);

}  // namespace fenwold::bench
