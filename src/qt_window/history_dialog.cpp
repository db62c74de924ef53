/*
 * Presents recorded writes in a modal dialog and hands back the id of the one picked for undoing,
 * or nothing. The constructor fills the list from the dialog's own copy of the rows, one item per
 * row in the same order, so an item's index is also its row's index. The button's state and the
 * accepting step both rely on that match. Nothing here performs the undo; the caller gets only the
 * id.
 */
#include "qt_window/history_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "wording/texts.h"

namespace fenwold {

HistoryDialog::HistoryDialog(const std::vector<HistoryRow>& rows, QWidget* parent)
    : QDialog(parent), rows_(rows), list_(new QTreeWidget(this)) {
  setObjectName("HistoryDialog");
  setWindowTitle(QString::fromUtf8(kHistoryTitle));
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(rows.empty() ? tr("No writes to this archive are recorded.")
                                        : tr("The recent writes to the archive, newest first. "
                                             "Undo puts back what the chosen one replaced."),
                           this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  list_->setHeaderLabels({tr("Time"), tr("Command"), tr("Entry"), tr("Bytes"), tr("State")});
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  for (const HistoryRow& row : rows_) {
    auto* item = new QTreeWidgetItem(
        list_, {QString::fromStdString(row.time), QString::fromStdString(row.command),
                QString::fromStdString(row.entry), QString::number(row.bytes),
                QString::fromStdString(row.state)});
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
  }
  list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(list_);
  auto* buttons = new QDialogButtonBox(this);
  undo_ = buttons->addButton(tr("&Undo"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Close);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // The index is -1 when no item is current, so it is tested before it is used on rows_. chosen_
    // is set before accept(), so an accepted dialog has an id to return.
    const int at = list_->indexOfTopLevelItem(list_->currentItem());
    if (at >= 0 && rows_[static_cast<std::size_t>(at)].can_undo) {
      chosen_ = rows_[static_cast<std::size_t>(at)].id;
      accept();
    }
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(list_, &QTreeWidget::currentItemChanged, this, &HistoryDialog::UpdateUndo);
  if (!rows_.empty()) list_->setCurrentItem(list_->topLevelItem(0));
  // Needed for an empty list: no item becomes current, no signal arrives, and Undo would stay
  // enabled.
  UpdateUndo();
  resize(720, 360);
}

void HistoryDialog::UpdateUndo() {
  const int at = list_->indexOfTopLevelItem(list_->currentItem());
  undo_->setEnabled(at >= 0 && rows_[static_cast<std::size_t>(at)].can_undo);
}

std::optional<std::uint64_t> QtHistoryChooser::ChooseWriteToUndo(
    const std::vector<HistoryRow>& rows) {
  HistoryDialog dialog(rows, parent_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.chosen();
}

}  // namespace fenwold
