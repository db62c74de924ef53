// The entry text box. The entry text (exact characters, CRLF as two) is the truth; the box shows
// a view of it through an explicit mapping both ways, because Qt's text widgets turn CRLF, lone
// CR and lone LF alike into one paragraph break and their plain-text export rewrites some
// characters:
//   entry CRLF    <-> a paragraph break in the box (what Enter types)
//   entry lone CR <-> U+240D (the CR symbol)
//   entry lone LF <-> U+240A (the LF symbol)
//   every other character is shown as itself.
// Neither symbol is in the code page, so the mapping is one-to-one on every entry text. Few fonts
// have glyphs for the two symbols, so the box draws them itself, whatever the font: a small boxed
// "CR" or "LF" in a space of its own width.
#pragma once

#include <QPlainTextEdit>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "commands/command_id.h"

namespace fenwold {

class LineEndMarks;

class EntryTextEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit EntryTextEdit(QWidget* parent = nullptr);
  ~EntryTextEdit() override;

  // The whole entry text, mapped back from the box.
  std::u16string entryText() const;
  // The number of entry-text characters (a CRLF counts two), without converting the text.
  std::int64_t entryLength() const;
  // Replaces the whole text; emits entryTextChanged() exactly once and leaves the caret at the
  // beginning.
  void setEntryText(std::u16string text);
  // The same for the entry's archive bytes, decoded straight into the box's text;
  // `done_with_bytes`, when given, is called once they have been decoded, before the document
  // takes the text.
  void setEntryBytes(std::string_view bytes, const std::function<void()>& done_with_bytes = {});
  // Selects entry-text characters [start, start + length), counted as in entryLength().
  void selectEntryRange(std::int64_t start, std::int64_t length);
  // The selected text as entry text, and replacing the selection by entry text (an insertion
  // at the caret when nothing is selected). Used by copy, paste and the clipboard shortcuts.
  std::u16string selectedEntryText() const;
  void replaceSelection(const std::u16string& text);

  // The two mappings, exposed for tests and for the clipboard.
  static QString toDisplay(std::u16string_view entry);
  // toDisplay(DecodeCp1252(bytes)), without the entry text between.
  static QString bytesToDisplay(std::string_view bytes);
  static std::u16string fromDisplay(const QString& display);  // display: document raw text

  // The box's menu (right click, or the menu key): the toolkit's own items first (Undo, Cut,
  // Copy, Paste, Select All), then the program's (EntryMenuCommands: "Undo Last Save of This
  // Entry" and "History…"), each of which emits menuCommandChosen(). The caller owns the menu.
  QMenu* createEntryContextMenu();

 signals:
  // Every change of the text, typed, pasted or set by the program (the status refresh).
  void entryTextChanged();
  // One of the program's items of the menu was chosen.
  void menuCommandChosen(fenwold::CommandId command);

 protected:
  QMimeData* createMimeDataFromSelection() const override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void setDisplayText(const QString& display);
  // The document position of an entry offset; an offset inside a CRLF goes before the break, or
  // after it when after_break is set.
  int documentPosition(std::int64_t entry_offset, bool after_break) const;

  void PaintLineEndMarks();

  bool setting_text_ = false;  // setEntryText() signals the change itself, once
  LineEndMarks* marks_;
};

}  // namespace fenwold
