// The list model of cboFileList: the catalogue's names served straight from the catalogue's one
// buffer, each made a Qt string only when the list asks for it (a catalogue can hold a million
// names, of which a list shows a dozen at a time).
#pragma once

#include <QAbstractListModel>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace fenwold {

class CatalogueListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit CatalogueListModel(QObject* parent = nullptr);

  // Appends the names after those already held; the names share the catalogue's bytes.
  void Append(const CatalogueNames& names);
  // The name of a row as UTF-8, without going through a Qt string.
  std::string Utf8(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  struct Part {
    CatalogueNames names;
    int first_row;
  };
  const Part& PartOf(int row) const;

  std::vector<Part> parts_;
  int rows_ = 0;
};

}  // namespace fenwold
