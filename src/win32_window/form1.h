// The editor's window on Windows, made of the system's own controls: a multi-line EDIT for the
// entry text, a drop-down-list COMBOBOX, owner-drawn picture buttons, STATIC labels whose access
// keys move the focus on, a frame and tooltips. It builds the controls from the layout table at
// the window's DPI (per monitor), hands each control's notification to Editor::Run with the
// command the table names for it, and implements what the commands need of a window
// (EditorView): message boxes, the wait cursor, the text box and its menu, the clipboard, the
// list, the labels and the History… dialog.
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "commands/common_dialog.h"
#include "commands/editor.h"
#include "commands/layout.h"
#include "commands/view.h"
#include "win32_window/caption_button.h"
#include "win32_window/history_dialog.h"

namespace fenwold {

class Form1 : public EditorView {
 public:
  // `dialogs` shows the file and font dialogs of the shared common dialog. The window is made
  // hidden, centred on its screen, with every control at its designed place.
  Form1(SettingsStore& settings, std::string program_folder, CommonDialogBackend& dialogs,
        HINSTANCE instance = GetModuleHandleW(nullptr));
  ~Form1() override;
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // The Load of the window, run before it is first shown. Anything but Ok has shown its message,
  // and the program ends.
  Editor::LoadResult Load();
  // Shows the window (the first show runs the first Resize) and gives txtFile the focus.
  void Show(int show_command = SW_SHOWNORMAL);

  // The keyboard of a dialog (Tab, the arrow keys between buttons, the access keys) and Ctrl+S
  // for Save. The message loop hands every message here first; true means it has been handled.
  bool TranslateDialogKeys(MSG& message);

  HWND hwnd() const { return hwnd_; }
  HWND Tooltips() const { return tooltip_; }
  HWND Control(ControlId id) const { return controls_[Index(id)]; }
  // The place and size of a control in twips, as last placed: the designed values until the
  // Resize places txtFile, Frame1 and cmdAbout.
  TwipRect Twips(ControlId id) const { return places_[id]; }
  int Dpi() const { return dpi_; }
  // The Resize for an inner area of the given size in twips (the window's own Resize passes its
  // client size, with no height while minimized).
  void ResizeForm(int inner_width, int inner_height);

  const Editor& editor() const { return editor_; }
  Editor& editor() { return editor_; }

  // The text box's menu (right click, or the menu key): the system's own items first (Undo,
  // Cut, Copy, Paste, Delete, Select All), then the program's, EntryMenuCommands() in order from
  // UndoLastSave on ("Undo Last Save of This Entry", "History…").
  enum class BoxMenuItem { Undo = 1, Cut, Copy, Paste, Delete, SelectAll, UndoLastSave, History };
  // What choosing an item does, as the menu's choice runs it.
  void OnBoxMenu(BoxMenuItem item);

  // EditorView
  MsgAnswer Message(const std::string& text, MsgIcon icon, MsgButtons buttons,
                    const std::string& title) override;
  void SetWaitCursor(bool wait) override;
  std::u16string EntryText() const override;
  std::int64_t EntryLength() const override;
  void SetEntryText(std::u16string text) override;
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

 private:
  static constexpr std::size_t Index(ControlId id) { return static_cast<std::size_t>(id); }
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                      UINT_PTR id, DWORD_PTR form);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);

  void BuildControls();
  void AddTooltips();
  void MakeFonts();
  void DeleteFonts();
  void ApplyFonts();
  void Place(ControlId id, UINT flags = 0);
  void PlaceAll();
  void SizeForOpening();
  void ResizeFromClientArea();
  void OnCommand(int id, int code);
  void OnDpiChanged(int dpi, const RECT& suggested);
  void RebuildEntryFont();
  void FitListHeight();

  void ShowBoxMenu(LPARAM at);
  // The text on the clipboard (its text only), false when it could not be put there.
  bool PutOnClipboard(const std::u16string& text);

  HINSTANCE instance_;
  HWND hwnd_ = nullptr;
  int dpi_ = 96;
  bool shown_ = false;    // the Resize runs from the first show on
  bool waiting_ = false;  // the wait cursor is one on/off property, not a stack
  bool setting_text_ = false;

  CommonDialog dialog_;  // dlgCommonDialog
  Editor editor_;
  Win32HistoryChooser history_;  // the text box's History…

  std::vector<HWND> controls_ = std::vector<HWND>(Form1Controls().size());  // by ControlId
  FormPlaces places_;
  HWND tooltip_ = nullptr;
  HWND last_focus_ = nullptr;  // given back when the window is active again
  bool destroying_ = false;

  HFONT window_font_ = nullptr;  // every control but cmdGOBFile and txtFile
  HFONT gob_button_font_ = nullptr;
  HFONT entry_font_ = nullptr;
  LOGFONTW entry_logfont_{};  // txtFile's font but its height, which entry_points_ gives
  float entry_points_ = 0;
  COLORREF entry_color_ = 0;
  bool entry_color_set_ = false;
  std::array<HBITMAP, 3> pictures_{};               // save, copy, paste as drawn
  std::array<ButtonPicture, 3> scaled_pictures_{};  // at the window's DPI
};

}  // namespace fenwold
