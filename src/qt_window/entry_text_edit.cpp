#include "qt_window/entry_text_edit.h"

#include <QContextMenuEvent>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "commands/layout.h"
#include "text/codepage.h"

namespace fenwold {
namespace {

// What the document holds. A block break reads back from toRawText() as U+2029. Inserting
// U+2029, CR, LF or CRLF makes a block break; U+FDD0/U+FDD1 (frame markers) do too.
constexpr char16_t kParagraphBreak = 0x2029;
constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kShownCr = 0x240D;
constexpr char16_t kShownLf = 0x240A;
constexpr char16_t kFrameStart = 0xFDD0;
constexpr char16_t kFrameEnd = 0xFDD1;
constexpr char16_t kReplacement = 0xFFFD;

// Entry characters of one block break.
constexpr std::int64_t kBreakLength = 2;

// Qt's word-boundary wrapping looks ahead to the next break opportunity for every line it lays
// out, so a paragraph with a long stretch that has none (an entry with lone LFs is one paragraph,
// and U+240A is no break opportunity) takes time quadratic in its length: a minute for 1 MB.
// Past this length the box wraps anywhere instead, which stays linear.
constexpr qsizetype kLongestWrappedWord = 1000;
constexpr QTextOption::WrapMode kWordWrap = QTextOption::WrapAtWordBoundaryOrAnywhere;

bool HasLongUnbrokenRun(const QString& display) {
  qsizetype run = 0;
  for (const QChar c : display) {
    if (c == u' ' || c == u'\t' || c == QChar(kParagraphBreak)) {
      run = 0;
    } else if (++run > kLongestWrappedWord) {
      return true;
    }
  }
  return false;
}

bool IsMark(QChar c) { return c == QChar(kShownCr) || c == QChar(kShownLf); }

// The marks' letters: the box's font, smaller, but never below a legible size.
constexpr qreal kMarkLetterScale = 0.75;
constexpr int kSmallestMarkLetters = 8;  // pixels
constexpr qreal kMarkPadding = 2;        // pixels between the letters and the mark's edge

QFont MarkFont(const QFont& text_font) {
  QFont font = text_font;
  const int text_pixels = QFontInfo(text_font).pixelSize();
  font.setPixelSize(std::max(kSmallestMarkLetters, qRound(text_pixels * kMarkLetterScale)));
  font.setItalic(false);
  font.setBold(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  return font;
}

// The mapping of toDisplay() over `size` entry characters, the i-th given by char_at(i).
template <typename CharAt>
QString MapToDisplay(std::size_t size, CharAt char_at) {
  QString display(static_cast<qsizetype>(size), Qt::Uninitialized);
  QChar* out = display.data();
  for (std::size_t i = 0; i < size; ++i) {
    char16_t c = char_at(i);
    switch (c) {
      case u'\r':
        if (i + 1 < size && char_at(i + 1) == u'\n') {
          ++i;
          c = kParagraphBreak;
        } else {
          c = kShownCr;
        }
        break;
      case u'\n':
        c = kShownLf;
        break;
      case kLineSeparator:
        c = kParagraphBreak;
        break;
      case kFrameStart:
      case kFrameEnd:
        c = kReplacement;
        break;
      default:
        break;
    }
    *out++ = QChar(c);
  }
  display.truncate(out - display.constData());
  return display;
}

}  // namespace

// Gives each CR and LF symbol the width of its mark and hides whatever glyph the font has for it
// (often an empty box), so that the box can paint the mark there. The formats go straight onto
// the layouts of the changed paragraphs that hold a mark: a syntax highlighter would make a
// layout and a format per character for every paragraph, which for a long entry costs as much as
// taking the text.
class LineEndMarks : public QObject {
 public:
  explicit LineEndMarks(QTextDocument* document) : QObject(document), document_(document) {
    connect(document, &QTextDocument::contentsChange, this, &LineEndMarks::Reformat);
  }

  // Whether a paragraph holds a mark, without looking at its text.
  static bool Holds(const QTextBlock& block) { return block.userState() == kHasMarks; }

  // The text that the document's next change puts in, while it is being put in; null otherwise.
  void SetInserting(const QString* text) { inserting_ = text; }

  // For the box's font: the marks' width, and the spacing that gives the symbols that width.
  void SetTextFont(const QFont& font) {
    const QFontMetricsF letters(MarkFont(font));
    const qreal width = std::ceil(std::max(letters.horizontalAdvance(QStringLiteral("CR")),
                                           letters.horizontalAdvance(QStringLiteral("LF"))) +
                                  2 * kMarkPadding + 2);
    const QFontMetricsF text(font);
    const qreal natural =
        std::max(text.horizontalAdvance(QChar(kShownCr)), text.horizontalAdvance(QChar(kShownLf)));
    format_ = QTextCharFormat();
    format_.setForeground(Qt::transparent);
    format_.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format_.setFontLetterSpacing(width - natural);
    Reformat(0, 0, document_->characterCount());
  }

 private:
  void Reformat(int from, int /*removed*/, int added) {
    if (reformatting_) return;
    // The whole text replaced (an entry read, select-all and paste) without a mark: no paragraph
    // needs a format, unless the first, which can outlive the replacing, had some. One search
    // of the text instead of a visit to each of a long entry's paragraphs.
    if (from == 0 && added >= document_->characterCount() - 1 &&
        document_->firstBlock().userState() != kHasMarks) {
      // The text being put in is the whole text: searching it spares a copy of the document's.
      if (!HoldsMarks(inserting_ ? *inserting_ : document_->toRawText())) return;
    }
    const QTextBlock last = document_->findBlock(from + added);
    for (QTextBlock block = document_->findBlock(from); block.isValid(); block = block.next()) {
      Format(block);
      if (block == last) break;
    }
  }

  void Format(QTextBlock block) {
    const QString text = block.text();
    QList<QTextLayout::FormatRange> ranges;
    const QChar* const chars = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (IsMark(chars[i])) ranges.append({static_cast<int>(i), 1, format_});
    }
    // Most paragraphs never hold a mark: they are passed over without a layout of their own,
    // which the box would otherwise make for every paragraph of a long entry at once.
    if (ranges.isEmpty() && block.userState() != kHasMarks) return;
    block.setUserState(ranges.isEmpty() ? -1 : kHasMarks);
    block.layout()->setFormats(ranges);
    // The layout takes the new formats only when its paragraph is laid out again.
    reformatting_ = true;
    document_->markContentsDirty(block.position(), block.length());
    reformatting_ = false;
  }

  static constexpr int kHasMarks = 1;  // the paragraph's user state while its layout has formats

  static bool HoldsMarks(const QString& text) {
    return text.contains(QChar(kShownCr)) || text.contains(QChar(kShownLf));
  }

  QTextDocument* document_;
  QTextCharFormat format_;
  const QString* inserting_ = nullptr;
  bool reformatting_ = false;
};

EntryTextEdit::EntryTextEdit(QWidget* parent)
    : QPlainTextEdit(parent), marks_(new LineEndMarks(document())) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(kWordWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab moves on to the next control; tab characters already in an entry are kept.
  setTabChangesFocus(true);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (!setting_text_) emit entryTextChanged();
  });
  marks_->SetTextFont(font());
}

EntryTextEdit::~EntryTextEdit() = default;

void EntryTextEdit::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) marks_->SetTextFont(font());
}

void EntryTextEdit::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  PaintLineEndMarks();
}

void EntryTextEdit::PaintLineEndMarks() {
  QPainter painter(viewport());
  painter.setFont(MarkFont(font()));
  const QTextCursor selection = textCursor();
  const QPalette& colours = palette();
  const QPointF offset = contentOffset();
  const QRectF shown = viewport()->rect();
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    const QRectF bounds = blockBoundingGeometry(block).translated(offset);
    if (bounds.top() > shown.bottom()) break;
    if (!LineEndMarks::Holds(block)) continue;
    const QTextLayout* layout = block.layout();
    const QString text = block.text();
    // Only the lines on screen: one paragraph can hold a megabyte of lone line feeds. The lines
    // run downwards, so the first one on screen is found by halving.
    int first = 0;
    for (int last = layout->lineCount(); first < last;) {
      const int middle = (first + last) / 2;
      const QTextLine line = layout->lineAt(middle);
      if (bounds.top() + line.y() + line.height() < shown.top()) {
        first = middle + 1;
      } else {
        last = middle;
      }
    }
    for (int n = first; n < layout->lineCount(); ++n) {
      const QTextLine line = layout->lineAt(n);
      if (bounds.top() + line.y() > shown.bottom()) break;
      const int end = line.textStart() + line.textLength();
      for (int pos = line.textStart(); pos < end; ++pos) {
        if (!IsMark(text[pos])) continue;
        const qreal left = line.cursorToX(pos);
        const QRectF cell(bounds.left() + left, bounds.top() + line.y(),
                          line.cursorToX(pos + 1) - left, line.height());
        const int document_pos = block.position() + pos;
        const bool selected =
            document_pos >= selection.selectionStart() && document_pos < selection.selectionEnd();
        // Whatever was drawn for the symbol goes; the caret on either edge stays. The mark is
        // the text's colour with the letters cut out, unlike any glyph's empty box.
        const QColor paper = colours.color(selected ? QPalette::Highlight : QPalette::Base);
        const QColor ink = colours.color(selected ? QPalette::HighlightedText : QPalette::Text);
        painter.fillRect(cell.adjusted(1, 0, -1, 0), paper);
        const QRectF mark = cell.adjusted(1, 1, -1, -1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawRoundedRect(mark, 2, 2);
        painter.setPen(paper);
        painter.drawText(
            mark, Qt::AlignCenter,
            text[pos] == QChar(kShownCr) ? QStringLiteral("CR") : QStringLiteral("LF"));
      }
    }
  }
}

// Entry -> box. Besides the three line-break forms, characters that no code page byte gives
// can arrive by paste; they are made safe here, so that the box never shows a line break that
// is not a CRLF and entryLength() can count from the document's structure alone:
// - U+2028 and U+2029 are line breaks to every other program: they become a CRLF. (Left as it
//   is, U+2028 would show as a line break and be one character.)
// - U+FDD0/U+FDD1 would silently become a break: they become U+FFFD, which a save reports.
// - U+240D and U+240A pass unchanged and so read back as CR and LF: in this box the symbols
//   always stand for the characters.
// Every other character, NUL included, is kept.
QString EntryTextEdit::toDisplay(std::u16string_view entry) {
  return MapToDisplay(entry.size(), [entry](std::size_t i) { return entry[i]; });
}

QString EntryTextEdit::bytesToDisplay(std::string_view bytes) {
  return MapToDisplay(bytes.size(), [bytes](std::size_t i) {
    return ByteToChar(static_cast<unsigned char>(bytes[i]));
  });
}

// Box -> entry. Total on any string: a U+2028 that reaches the document some other way (an
// input method) stays one character and a save names it, rather than turning into bytes the box
// did not show.
std::u16string EntryTextEdit::fromDisplay(const QString& display) {
  const qsizetype breaks = display.count(QChar(kParagraphBreak));
  std::u16string entry;
  entry.reserve(static_cast<std::size_t>(display.size() + breaks));
  for (const QChar qc : display) {
    switch (const char16_t c = qc.unicode()) {
      case kParagraphBreak:
        entry += u"\r\n";
        break;
      case kShownCr:
        entry += u'\r';
        break;
      case kShownLf:
        entry += u'\n';
        break;
      default:
        entry += c;
        break;
    }
  }
  return entry;
}

std::u16string EntryTextEdit::entryText() const { return fromDisplay(document()->toRawText()); }

std::int64_t EntryTextEdit::entryLength() const {
  // characterCount() includes the document's final block separator, which toRawText() drops;
  // each of the other block separators is one CRLF.
  const QTextDocument* doc = document();
  const std::int64_t breaks = doc->blockCount() - 1;
  return doc->characterCount() - 1 + breaks * (kBreakLength - 1);
}

void EntryTextEdit::setEntryText(std::u16string text) {
  const QString display = toDisplay(text);
  // The entry's own copy goes before the document makes its own: a long entry's text is held
  // twice at most, not three times.
  std::u16string().swap(text);
  setDisplayText(display);
}

void EntryTextEdit::setEntryBytes(std::string_view bytes,
                                  const std::function<void()>& done_with_bytes) {
  const QString display = bytesToDisplay(bytes);
  if (done_with_bytes) done_with_bytes();
  setDisplayText(display);
}

void EntryTextEdit::setDisplayText(const QString& display) {
  const QTextOption::WrapMode wrap =
      HasLongUnbrokenRun(display) ? QTextOption::WrapAnywhere : kWordWrap;
  if (wordWrapMode() != wrap) setWordWrapMode(wrap);
  // Only the text signal is held back: the selection, copy and undo signals stay truthful.
  setting_text_ = true;
  marks_->SetInserting(&display);
  setPlainText(display);  // also clears the undo history
  marks_->SetInserting(nullptr);
  setTextCursor(QTextCursor(document()));
  setting_text_ = false;
  emit entryTextChanged();
}

int EntryTextEdit::documentPosition(std::int64_t entry_offset, bool after_break) const {
  std::int64_t entry_pos = 0;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const int text_length = block.length() - 1;
    if (entry_offset <= entry_pos + text_length || !block.next().isValid()) {
      return block.position() +
             static_cast<int>(std::clamp<std::int64_t>(entry_offset - entry_pos, 0, text_length));
    }
    entry_pos += text_length;
    // An offset between the CR and the LF of a break cannot be shown; it moves to one side.
    if (entry_offset < entry_pos + kBreakLength) {
      return block.position() + text_length + (after_break ? 1 : 0);
    }
    entry_pos += kBreakLength;
  }
  return 0;
}

void EntryTextEdit::selectEntryRange(std::int64_t start, std::int64_t length) {
  const std::int64_t total = entryLength();
  start = std::clamp<std::int64_t>(start, 0, total);
  const std::int64_t end =
      std::clamp<std::int64_t>(start + std::max<std::int64_t>(length, 0), start, total);
  QTextCursor cursor(document());
  cursor.setPosition(documentPosition(start, false));
  if (end > start) cursor.setPosition(documentPosition(end, true), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

std::u16string EntryTextEdit::selectedEntryText() const {
  // selectedText() is the raw document text of the selection, breaks as U+2029.
  return fromDisplay(textCursor().selectedText());
}

void EntryTextEdit::replaceSelection(const std::u16string& text) {
  QTextCursor cursor = textCursor();
  if (text.empty()) {
    if (!cursor.hasSelection()) return;
    cursor.removeSelectedText();
  } else {
    const QString display = toDisplay(text);
    if (HasLongUnbrokenRun(display)) setWordWrapMode(QTextOption::WrapAnywhere);
    marks_->SetInserting(&display);
    cursor.insertText(display);  // one edit, so one change signal and one undo step
    marks_->SetInserting(nullptr);
  }
  setTextCursor(cursor);
}

QMimeData* EntryTextEdit::createMimeDataFromSelection() const {
  auto* data = new QMimeData;
  data->setText(QString::fromStdU16String(selectedEntryText()));
  return data;
}

bool EntryTextEdit::canInsertFromMimeData(const QMimeData* source) const {
  return source != nullptr && source->hasText();
}

void EntryTextEdit::insertFromMimeData(const QMimeData* source) {
  if (!canInsertFromMimeData(source) || isReadOnly()) return;
  replaceSelection(source->text().toStdU16String());
  ensureCursorVisible();
}

void EntryTextEdit::keyPressEvent(QKeyEvent* event) {
  // Tab reaches this handler only when no other control took the focus; it still types nothing.
  const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (plain && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
    event->ignore();
    return;
  }
  // Shift+Enter would insert U+2028, a line break that is not a CRLF: make it a plain Enter.
  if (event->matches(QKeySequence::InsertLineSeparator)) {
    QKeyEvent enter(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                    QStringLiteral("\r"), event->isAutoRepeat(), event->count());
    QPlainTextEdit::keyPressEvent(&enter);
    event->setAccepted(enter.isAccepted());
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

QMenu* EntryTextEdit::createEntryContextMenu() {
  QMenu* menu = createStandardContextMenu();
  menu->addSeparator();
  for (const MenuCommand& item : EntryMenuCommands()) {
    menu->addAction(QString::fromUtf8(item.caption), this,
                    [this, command = item.command] { emit menuCommandChosen(command); });
  }
  return menu;
}

void EntryTextEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createEntryContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

}  // namespace fenwold
