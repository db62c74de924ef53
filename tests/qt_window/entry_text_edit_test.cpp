#include "qt_window/entry_text_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <functional>
#include <random>

#include "support/fixtures.h"
#include "text/codepage.h"

namespace fenwold {
namespace {

// For failure messages: the entry text with its control characters spelt out.
std::string Show(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "<%04X>", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

std::u16string Raw(const EntryTextEdit& box) {
  return box.document()->toRawText().toStdU16String();
}

class EntryTextEditTest : public ::testing::Test {
 protected:
  EntryTextEditTest() {
    box_.resize(400, 300);
    box_.show();
    QGuiApplication::clipboard()->clear();
  }

  // The box's two views of its text agree, whatever happened to it.
  void ExpectConsistent() {
    const std::u16string text = box_.entryText();
    EXPECT_EQ(box_.entryLength(), static_cast<std::int64_t>(text.size())) << Show(text);
  }

  void ExpectEntry(std::u16string_view expected) {
    EXPECT_EQ(Show(box_.entryText()), Show(expected));
    ExpectConsistent();
  }

  void PlaceCaret(std::int64_t entry_offset) { box_.selectEntryRange(entry_offset, 0); }

  EntryTextEdit box_;
};

TEST_F(EntryTextEditTest, EveryCodePageByteSurvivesTheBox) {
  std::string all = test::AllNonZeroBytes();
  std::string reversed(all.rbegin(), all.rend());  // LF then CR, among others
  std::vector<std::string> texts = {all, reversed};
  for (int b = 1; b < 256; ++b) {
    texts.push_back(std::string(1, static_cast<char>(b)));
    texts.push_back(std::string{'x', static_cast<char>(b), 'y'});
  }
  for (const std::string& bytes : texts) {
    SCOPED_TRACE(Show(DecodeCp1252(bytes)));
    box_.setEntryText(DecodeCp1252(bytes));
    EXPECT_EQ(EncodeCp1252(box_.entryText()), bytes);
    EXPECT_EQ(box_.entryLength(), static_cast<std::int64_t>(bytes.size()));
    // The bytes decoded straight into the box show the same.
    const auto shown = Show(Raw(box_));
    box_.setEntryBytes(bytes);
    EXPECT_EQ(Show(Raw(box_)), shown);
    EXPECT_EQ(EncodeCp1252(box_.entryText()), bytes);
  }
}

TEST_F(EntryTextEditTest, LineBreaksAndFragileCharactersShowAsDesigned) {
  struct Case {
    std::u16string entry;
    std::u16string shown;  // the document's raw text
  };
  const Case cases[] = {
      {u"", u""},
      {u"a\r\nb", u"a\u2029b"},
      {u"a\rb", u"a\u240Db"},
      {u"a\nb", u"a\u240Ab"},
      {u"a\n\rb", u"a\u240A\u240Db"},
      {u"a\r\r\nb", u"a\u240D\u2029b"},
      {u"a\r\n\nb", u"a\u2029\u240Ab"},
      {u"\r\nab\r\n", u"\u2029ab\u2029"},
      {u"\r\n\r\n\r\n", u"\u2029\u2029\u2029"},
      {u"\rab\n", u"\u240Dab\u240A"},
      {u"\n", u"\u240A"},
      {u"\r", u"\u240D"},
      {u"a\u00A0b\u00A0", u"a\u00A0b\u00A0"},  // NBSP, which plain-text export turns to a space
      {u"\t\v\f\x1C\x1D\x1E\x1F\u00AD\u0081\u008D", u"\t\v\f\x1C\x1D\x1E\x1F\u00AD\u0081\u008D"},
      {u"  trailing  \r\n  \t", u"  trailing  \u2029  \t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.entry));
    box_.setEntryText(c.entry);
    EXPECT_EQ(Show(Raw(box_)), Show(c.shown));
    ExpectEntry(c.entry);
    EXPECT_EQ(Show(EntryTextEdit::fromDisplay(QString::fromStdU16String(c.shown))), Show(c.entry));
  }
}

// Few fonts have glyphs for the CR and LF symbols (the test runs with one family only), so the
// box draws them itself: a lone CR, a lone LF and a character that no font has must all look
// different.
TEST_F(EntryTextEditTest, LoneCrAndLfAreDrawnLegiblyWithAnyFont) {
  box_.setCursorWidth(0);  // no caret in the pictures
  const auto picture = [this](std::u16string_view text) {
    box_.setEntryText(std::u16string(text));
    return box_.viewport()->grab().toImage();
  };
  for (const qreal points : {8.0, 14.0}) {
    SCOPED_TRACE(points);
    QFont font = box_.font();
    font.setPointSizeF(points);
    box_.setFont(font);
    const QImage cr = picture(u"ab\rcd");
    const QImage lf = picture(u"ab\ncd");
    const QImage no_glyph = picture(u"ab\uE000cd");  // a private-use character: an empty box
    const QImage space = picture(u"ab cd");
    EXPECT_NE(cr, lf);
    EXPECT_NE(cr, no_glyph);
    EXPECT_NE(lf, no_glyph);
    EXPECT_NE(cr, space);
  }
  // A mark pasted in or taken out by an edit looks as when the text is set so.
  const QImage plain = picture(u"ab\r\ncd");
  box_.selectEntryRange(1, 0);
  box_.replaceSelection(u"\n");
  const QImage pasted = box_.viewport()->grab().toImage();
  EXPECT_EQ(pasted, picture(u"a\nb\r\ncd"));
  box_.setEntryText(u"ab\r\ncd");
  box_.selectEntryRange(1, 0);
  box_.replaceSelection(u"\n");
  box_.undo();
  EXPECT_EQ(box_.viewport()->grab().toImage(), plain);

  // Drawing changes nothing of the text, and does not count as a change of it.
  box_.setEntryText(u"ab\rcd\n");
  box_.setFont(QFont(box_.font().family(), 11));
  QCoreApplication::processEvents();
  ExpectEntry(u"ab\rcd\n");
  EXPECT_FALSE(box_.document()->isModified());
}

// Characters that no code page byte gives, arriving by setting or by pasting.
TEST_F(EntryTextEditTest, CharactersOutsideTheCodePageAreMadeSafe) {
  struct Case {
    std::u16string in;
    std::u16string entry;
  };
  const Case cases[] = {
      {u"a\u2028b", u"a\r\nb"},  // line separator: a real line break
      {u"a\u2029b", u"a\r\nb"},  // paragraph separator likewise
      {u"\r\u2029", u"\r\r\n"},
      {u"a\uFDD0b\uFDD1", u"a\uFFFDb\uFFFD"},  // frame markers never become breaks
      {u"a\u240Db\u240A", u"a\rb\n"},          // the symbols stand for the characters
      {std::u16string(u"a\0b", 3), std::u16string(u"a\0b", 3)},
      {u"\u20AC\u4E2D\U0001F600", u"\u20AC\u4E2D\U0001F600"},  // kept; a save reports them
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.in));
    box_.setEntryText(c.in);
    ExpectEntry(c.entry);

    box_.setEntryText(u"[]");
    PlaceCaret(1);
    QGuiApplication::clipboard()->setText(QString::fromStdU16String(c.in));
    box_.paste();
    ExpectEntry(u"[" + c.entry + u"]");
  }
}

TEST_F(EntryTextEditTest, SettingTheTextSignalsOnceWithTheCaretAtTheStart) {
  box_.setEntryText(u"old text\r\nsecond line");
  box_.selectEntryRange(3, 9);
  box_.insertPlainText("typed");  // leaves undo history behind

  std::vector<std::int64_t> lengths_seen;
  QObject::connect(&box_, &EntryTextEdit::entryTextChanged,
                   [&] { lengths_seen.push_back(box_.entryLength()); });
  box_.setEntryText(u"new\r\ntext\r");

  EXPECT_EQ(lengths_seen, std::vector<std::int64_t>{10});  // once, with the new text in place
  EXPECT_EQ(box_.textCursor().position(), 0);
  EXPECT_FALSE(box_.textCursor().hasSelection());
  EXPECT_FALSE(box_.document()->isUndoAvailable());
  ExpectEntry(u"new\r\ntext\r");
}

TEST_F(EntryTextEditTest, EachUserEditSignalsOnce) {
  box_.setEntryText(u"ab\r\ncd");
  PlaceCaret(1);
  QSignalSpy spy(&box_, &EntryTextEdit::entryTextChanged);

  QTest::keyClick(&box_, Qt::Key_X);
  EXPECT_EQ(spy.count(), 1);
  QTest::keyClick(&box_, Qt::Key_Return);
  EXPECT_EQ(spy.count(), 2);
  QGuiApplication::clipboard()->setText("p\rq\nr\r\n");
  box_.paste();
  EXPECT_EQ(spy.count(), 3);
  box_.selectEntryRange(0, 4);
  box_.replaceSelection(u"zz");
  EXPECT_EQ(spy.count(), 4);
  ExpectEntry(u"zzp\rq\nr\r\nb\r\ncd");
}

TEST_F(EntryTextEditTest, TypingKeepsEntryTextAndCountInStep) {
  struct Case {
    const char* name;
    std::u16string start;
    std::int64_t caret;
    std::function<void(QWidget*)> keys;
    std::u16string expected;
  };
  const Case cases[] = {
      {"letters and Enter", u"", 0,
       [](QWidget* w) {
         QTest::keyClicks(w, "ab");
         QTest::keyClick(w, Qt::Key_Return);
         QTest::keyClick(w, Qt::Key_Enter);
         QTest::keyClicks(w, "c");
       },
       u"ab\r\n\r\nc"},
      {"Shift+Enter is Enter", u"ab", 1,
       [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return, Qt::ShiftModifier); }, u"a\r\nb"},
      {"Enter between lone CRs", u"\r\r", 1, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); },
       u"\r\r\n\r"},
      {"Backspace removes a whole CRLF", u"a\r\nb", 3,
       [](QWidget* w) { QTest::keyClick(w, Qt::Key_Backspace); }, u"ab"},
      {"Delete removes a lone CR", u"a\rb", 1,
       [](QWidget* w) { QTest::keyClick(w, Qt::Key_Delete); }, u"ab"},
      {"a lone CR and LF brought together make a CRLF", u"\rx\n", 1,
       [](QWidget* w) { QTest::keyClick(w, Qt::Key_Delete); }, u"\r\n"},
      {"Tab does not type", u"a\tb", 3, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Tab); },
       u"a\tb"},
      {"NBSP typed stays NBSP", u"", 0,
       [](QWidget* w) { QTest::keyClicks(w, QString(QChar(0x00A0))); }, u"\u00A0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box_.setEntryText(c.start);
    PlaceCaret(c.caret);
    c.keys(&box_);
    ExpectEntry(c.expected);
  }
}

TEST_F(EntryTextEditTest, SelectionIsCountedInEntryCharacters) {
  struct Case {
    std::int64_t start, length;
    std::u16string selected;
  };
  const Case cases[] = {
      {0, 2, u"ab"},
      {1, 3, u"b\r\n"},
      {3, 1, u"\r\n"},  // starting between CR and LF takes the whole break
      {2, 1, u"\r\n"},  // so does ending there
      {4, 3, u"cd\r"},
      {6, 3, u"\re\n"},
      {9, 50, u"f"},
      {-5, 2, u"ab"},
      {0, 100, u"ab\r\ncd\re\nf"},
      {2, 0, u""},
  };
  const std::u16string entry = u"ab\r\ncd\re\nf";
  box_.setEntryText(entry);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.length));
    box_.selectEntryRange(c.start, c.length);
    EXPECT_EQ(Show(box_.selectedEntryText()), Show(c.selected));
  }
}

TEST_F(EntryTextEditTest, ReplacingTheSelection) {
  struct Case {
    std::int64_t start, length;
    std::u16string with;
    std::u16string expected;
  };
  const Case cases[] = {
      {2, 0, u"\r\n", u"ab\r\ncd"},  // insertion at the caret
      {0, 2, u"", u"cd"},            // empty text removes the selection
      {1, 0, u"", u"abcd"},          // and changes nothing without one
      {1, 2, u"x\ry\nz", u"ax\ry\nzd"},
      {0, 4, u"\n\r", u"\n\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.expected));
    box_.setEntryText(u"abcd");
    box_.selectEntryRange(c.start, c.length);
    box_.replaceSelection(c.with);
    ExpectEntry(c.expected);
  }
}

TEST_F(EntryTextEditTest, CopyAndPasteThroughTheClipboardKeepEveryCharacter) {
  const std::u16string entry = u"one\r\ntwo\rthree\nfour\u00A0\r\n";
  QClipboard* clipboard = QGuiApplication::clipboard();
  box_.setEntryText(entry);

  box_.selectAll();
  box_.copy();
  EXPECT_EQ(Show(clipboard->text().toStdU16String()), Show(entry));

  box_.selectEntryRange(3, 7);
  QTest::keySequence(&box_, QKeySequence::Copy);
  EXPECT_EQ(Show(clipboard->text().toStdU16String()), Show(u"\r\ntwo\rt"));

  // Pasting the copied text at the end gives back exactly those characters.
  box_.selectEntryRange(box_.entryLength(), 0);
  QTest::keySequence(&box_, QKeySequence::Paste);
  ExpectEntry(entry + u"\r\ntwo\rt");

  // Cut and paste elsewhere, then undo both.
  box_.setEntryText(entry);
  box_.selectEntryRange(8, 7);
  box_.cut();
  ExpectEntry(u"one\r\ntwofour\u00A0\r\n");
  box_.selectEntryRange(0, 0);
  box_.paste();
  ExpectEntry(u"\rthree\none\r\ntwofour\u00A0\r\n");
  box_.undo();
  box_.undo();
  ExpectEntry(entry);
}

TEST_F(EntryTextEditTest, PasteWithoutTextChangesNothing) {
  box_.setEntryText(u"abc");
  box_.selectEntryRange(1, 1);
  auto* image_only = new QMimeData;
  image_only->setData("application/octet-stream", "xyz");
  QGuiApplication::clipboard()->setMimeData(image_only);
  QSignalSpy spy(&box_, &EntryTextEdit::entryTextChanged);
  box_.paste();
  EXPECT_EQ(spy.count(), 0);
  ExpectEntry(u"abc");
}

TEST_F(EntryTextEditTest, TabMovesTheFocusOn) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* box = new EntryTextEdit;
  auto* next = new EntryTextEdit;
  layout->addWidget(box);
  layout->addWidget(next);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  box->setFocus();
  box->setEntryText(u"a\tb");
  QTest::keyClick(box, Qt::Key_Tab);
  EXPECT_TRUE(next->hasFocus());
  EXPECT_EQ(Show(box->entryText()), Show(u"a\tb"));
}

TEST_F(EntryTextEditTest, LongLinesWrapInsteadOfScrolling) {
  box_.setEntryText(std::u16string(2000, u'w') + u"\r\n" + std::u16string(50, u'x'));
  QCoreApplication::processEvents();
  EXPECT_EQ(box_.horizontalScrollBar()->maximum(), 0);
  EXPECT_GT(box_.document()->firstBlock().layout()->lineCount(), 1);
}

// A scripted storm of edits of every kind; after each the count matches the text and no
// break other than a CRLF has crept into the document.
TEST_F(EntryTextEditTest, CountStaysTrueThroughMixedEdits) {
  const std::u16string pieces[] = {u"a", u"\r", u"\n", u"\r\n", u"\n\r", u"\u00A0", u"", u"\u2028"};
  std::mt19937 rng(20240611);
  box_.setEntryText(u"start\r\nmiddle\rend\n");
  for (int step = 0; step < 300; ++step) {
    const std::int64_t length = box_.entryLength();
    const std::int64_t at = std::uniform_int_distribution<std::int64_t>(0, length)(rng);
    switch (rng() % 6) {
      case 0:
      case 1:
        box_.selectEntryRange(at, rng() % 4);
        box_.replaceSelection(pieces[rng() % std::size(pieces)]);
        break;
      case 2:
        PlaceCaret(at);
        QTest::keyClick(&box_, rng() % 2 ? Qt::Key_Backspace : Qt::Key_Delete);
        break;
      case 3:
        PlaceCaret(at);
        QTest::keyClick(&box_, Qt::Key_Return, rng() % 2 ? Qt::ShiftModifier : Qt::NoModifier);
        break;
      case 4:
        box_.selectEntryRange(at, rng() % 5);
        box_.cut();
        PlaceCaret(std::uniform_int_distribution<std::int64_t>(0, box_.entryLength())(rng));
        box_.paste();
        break;
      case 5:
        box_.undo();
        break;
    }
    SCOPED_TRACE(step);
    ExpectConsistent();
    ASSERT_FALSE(box_.document()->toRawText().contains(QChar(0x2028)));
  }
}

}  // namespace
}  // namespace fenwold
