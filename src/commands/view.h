// What the commands need of the window and the platform, as small role interfaces: a window
// implements them all (EditorView), a test fake only those its test needs. All text here is UTF-8,
// except the entry text, which is the exact characters of the entry (one per archive byte, CRLF
// as two).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "platform/settings_store.h"
#include "text/codepage.h"
#include "wording/texts.h"

namespace fenwold {

enum class MsgIcon { Critical, Question, Information };
// The buttons of a box, and which of them Enter answers.
enum class MsgButtons {
  Ok,
  YesNo,           // Yes is the default button
  YesNoDefaultNo,  // No is the default button: for questions whose Yes loses the user's work
};
enum class MsgAnswer { Ok, Yes, No };

// Messages and questions: a modal box; the text's lines are separated as the caller wrote them.
class Messages {
 public:
  virtual ~Messages() = default;
  virtual MsgAnswer Message(const std::string& text, MsgIcon icon, MsgButtons buttons,
                            const std::string& title) = 0;
};

// The screen-wide wait cursor, one on/off switch.
class WaitCursor {
 public:
  virtual ~WaitCursor() = default;
  virtual void SetWaitCursor(bool wait) = 0;
};

// txtFile, its text and focus. Setting the text raises the text's Change (which calls
// Editor::RefreshStatus) once, leaves the caret at the beginning and clears the modified flag.
// The text is handed over, so that a box may keep it without a copy.
class EntryBox {
 public:
  virtual ~EntryBox() = default;
  virtual std::u16string EntryText() const = 0;
  virtual std::int64_t EntryLength() const = 0;  // characters of EntryText(), cheaply
  virtual void SetEntryText(std::u16string text) = 0;
  // The same for an entry's archive bytes: a box whose text is held in a form of its own may
  // decode them straight into it, with no copy of the entry text between. `done_with_bytes` is
  // called once the bytes have been decoded, before the box takes the text, so that a long
  // entry's bytes can go before the box makes its own copies.
  virtual void SetEntryBytes(std::string_view bytes, const std::function<void()>& done_with_bytes) {
    std::u16string text = DecodeCp1252(bytes);
    done_with_bytes();
    SetEntryText(std::move(text));
  }
  virtual void SelectEntryText(std::int64_t start, std::int64_t length) = 0;
  // The selected characters, empty with none selected.
  virtual std::u16string SelectedEntryText() const = 0;
  // The selection replaced by `text` as one edit of the user's, which raises the Change once and
  // sets the modified flag: with none selected, `text` goes in at the caret; an empty `text`
  // removes what is selected.
  virtual void ReplaceEntrySelection(const std::u16string& text) = 0;
  virtual void FocusEntryText() = 0;
  // Whether the user may have changed the text since it was last set or the flag cleared: false
  // means unchanged for certain, true means "compare to know".
  virtual bool EntryModified() const = 0;
  virtual void ClearEntryModified() = 0;
};

// The system clipboard's text.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Empty when the clipboard holds no text.
  virtual std::u16string ClipboardText() const = 0;
  // Sets the text only: whatever else the clipboard holds is not emptied first.
  virtual void SetClipboardText(const std::u16string& text) = 0;
};

// txtFile's font and colour, as the font chooser applies them.
class EntryFont {
 public:
  virtual ~EntryFont() = default;
  virtual void SetEntryFontSize(float points) = 0;
  virtual void SetEntryFontName(const std::string& name) = 0;
  virtual void SetEntryColor(std::uint32_t bgr) = 0;  // 0x00BBGGRR, as the font dialog gives it
  virtual void SetEntryItalic(bool italic) = 0;
  virtual void SetEntryBold(bool bold) = 0;
};

// cboFileList. AddListItems appends the names in order, all at once, and leaves the selection as
// it was (none, when the list starts empty).
class EntryList {
 public:
  virtual ~EntryList() = default;
  virtual void AddListItems(const CatalogueNames& names) = 0;
  virtual std::string ListText() const = 0;  // the selected item's text, empty with none
  virtual int ListIndex() const = 0;         // -1 with none selected
  // Selects an item (-1: none) as the program, not as the user: no selection handler runs.
  virtual void SetListIndex(int index) = 0;
};

// The status texts and the Save button's state.
class StatusTexts {
 public:
  virtual ~StatusTexts() = default;
  virtual void SetSaveEnabled(bool enabled) = 0;         // cmdSave
  virtual void SetStatus(const std::string& text) = 0;   // lblStatus
  virtual void SetGOBText(const std::string& text) = 0;  // txtGOBFile
};

// One recent write as the History… dialog lists it.
struct HistoryRow {
  std::uint64_t id;
  std::string time;     // "2026-12-22 07:01:02 UTC"
  std::string command;  // "Save", "write", "import 'x.cfg'", "undo 3", ...
  std::string entry;    // the entry's name, or "patch"
  std::int64_t bytes;   // how many bytes it wrote
  std::string state;    // "done", "undone", "rolled back", "abandoned", "unfinished"
  bool can_undo;
};

// The History… dialog: the recent writes, newest first, with an Undo button for the chosen one.
class HistoryChooser {
 public:
  virtual ~HistoryChooser() = default;
  // The id of the write the user chose to undo; none when the dialog was closed.
  virtual std::optional<std::uint64_t> ChooseWriteToUndo(const std::vector<HistoryRow>& rows) = 0;
};

// A whole window: every role.
class EditorView : public Messages,
                   public WaitCursor,
                   public EntryBox,
                   public Clipboard,
                   public EntryFont,
                   public EntryList,
                   public StatusTexts,
                   public HistoryChooser {};

// The roles the Editor works through; each may be a different object.
struct EditorRoles {
  Messages& messages;
  WaitCursor& wait_cursor;
  EntryBox& entry_box;
  Clipboard& clipboard;
  EntryFont& entry_font;
  EntryList& list;
  StatusTexts& status;
  HistoryChooser& history;
};

inline EditorRoles RolesOf(EditorView& view) {
  return {view, view, view, view, view, view, view, view};
}

}  // namespace fenwold
