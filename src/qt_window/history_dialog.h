// The History… dialog of the Qt window: the recent writes to the archive, newest first, in a
// list (time, command, entry, bytes, state), with Undo for the chosen one and Close.
#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "commands/view.h"

class QPushButton;
class QTreeWidget;

namespace fenwold {

class HistoryDialog : public QDialog {
  Q_OBJECT

 public:
  HistoryDialog(const std::vector<HistoryRow>& rows, QWidget* parent);

  QTreeWidget* list() const { return list_; }
  QPushButton* undoButton() const { return undo_; }
  // The write chosen when the dialog was closed with Undo.
  std::optional<std::uint64_t> chosen() const { return chosen_; }

 private:
  void UpdateUndo();

  std::vector<HistoryRow> rows_;
  QTreeWidget* list_;
  QPushButton* undo_;
  std::optional<std::uint64_t> chosen_;
};

// The chooser the Editor asks, showing the dialog over `parent`.
class QtHistoryChooser : public HistoryChooser {
 public:
  explicit QtHistoryChooser(QWidget* parent) : parent_(parent) {}
  std::optional<std::uint64_t> ChooseWriteToUndo(const std::vector<HistoryRow>& rows) override;

 private:
  QWidget* parent_;
};

}  // namespace fenwold
