// A recording fake of the whole window for the commands' tests: every message, cursor change,
// focus move and text update is logged in the order it happens, and questions are answered from
// a script.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "commands/editor.h"
#include "commands/view.h"

namespace fenwold::test {

// A message as it was shown, with what was true at that moment.
struct Shown {
  std::string text;
  MsgIcon icon;
  MsgButtons buttons;
  std::string title;
  bool wait_cursor;
  int open_files;
};

class RecordingView : public EditorView {
 public:
  Editor* editor = nullptr;  // its RefreshStatus runs inside SetEntryText, as the box's Change
  std::vector<std::string> log;
  std::vector<Shown> shown;
  std::deque<MsgAnswer> answers;  // for Yes/No questions; Yes when none is left
  std::u16string text;
  std::vector<std::string> items;
  int index = -1;
  std::int64_t selection_start = 0;  // the box's selection, as last selected
  std::int64_t selection_length = 0;
  bool modified = false;  // the box's modified flag
  std::u16string clipboard;
  std::vector<HistoryRow> history_rows;         // as the History… dialog was last shown them
  std::optional<std::uint64_t> history_choice;  // its answer
  bool wait = false;
  bool save_enabled = false;
  std::string status, gob_text;

  void Clear() {
    log.clear();
    shown.clear();
  }
  // The user's edit: the whole text replaced, as typing would leave it, with its Change.
  void Type(std::u16string t);

  MsgAnswer Message(const std::string& text, MsgIcon icon, MsgButtons buttons,
                    const std::string& title) override;
  void SetWaitCursor(bool on) override;

  std::u16string EntryText() const override { return text; }
  std::int64_t EntryLength() const override { return static_cast<std::int64_t>(text.size()); }
  void SetEntryText(std::u16string t) override;
  void SelectEntryText(std::int64_t start, std::int64_t length) override;
  std::u16string SelectedEntryText() const override;
  void ReplaceEntrySelection(const std::u16string& t) override;
  void FocusEntryText() override { log.push_back("focus"); }
  bool EntryModified() const override { return modified; }
  void ClearEntryModified() override { modified = false; }

  std::u16string ClipboardText() const override { return clipboard; }
  void SetClipboardText(const std::u16string& t) override;

  void SetEntryFontSize(float points) override;
  void SetEntryFontName(const std::string& name) override { log.push_back("name " + name); }
  void SetEntryColor(std::uint32_t bgr) override;
  void SetEntryItalic(bool on) override {
    log.push_back(std::string("italic ") + (on ? "1" : "0"));
  }
  void SetEntryBold(bool on) override { log.push_back(std::string("bold ") + (on ? "1" : "0")); }

  void AddListItems(const CatalogueNames& names) override;
  std::string ListText() const override { return index < 0 ? "" : items[index]; }
  int ListIndex() const override { return index; }
  void SetListIndex(int i) override;

  void SetSaveEnabled(bool enabled) override;
  void SetStatus(const std::string& s) override;
  void SetGOBText(const std::string& s) override { gob_text = s; }

  std::optional<std::uint64_t> ChooseWriteToUndo(const std::vector<HistoryRow>& rows) override;
};

}  // namespace fenwold::test
