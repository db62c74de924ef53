// What the commands need of the window and the platform, as small pure interfaces. The Qt window
// implements them; tests implement them with recording fakes.
#pragma once

#include <cstdint>
#include <string>

#include "ground/catalogue.h"
#include "ground/settings_store.h"

namespace fenwold {

enum class MsgIcon { Critical, Question, Information };
enum class MsgButtons { Ok, YesNo };  // with Yes and No, Yes is the default button
enum class MsgAnswer { Ok, Yes, No };

inline constexpr const char* kAppTitle = "Fenwold Config File Editor";
inline constexpr const char* kWindowCaption = "Fenwold Config Editor";

// All text in this interface is UTF-8, except the entry text, which is the exact characters of
// the entry (one per archive byte, CRLF as two).
class EditorView {
 public:
  virtual ~EditorView() = default;

  // A modal message box; the text's lines are separated as the caller wrote them.
  virtual MsgAnswer Message(const std::string& text, MsgIcon icon, MsgButtons buttons,
                            const std::string& title) = 0;
  // The screen-wide wait cursor on or off.
  virtual void SetWaitCursor(bool wait) = 0;

  // txtFile. Setting the text raises the text's Change (which calls Editor::RefreshStatus) once
  // and leaves the caret at the beginning. The text is handed over, so that a view may keep it
  // without a copy.
  virtual std::u16string EntryText() const = 0;
  virtual std::int64_t EntryLength() const = 0;  // characters of EntryText(), cheaply
  virtual void SetEntryText(std::u16string text) = 0;
  virtual void SelectEntryText(std::int64_t start, std::int64_t length) = 0;
  virtual void FocusEntryText() = 0;
  virtual void SetEntryFont(float size_points) = 0;
  virtual void SetEntryFontName(const std::string& name) = 0;
  virtual void SetEntryColor(std::uint32_t bgr) = 0;  // 0x00BBGGRR, as the font dialog gives it
  virtual void SetEntryItalic(bool italic) = 0;
  virtual void SetEntryBold(bool bold) = 0;

  // cboFileList. Appends the names in order, all at once, and leaves the selection as it was
  // (none, when the list starts empty).
  virtual void AddListItems(const CatalogueNames& names) = 0;
  virtual std::string ListText() const = 0;  // the selected item's text, empty with none
  virtual int ListIndex() const = 0;         // -1 with none selected

  virtual void SetSaveEnabled(bool enabled) = 0;         // cmdSave
  virtual void SetStatus(const std::string& text) = 0;   // lblStatus
  virtual void SetGOBText(const std::string& text) = 0;  // txtGOBFile
};

}  // namespace fenwold
