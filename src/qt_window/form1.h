// The editor's one window. It builds the controls from the layout table, hands each control's
// event to Editor::Run with the command the table names for it, and implements what the commands
// need of a window (EditorView) with Qt: message boxes, the wait cursor, the entry text box, the
// clipboard, the list, the labels and the History… dialog.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/common_dialog.h"
#include "commands/editor.h"
#include "commands/layout.h"
#include "commands/view.h"
#include "qt_window/history_dialog.h"

class QComboBox;

namespace fenwold {

class CatalogueListModel;
class EntryTextEdit;

// Device-independent pixels for a rectangle in twips; edges are rounded, so controls that meet in
// twips meet in pixels too.
QRect TwipsToPixels(const TwipRect& twips);

class Form1 : public QWidget, public EditorView {
  Q_OBJECT

 public:
  // `dialogs` shows the file and font dialogs of the shared common dialog.
  Form1(SettingsStore& settings, std::string program_folder, CommonDialogBackend& dialogs,
        QWidget* parent = nullptr);
  ~Form1() override;

  // The Load of the window, run before it is first shown. Anything but Ok has shown its message,
  // and the program ends. `ahead`: the catalogue's reading made ahead, if any
  // (Editor::ReadCatalogueAhead).
  Editor::LoadResult Load(CatalogueReadAhead* ahead = nullptr);

  // The place and size of one of the window's controls in twips, as last placed: the designed
  // values until the Resize places txtFile, Frame1 and cmdAbout.
  TwipRect Twips(const QWidget* control) const;
  // The Resize for an inner area of the given size in twips (the window's own Resize passes its
  // client size, with no height while minimized).
  void ResizeForm(int inner_width, int inner_height);

  const Editor& editor() const { return editor_; }
  Editor& editor() { return editor_; }

  // EditorView
  MsgAnswer Message(const std::string& text, MsgIcon icon, MsgButtons buttons,
                    const std::string& title) override;
  void SetWaitCursor(bool wait) override;
  std::u16string EntryText() const override;
  std::int64_t EntryLength() const override;
  void SetEntryText(std::u16string text) override;
  void SetEntryBytes(std::string_view bytes, const std::function<void()>& done_with_bytes) override;
  void SelectEntryText(std::int64_t start, std::int64_t length) override;
  std::u16string SelectedEntryText() const override;
  void ReplaceEntrySelection(const std::u16string& text) override;
  void FocusEntryText() override;
  bool EntryModified() const override;
  void ClearEntryModified() override;
  std::u16string ClipboardText() const override;
  void SetClipboardText(const std::u16string& text) override;
  void SetEntryFontSize(float points) override;
  void SetEntryFontName(const std::string& name) override;
  void SetEntryColor(std::uint32_t bgr) override;
  void SetEntryItalic(bool italic) override;
  void SetEntryBold(bool bold) override;
  void AddListItems(const CatalogueNames& names) override;
  std::string ListText() const override;
  int ListIndex() const override;
  void SetListIndex(int index) override;
  void SetSaveEnabled(bool enabled) override;
  void SetStatus(const std::string& text) override;
  void SetGOBText(const std::string& text) override;
  std::optional<std::uint64_t> ChooseWriteToUndo(const std::vector<HistoryRow>& rows) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void Connect();
  void Place(ControlId id);
  void ResizeFromClientArea();
  void ChangeEntryFont(const std::function<void(QFont&)>& change);

  QWidget* Widget(ControlId id) const { return controls_[static_cast<std::size_t>(id)]; }
  EntryTextEdit* Box() const;  // txtFile
  QComboBox* List() const;     // cboFileList

  CommonDialog dialog_;  // dlgCommonDialog
  Editor editor_;
  QtHistoryChooser history_{this};  // the entry box's History…
  bool waiting_ = false;            // the wait cursor is one on/off property, not a stack

  std::vector<QWidget*> controls_ = std::vector<QWidget*>(Form1Controls().size());  // by ControlId
  CatalogueListModel* list_model_ = nullptr;                                        // cboFileList's
  FormPlaces places_;
};

}  // namespace fenwold
