#include "qt_window/catalogue_list_model.h"

#include <algorithm>

#include "text/codepage.h"

namespace fenwold {

CatalogueListModel::CatalogueListModel(QObject* parent) : QAbstractListModel(parent) {}

void CatalogueListModel::Append(const CatalogueNames& names) {
  // An empty part would give beginInsertRows() a last row before its first.
  if (names.empty()) return;
  beginInsertRows(QModelIndex(), rows_, rows_ + static_cast<int>(names.size()) - 1);
  parts_.push_back({names, rows_});
  rows_ += static_cast<int>(names.size());
  endInsertRows();
}

const CatalogueListModel::Part& CatalogueListModel::PartOf(int row) const {
  // The last part that starts at or before the row; there is nearly always just one.
  const auto after = std::upper_bound(parts_.begin(), parts_.end(), row,
                                      [](int r, const Part& part) { return r < part.first_row; });
  return *(after - 1);
}

std::string CatalogueListModel::Utf8(int row) const {
  if (row < 0 || row >= rows_) return {};
  const Part& part = PartOf(row);
  return part.names[static_cast<std::size_t>(row - part.first_row)];
}

int CatalogueListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

QVariant CatalogueListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_ || index.column() != 0 ||
      (role != Qt::DisplayRole && role != Qt::EditRole)) {
    return {};
  }
  const Part& part = PartOf(index.row());
  const std::string_view bytes =
      part.names.Bytes(static_cast<std::size_t>(index.row() - part.first_row));
  const auto size = static_cast<qsizetype>(bytes.size());
  if (part.names.utf8()) return QString::fromUtf8(bytes.data(), size);
  // Each code page byte becomes exactly one QChar, so the loop fills the whole uninitialized
  // string.
  QString text(size, Qt::Uninitialized);
  QChar* out = text.data();
  for (const char byte : bytes) *out++ = QChar(ByteToChar(static_cast<unsigned char>(byte)));
  return text;
}

}  // namespace fenwold
