// The window end to end: the real widgets on the offscreen platform, a temporary program folder
// with its catalogue and a sparse archive, private settings, scripted file and font dialogs and
// scripted answers to the message boxes.
#include "qt_window/form1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>

#include "dialog_catcher.h"
#include "platform/file.h"
#include "platform/settings_store.h"
#include "qt_window/caption_button.h"
#include "qt_window/entry_text_edit.h"
#include "qt_window/history_dialog.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "text/codepage.h"
#include "wording/texts.h"

namespace fenwold::test {
namespace {

using Buttons = QMessageBox::StandardButtons;

// Long enough to hold every patch region.
constexpr std::int64_t kArchiveSize = 0x2152E001 + 4096;
// Export is expected to produce a file of exactly this many bytes, and MakePatch builds its import
// files at this size by default.
constexpr std::int64_t kPatchSize = 220349;
constexpr std::int64_t kRegionAOffset = 0x187A000;  // the patch's first byte comes from here

// The position counts from 1, as the catalogue stores it, so the byte offset in the archive is
// position - 1: beta at 2001 begins at offset 2000. The text holds the raw archive bytes without
// the zero byte that ends an entry.
struct Entry {
  const char* name;
  std::int32_t position;
  std::string text;
};

// Zero is left out because a zero byte ends an entry. The tail mixes CR, LF and CRLF in runs that
// a text control could easily merge or convert. This constant must stay above kEntries, which
// copies it during start-up initialisation.
const std::string kEveryByte = AllNonZeroBytes() + "|\r\n|\r|\n|\n\r|\r\r\n|\r\n\r\n|";

// The order here is the order in the list, so an index into this array is also the index given to
// Select. The positions lie far enough apart that a lengthened entry or the padding of a reset
// does not reach its neighbour.
const Entry kEntries[] = {
    {"alpha", 1001, "first entry"},
    {"beta", 2001, "[Beta]\r\nkey=value\r\n"},
    {"gamma", 3001, "third\r\nentry"},
    {"every byte", 5001, kEveryByte},
};
// Most edits are made on this entry because its length and line breaks are easy to count: 6
// characters for [Beta], 2 for CRLF, 9 for key=value and 2 for CRLF, 19 in all.
const Entry& kBeta = kEntries[1];

// A Save that succeeds shows this box, so comparing the full message list with it also proves that
// no question or error came along.
const ShownMessage kSaved{kSavedText, QMessageBox::Information, QMessageBox::Ok, kAppTitle};

// Code page 1252 uses one byte per character, so the decoded text has as many UTF-16 units as the
// archive has bytes. That lets the tests use byte sizes as character counts.
std::u16string Text(std::string_view bytes) { return DecodeCp1252(bytes); }

// The first number is the length of the text now in the box, the second the length the entry had
// when it was last read or saved. Beta with one character typed gives "20 / 19".
std::string Status(std::size_t current, std::size_t opened) {
  return std::to_string(current) + " / " + std::to_string(opened);
}

// Each test gets its own folder, archive, settings and dialogs, so nothing carries over between
// tests. Within one test, Open or Make may be called repeatedly; each call replaces the window,
// while the files in the folder keep what earlier steps wrote.
class Form1Test : public ::testing::Test {
 protected:
  // Everything the window reads has to exist before Make builds it: the catalogue with lines such
  // as "beta",2001, the archive with the entry texts, and the setting that holds the archive's
  // path. Tests that need another start change these files or the setting before calling Open.
  Form1Test() {
    // A file or font dialog that a test did not script counts as a failure, so a test without
    // scripted dialogs also checks that none is opened.
    dialogs_.unscripted = [](const char* what) { ADD_FAILURE() << "unexpected " << what; };
    std::string catalogue;
    for (const Entry& entry : kEntries) {
      catalogue += std::string("\"") + entry.name + "\"," + std::to_string(entry.position) + "\r\n";
    }
    WriteAll(dir_.File("List.txt"), catalogue);
    MakeSparseFile(archive_, kArchiveSize);
    for (const Entry& entry : kEntries) {
      // The position counts from 1 and the file offset from 0. The added zero byte marks the end
      // of the entry: beta fills offsets 2000 to 2018 and its zero byte is at 2019.
      PutBytes(archive_, entry.position - 1, entry.text + std::string(1, '\0'));
    }
    settings_.Write(kSettingsApp, kSettingsSection, kSettingsKey, archive_);
  }

  // The window goes first, so that the two checks see the state after its own clean-up. They run
  // after each test, so a cursor or file left behind is reported by the test that caused it.
  ~Form1Test() override {
    form_.reset();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor was left on";
    EXPECT_EQ(OpenFileCount(), 0) << "a file was left open";
  }

  // The window as the program makes it: built, loaded, shown and active.
  Form1& Open() {
    // Load comes before show, so the window appears with its list and warning already in place.
    Form1& form = Make();
    EXPECT_EQ(form.Load(), Editor::LoadResult::Ok);
    form.show();
    // Without activation QApplication::focusWidget() returns null, and the tests that compare it
    // with a control would fail for the wrong reason.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    return form;
  }

  // The new window is built before the assignment destroys the old one, so both exist for a
  // moment. A reference from an earlier Make or Open, and a control taken from that window, must
  // not be used afterwards.
  Form1& Make() {
    form_ = std::make_unique<Form1>(settings_, dir_.path(), dialogs_);
    return *form_;
  }

  template <class T>
  T* Control(const char* name) const {
    // The search covers nested children too, so controls inside Frame1 are found from the window.
    // It matches both object name and type: a wrong type gives null just as a wrong name does. The
    // failure is recorded without ending the test, since a function that returns a value cannot
    // use a fatal check.
    T* control = form_->findChild<T*>(QString::fromLatin1(name));
    if (!control) ADD_FAILURE() << "no control " << name;
    return control;
  }
  EntryTextEdit* Box() const { return Control<EntryTextEdit>("txtFile"); }
  QComboBox* List() const { return Control<QComboBox>("cboFileList"); }
  std::string StatusText() const { return Control<QLabel>("lblStatus")->text().toStdString(); }
  // QAbstractButton::click runs the connected slots before it returns, message boxes included, so
  // results can be checked on the next line. It does nothing on a disabled button and does not
  // itself move the focus, which is why tests put the focus on the list first and then look where
  // it went.
  void Click(const char* button) const { Control<QAbstractButton>(button)->click(); }
  // The control that has, or gets when the window is active again, the keyboard focus.
  QWidget* Focus() const {
    // Focus changes may still be waiting in the event queue, so they are delivered before the
    // question is asked. The window's own focusWidget is used because it also answers while the
    // window is inactive, for instance after a message box has closed.
    QCoreApplication::processEvents();
    return form_->focusWidget();
  }

  // The user picks the item with the keyboard, as a Down key from the item above it.
  void Select(int index) {
    // Setting the index from code is expected to open nothing; the key press is what counts as the
    // user's choice. For index 0 this sets -1, no selection, and Down then moves to the first
    // item. The final assertion leaves only this helper when it fails, not the calling test.
    List()->setCurrentIndex(index - 1);
    QTest::keyClick(List(), Qt::Key_Down);
    ASSERT_EQ(List()->currentIndex(), index);
  }

  // A file of the patch's size (or another), whose first byte is `first`.
  std::string MakePatch(const char* name, std::int64_t size = kPatchSize, char first = 'P') {
    // The sparse file reads as zeros apart from its first byte. That byte belongs at
    // kRegionAOffset, so one look at the archive tells whether the import wrote it.
    const std::string path = dir_.File(name);
    MakeSparseFile(path, size);
    PutBytes(path, 0, std::string(1, first));
    return path;
  }

  // The order of these members matters. The archive path and the settings are built from this
  // folder, so it must be declared before them, and since members are destroyed in reverse order
  // it also outlives them.
  TempDir dir_;
  const std::string archive_ = dir_.File("fenwold_pc.gob");
  UserSettingsStore settings_{dir_.File("settings")};
  // Holds the queued answers for file and font dialogs and keeps the requests made, so a test can
  // check how a dialog was asked for. An empty optional stands for Cancel.
  ScriptedDialogs dialogs_;
  // Takes the place of the user at message boxes. For each box it keeps the message and a moment:
  // the default button, whether the wait cursor showed and how many files were open at that time.
  DialogCatcher catcher_;
  // The window is given the settings and dialogs above, so it stands last and would be destroyed
  // first even without the reset in the destructor.
  std::unique_ptr<Form1> form_;
};

// --- Start-up ---

TEST_F(Form1Test, StartsWithTheWarningSelectedAndNoEntryChosen) {
  Form1& form = Open();
  EXPECT_EQ(Box()->entryText(), Text(kStartupWarning));
  EXPECT_EQ(Box()->selectedEntryText(), Text(kStartupWarning));
  // The warning itself has 79 characters, and no entry has been opened, so the second count is 0.
  EXPECT_EQ(StatusText(), "79 / 0");
  EXPECT_EQ(QApplication::focusWidget(), Box());

  QStringList names;
  for (int i = 0; i < List()->count(); ++i) names << List()->itemText(i);
  EXPECT_EQ(names, QStringList({"alpha", "beta", "gamma", "every byte"}));
  // Filling the list must not choose its first item: -1 means no selection, and the empty current
  // text confirms that nothing is displayed as chosen.
  EXPECT_EQ(List()->currentIndex(), -1);
  EXPECT_TRUE(List()->currentText().isEmpty());
  EXPECT_FALSE(List()->isEditable());

  EXPECT_FALSE(Control<QPushButton>("cmdSave")->isEnabled());
  EXPECT_EQ(Control<QLineEdit>("txtGOBFile")->text().toStdString(), archive_);
  EXPECT_EQ(form.windowTitle(), kWindowCaption);
  // The layout works in twips at 15 to the pixel: 7980 / 15 = 532 and 6330 / 15 = 422. The resize
  // tests use the same two twip values as the opening size.
  EXPECT_EQ(form.size(), QSize(532, 422));
  EXPECT_TRUE(catcher_.messages().empty());
}

TEST_F(Form1Test, OpensCentredOnTheScreen) {
  Form1& form = Open();
  // QRect::center rounds to whole pixels, for the window and for the screen. The tolerance of 2 is
  // the sum over both axes, about one pixel for each.
  const QPoint centre = form.screen()->availableGeometry().center();
  EXPECT_LE((form.geometry().center() - centre).manhattanLength(), 2);
}

// Load has to tell the caller to stop and show one critical box, whether the catalogue is missing
// or its name belongs to a folder. The window stays hidden, so Load must not show it by itself.
TEST_F(Form1Test, WithoutACatalogueTheProgramEnds) {
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"no file", [](const std::string& path) { std::filesystem::remove(path); }},
      {"a folder of that name",
       [](const std::string& path) {
         // The case before has already removed the file. std::filesystem::remove merely returns
         // false for a missing path, so the cases do not depend on their order.
         std::filesystem::remove(path);
         std::filesystem::create_directory(path);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make(dir_.File("List.txt"));
    // The catcher belongs to the fixture and lasts through the loop, so the box of the case before
    // has to be dropped before the list is compared.
    catcher_.Clear();
    Form1& form = Make();
    EXPECT_EQ(form.Load(), Editor::LoadResult::NoCatalogue);
    EXPECT_EQ(catcher_.messages(),
              std::vector<ShownMessage>(
                  {{kNoCatalogueText, QMessageBox::Critical, QMessageBox::Ok, kErrorTitle}}));
    EXPECT_FALSE(form.isVisible());
  }
}

TEST_F(Form1Test, AMalformedCatalogueIsReportedWithItsFileAndLine) {
  WriteAll(dir_.File("List.txt"), "alpha,1001\r\n\"beta,2001\r\n");
  Form1& form = Make();
  EXPECT_EQ(form.Load(), Editor::LoadResult::BadCatalogue);
  ASSERT_EQ(catcher_.messages().size(), 1u);
  const ShownMessage& shown = catcher_.messages()[0];
  // With a start position of 0, rfind can match only at the very beginning, so a result of 0 means
  // that the text starts with this string. Several tests here use the same form where the rest of
  // a message may vary.
  EXPECT_EQ(shown.text.rfind(kCatalogueReadFailure + std::string(kCrLf), 0), 0u) << shown.text;
  EXPECT_NE(shown.text.find(dir_.File("List.txt")), std::string::npos) << shown.text;
  EXPECT_NE(shown.text.find("line 2"), std::string::npos) << shown.text;
  EXPECT_EQ(shown.icon, QMessageBox::Critical);
  EXPECT_EQ(shown.buttons, Buttons(QMessageBox::Ok));
  EXPECT_EQ(shown.title, kErrorTitle);
}

// --- Viewing ---

TEST_F(Form1Test, SelectingAnEntryShowsItsTextAndCounts) {
  Open();
  // The focus starts on the text box, so it is moved away first. Otherwise the later check that
  // opening an entry puts the focus in the box would pass without anything having happened.
  List()->setFocus();
  Select(1);
  EXPECT_EQ(Box()->entryText(), Text(kBeta.text));
  // The caret belongs at the start with the entry's first lines in view. Later tests rely on this
  // when they type "#" straight after Select and expect it in front of the text.
  EXPECT_EQ(Box()->textCursor().position(), 0);
  EXPECT_EQ(StatusText(), Status(kBeta.text.size(), kBeta.text.size()));
  EXPECT_EQ(Focus(), Box());
  EXPECT_TRUE(Control<QPushButton>("cmdSave")->isEnabled());
  EXPECT_TRUE(catcher_.messages().empty());
}

// The list shows each name's characters, whether the catalogue is in the code page or in UTF-8
// with a byte-order mark, and a name selected finds its record.
TEST_F(Form1Test, TheListShowsTheNamesOfEitherEncodingAndFindsThem) {
  // Both catalogues name the same two entries. The euro sign is the byte 80 in code page 1252 and
  // E2 82 AC in UTF-8; the accented e is E9 or C3 A9. The second name contains a comma, so it
  // needs its quotes, and it points to 2001, where the fixture placed beta's text.
  const std::string catalogues[] = {
      "\x80uro,1001\r\n\"Caf\xE9, ol\xE9\",2001\r\n",
      "\xEF\xBB\xBF\xE2\x82\xACuro,1001\r\n\"Caf\xC3\xA9, ol\xC3\xA9\",2001\r\n",
  };
  for (const std::string& catalogue : catalogues) {
    SCOPED_TRACE(catalogue);
    WriteAll(dir_.File("List.txt"), catalogue);
    Open();
    ASSERT_EQ(List()->count(), 2);
    EXPECT_EQ(List()->itemText(0), QString::fromUtf8("\xE2\x82\xACuro"));
    EXPECT_EQ(List()->itemText(1), QString::fromUtf8("Caf\xC3\xA9, ol\xC3\xA9"));
    EXPECT_EQ(List()->currentIndex(), -1);
    List()->setFocus();
    Select(1);
    EXPECT_EQ(Box()->entryText(), Text(kBeta.text));
    EXPECT_TRUE(catcher_.messages().empty());
  }
}

TEST_F(Form1Test, AWheelOverTheListSelectsOnlyWhenTheListHasTheFocus) {
  Open();
  // Opening beta moves the focus to the text box, which sets up the first half of the test: the
  // pointer is over the list but the list is not focused.
  Select(1);
  ASSERT_EQ(QApplication::focusWidget(), Box());
  const QPoint centre = List()->rect().center();
  // An angle delta of -120 is one notch of a common mouse wheel, turned towards the user, which
  // moves a focused list one item down.
  QWheelEvent wheel(centre, List()->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(List(), &wheel);
  EXPECT_EQ(List()->currentIndex(), 1);
  EXPECT_EQ(Box()->entryText(), Text(kBeta.text));

  // The same event is sent again and only the focus differs, so the step from item 1 to item 2 can
  // be due to nothing else.
  List()->setFocus();
  QApplication::sendEvent(List(), &wheel);
  EXPECT_EQ(List()->currentIndex(), 2);
  EXPECT_EQ(Box()->entryText(), Text(kEntries[2].text));
}

TEST_F(Form1Test, SelectingWithoutAnArchiveReportsAndChangesNothing) {
  // The empty value replaces the path stored by the fixture and must be written before Open,
  // because the window takes the archive's path from the settings.
  settings_.Write(kSettingsApp, kSettingsSection, kSettingsKey, "");
  Open();
  List()->setFocus();
  Select(2);
  EXPECT_EQ(catcher_.messages(),
            std::vector<ShownMessage>({{kViewFailure + std::string(kCrLf) + kGobNotFoundText,
                                        QMessageBox::Critical, QMessageBox::Ok, kErrorTitle}}));
  ASSERT_EQ(catcher_.moments().size(), 1u);
  // The box waits for the user, so by then the wait cursor must be gone and no file may be held
  // open.
  EXPECT_FALSE(catcher_.moments()[0].wait_cursor);
  EXPECT_EQ(catcher_.moments()[0].open_files, 0);
  EXPECT_EQ(Box()->entryText(), Text(kStartupWarning));
  EXPECT_EQ(StatusText(), "79 / 0");
  EXPECT_FALSE(Control<QPushButton>("cmdSave")->isEnabled());
  // The list keeps the item the user picked although nothing was opened, and the focus stays with
  // it. The box, the counts and the disabled Save button still show that no entry is loaded.
  EXPECT_EQ(List()->currentIndex(), 2);
  EXPECT_EQ(Focus(), List());
}

// --- Saving ---

TEST_F(Form1Test, SavingAnUnchangedEntryLeavesTheArchiveAsItWas) {
  Open();
  Select(1);
  // The digest covers the whole archive, so a byte changed anywhere in it would show, not just one
  // inside the entry.
  const std::string before = Digest(archive_);
  List()->setFocus();
  Click("cmdSave");
  EXPECT_EQ(catcher_.messages(), std::vector<ShownMessage>({kSaved}));
  EXPECT_FALSE(catcher_.moments()[0].wait_cursor);
  EXPECT_EQ(catcher_.moments()[0].open_files, 0);
  EXPECT_EQ(Digest(archive_), before);
  EXPECT_EQ(Focus(), Box());
}

TEST_F(Form1Test, AnEntryOfEveryByteValueSurvivesViewingAndSaving) {
  Open();
  Select(3);
  // This text checks the path in both directions. If the box turned a lone CR into CRLF, the text
  // and the count would differ here, and the Save below would ask about the length or change the
  // digest.
  EXPECT_EQ(Box()->entryText(), Text(kEveryByte));
  EXPECT_EQ(StatusText(), Status(kEveryByte.size(), kEveryByte.size()));
  const std::string before = Digest(archive_);
  Click("cmdSave");
  EXPECT_EQ(catcher_.messages(), std::vector<ShownMessage>({kSaved}));
  EXPECT_EQ(Digest(archive_), before);
}

TEST_F(Form1Test, AChangedLengthIsConfirmedBeforeSaving) {
  // The question has a critical icon but the ordinary application title. It is expected only when
  // the length now differs from the opened length, before anything is written.
  const ShownMessage question{kInequalSizeQuestion, QMessageBox::Critical,
                              QMessageBox::Yes | QMessageBox::No, kAppTitle};
  struct Case {
    const char* what;
    void (*edit)(QWidget* box);
    std::string typed;  // the entry text after the edit
    QMessageBox::StandardButton answer;
  };
  // Select all and type over it: 3 characters take the place of 19, so the counts read "3 / 19".
  const auto shorten = [](QWidget* box) {
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, "[B]");
  };
  // Ctrl+End goes behind the last line break. The typed text adds 6 characters and Return adds
  // CRLF, which counts as 2, so 19 becomes 27.
  const auto lengthen = [](QWidget* box) {
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(box, "more=1");
    QTest::keyClick(box, Qt::Key_Return);
  };
  const Case cases[] = {
      {"shorter, Yes", shorten, "[B]", QMessageBox::Yes},
      {"shorter, No", shorten, "[B]", QMessageBox::No},
      {"longer, Yes", lengthen, kBeta.text + "more=1\r\n", QMessageBox::Yes},
      {"longer, No", lengthen, kBeta.text + "more=1\r\n", QMessageBox::No},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts beta back for each case. A longer text saved before leaves 8 bytes past the original
    // end, and the 16 zero bytes wipe them out. With a single zero byte the remains would stay in
    // the archive.
    PutBytes(archive_, kBeta.position - 1, kBeta.text + std::string(16, '\0'));
    Open();
    Select(1);
    c.edit(Box());
    ASSERT_EQ(Box()->entryText(), Text(c.typed));
    EXPECT_EQ(StatusText(), Status(c.typed.size(), kBeta.text.size()));
    const std::string before = Digest(archive_);
    // Only the question needs a scripted answer. The box that reports the Save has just an Ok
    // button and is closed without one.
    catcher_.Answer({c.answer});
    Click("cmdSave");

    if (c.answer == QMessageBox::Yes) {
      EXPECT_EQ(catcher_.messages(), std::vector<ShownMessage>({question, kSaved}));
      // Exactly the text's bytes are written, a shorter one followed by one zero byte inside
      // the old text, whose rest stays after it.
      std::string expected = c.typed;
      if (c.typed.size() < kBeta.text.size()) {
        // For "[B]" this gives 3 bytes, a zero byte and beta's text from offset 4 on, "a]" and
        // what follows: 3 + 1 + 15 = 19 bytes. Only the byte after the new text is cleared, the
        // older rest is left alone.
        expected += '\0' + kBeta.text.substr(c.typed.size() + 1);
      }
      // One byte more than expected is read to see the zero byte behind it. For the shorter text
      // that is the original end of the entry, for the longer one the new end after 27 bytes.
      EXPECT_EQ(GetBytes(archive_, kBeta.position - 1, expected.size() + 1),
                expected + std::string(1, '\0'));
      // The saved length is the opened one now, so saving again asks nothing.
      EXPECT_EQ(StatusText(), Status(c.typed.size(), c.typed.size()));
      Click("cmdSave");
      // The messages add up because the catcher is not cleared between the two Saves. A second
      // question would appear between the two reports.
      EXPECT_EQ(catcher_.messages(), std::vector<ShownMessage>({question, kSaved, kSaved}));
    } else {
      EXPECT_EQ(catcher_.messages(), std::vector<ShownMessage>({question}));
      // After No the archive is untouched, and the edit stays in the box with its old opened
      // length, so the user can go on working and would be asked again.
      EXPECT_EQ(Digest(archive_), before);
      EXPECT_EQ(StatusText(), Status(c.typed.size(), kBeta.text.size()));
    }
    EXPECT_EQ(catcher_.moments()[0].default_button, QMessageBox::Yes);
    EXPECT_FALSE(catcher_.moments()[0].wait_cursor);
    EXPECT_EQ(catcher_.moments()[0].open_files, 0);
    catcher_.Clear();
  }
}

// The shortcut has to obey the state of the Save button: before an entry is chosen the same keys
// must neither save the warning text nor report anything.
TEST_F(Form1Test, CtrlSSavesAsTheSaveButtonDoes) {
  Open();
  QTest::keyClick(Box(), Qt::Key_S, Qt::ControlModifier);  // Save still disabled: nothing
  EXPECT_TRUE(catcher_.messages().empty());
  Select(1);
  QTest::keyClick(Box(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(catcher_.messages(), std::vector<ShownMessage>({kSaved}));
}

TEST_F(Form1Test, AZeroCharacterIsRefusedAtSaveBeforeAnythingIsWritten) {
  Open();
  Select(1);  // "[Beta]\r\nkey=value\r\n"
  // Offset 11 is the equals sign: the first line with its break takes 0 to 7, and "key" takes 8 to
  // 10. Replacing one character by one keeps the length at 19, so no question about the length
  // comes before the refusal.
  Box()->selectEntryRange(11, 1);
  QGuiApplication::clipboard()->setText(QString(QChar(u'\0')));
  Click("cmdPaste");  // "[Beta]\r\nkey\0value\r\n": the same length
  // The length is given explicitly because a string built from the literal alone would stop at the
  // zero character.
  ASSERT_EQ(Box()->entryText(), Text(std::string("[Beta]\r\nkey\0value\r\n", 19)));
  const std::string before = Digest(archive_);
  Click("cmdSave");
  ASSERT_EQ(catcher_.messages().size(), 1u);
  const std::string& shown = catcher_.messages()[0].text;
  // Line and column count from 1: the zero character is on the second line, behind the three
  // letters of "key", hence column 4.
  EXPECT_EQ(shown.rfind(kSaveFailure + std::string(kCrLf) +
                            "The character U+0000 at line 2, column 4 would end the entry there",
                        0),
            0u)
      << shown;
  EXPECT_EQ(Digest(archive_), before);
}

TEST_F(Form1Test, AFailedWriteIsReportedWhileTheWaitCursorShowsAndTheArchiveIsOpen) {
  Open();
  Select(1);
  const std::string before = Digest(archive_);
  // One character replaced, so that the Save has a byte to write and asks nothing.
  QTest::keyClick(Box(), Qt::Key_Home, Qt::ControlModifier);
  // Ctrl+Home and Shift+Right select the first bracket, and "#" then takes its place. The text
  // stays 19 characters long.
  QTest::keyClick(Box(), Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClicks(Box(), "#");
  List()->setFocus();
  const std::string archive = archive_;
  // The hook makes an operation fail by returning true. It picks out writes to the archive alone,
  // so other files can still be written and the Save gets as far as changing the archive. The path
  // is a local copy, captured by value, so the hook does not depend on the fixture.
  SetFaultHook([archive](FileOp op, const std::string& path) {
    return op == FileOp::Write && path == archive;
  });
  Click("cmdSave");
  // The hook is removed straight after the click, so that no later file operation of this test or
  // the next ones is affected.
  SetFaultHook(nullptr);

  ASSERT_EQ(catcher_.messages().size(), 1u);
  const ShownMessage& shown = catcher_.messages()[0];
  const std::string head = kSaveFailure + std::string(kCrLf);
  const std::string tail = std::string(kCrLf) + kCrLf + kSaveAdvice;
  EXPECT_EQ(shown.text.rfind(head, 0), 0u) << shown.text;
  // There must be something between the fixed opening and the closing advice: the reason for the
  // failure, whose wording is left open here.
  ASSERT_GT(shown.text.size(), head.size() + tail.size());
  EXPECT_EQ(shown.text.substr(shown.text.size() - tail.size()), tail);
  EXPECT_EQ(shown.icon, QMessageBox::Critical);
  EXPECT_EQ(shown.buttons, Buttons(QMessageBox::Ok));
  EXPECT_EQ(shown.title, kAppTitle);
  // Here the box appears while the Save is still under way, unlike the success report and the
  // length question, which show with the ordinary cursor and no open files.
  EXPECT_TRUE(catcher_.moments()[0].wait_cursor);
  EXPECT_EQ(catcher_.moments()[0].open_files, 2);  // the archive and its undo journal

  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(OpenFileCount(), 0);
  // The failed write must leave the archive as it was, with the cursor and the files released as
  // well. The focus stays on the list, whereas a Save that succeeds moves it to the text box.
  EXPECT_EQ(Digest(archive_), before);
  EXPECT_EQ(Focus(), List());
}

// Counts the paints of one window and of its controls, and how many there were when the first
// message box showed.
class PaintCounter : public QObject {
 public:
  // A filter on the application object sees the events of all widgets in this thread, so one
  // filter covers the window, its controls and the message box.
  explicit PaintCounter(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
  ~PaintCounter() override { qApp->removeEventFilter(this); }
  // Stays -1 until a message box shows, which keeps "no box came" apart from 0, "a box came but
  // nothing was painted before it".
  int before_box = -1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    // A control's window() is the window that contains it, so the window and its children count
    // alike. A message box is a window of its own, and its paints are left out.
    if (widget && event->type() == QEvent::Paint && widget->window() == window_) ++paints_;
    // Only the first box sets the value. Paints that follow it, such as those after the box
    // uncovers the window, must not hide that none came during the wait.
    if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) && before_box < 0) {
      before_box = paints_;
    }
    // False lets the event go on to its receiver; the filter only watches.
    return false;
  }

 private:
  QWidget* window_;
  int paints_ = 0;
};

// While a Save waits for another writer, the window is drawn afresh, not only once the refusal
// shows.
TEST_F(Form1Test, TheWindowIsPaintedWhileASaveWaitsForAnotherWriter) {
  Form1& form = Open();
  Select(1);
  // The second handle holds an exclusive lock on the archive until the end of the test, so the
  // Save cannot get its turn and has to give up with a message. Being a local, it is closed before
  // the fixture counts the open files.
  File other_writer(archive_, File::Mode::ReadWrite);
  ASSERT_TRUE(other_writer.TryLock(File::Lock::Exclusive));
  // An edit of the same length, so that no question comes before the wait.
  Box()->selectEntryRange(0, 1);
  Box()->replaceSelection(u"x");
  // The edit has queued paints of its own. They are drawn before the counter exists, so only
  // paints made during the Save are counted.
  QCoreApplication::processEvents();
  PaintCounter counter(&form);
  Click("cmdSave");
  ASSERT_EQ(catcher_.messages().size(), 1u);
  EXPECT_NE(catcher_.messages()[0].text.find("is being changed by another operation"),
            std::string::npos)
      << catcher_.messages()[0].text;
  // Greater than 0 rules out both other outcomes: -1 when no box was shown and 0 when the window
  // stayed undrawn.
  EXPECT_GT(counter.before_box, 0) << "no paint while the Save waited";
}

// --- Choosing the archive ---

TEST_F(Form1Test, ChoosingTheArchiveShowsItAndStoresItTrimmed) {
  Open();
  // The blanks around the path show where trimming takes place: the text field and the editor keep
  // the path exactly as chosen, and only the stored setting loses the blanks.
  const std::string chosen = "  " + dir_.File("other.gob") + " ";
  dialogs_.files = {chosen};
  Click("cmdGOBFile");

  ASSERT_EQ(dialogs_.file_requests.size(), 1u);
  const FileDialogRequest& asked = dialogs_.file_requests[0];
  EXPECT_EQ(asked.kind, FileDialogRequest::Kind::Open);
  EXPECT_EQ(asked.title, kDialogTitle);
  EXPECT_EQ(asked.filter_description, "Fenwold GOB File");
  EXPECT_EQ(asked.filter_pattern, "*.gob");
  EXPECT_TRUE(asked.must_exist);
  EXPECT_TRUE(asked.file_name.empty()) << "not prefilled from the settings";

  EXPECT_EQ(Control<QLineEdit>("txtGOBFile")->text().toStdString(), chosen);
  EXPECT_EQ(Control<QLineEdit>("txtGOBFile")->cursorPosition(), 0) << "the path's start shows";
  EXPECT_EQ(form_->editor().gob_path(), chosen);
  EXPECT_EQ(settings_.Read(kSettingsApp, kSettingsSection, kSettingsKey), dir_.File("other.gob"));
  EXPECT_TRUE(catcher_.messages().empty());
}

// --- Export and import ---

TEST_F(Form1Test, ExportWritesThePatchAndReportsItsPath) {
  // The rest of the archive is zeros here, so this X marks the start of the patch: it must turn up
  // as the first byte of the exported file.
  PutBytes(archive_, kRegionAOffset, "X");
  Open();
  const std::string patch = dir_.File("out.cfg");
  dialogs_.files = {patch};
  Click("cmdExport");

  EXPECT_EQ(catcher_.messages(),
            std::vector<ShownMessage>({{kExportedText + std::string(kCrLf) + patch,
                                        QMessageBox::Information, QMessageBox::Ok, kAppTitle}}));
  EXPECT_EQ(SizeOf(patch), kPatchSize);
  EXPECT_EQ(GetBytes(patch, 0, 1), "X");
  ASSERT_EQ(dialogs_.file_requests.size(), 1u);
  const FileDialogRequest& asked = dialogs_.file_requests[0];
  EXPECT_EQ(asked.kind, FileDialogRequest::Kind::Save);
  EXPECT_EQ(asked.title, kDialogTitle);
  EXPECT_EQ(asked.init_dir, dir_.path());
  // Export may replace an existing file, so the dialog itself is asked to confirm that. Import and
  // the choice of the archive require a file that exists instead.
  EXPECT_TRUE(asked.overwrite_prompt);
  EXPECT_EQ(asked.filter_description, "Fenwold Config file");
  EXPECT_EQ(asked.filter_pattern, "*.cfg");
}

TEST_F(Form1Test, ImportAsksAndWritesThePatchIntoTheArchive) {
  Open();
  // The default first byte P differs from the zero the archive holds at that offset, so finding P
  // there afterwards proves the write.
  const std::string patch = MakePatch("in.cfg");
  dialogs_.files = {patch};
  catcher_.Answer({QMessageBox::Yes});
  Click("cmdImport");

  // The lone carriage return of the question shows as a line break.
  EXPECT_EQ(catcher_.messages(),
            std::vector<ShownMessage>(
                {{kImportQuestion + std::string("\r\nin.cfg"), QMessageBox::Question,
                  QMessageBox::Yes | QMessageBox::No, kConfirmTitle},
                 {kImportedText + std::string(kCrLf) + patch, QMessageBox::Information,
                  QMessageBox::Ok, kAppTitle}}));
  EXPECT_EQ(catcher_.moments()[0].default_button, QMessageBox::Yes);
  EXPECT_EQ(GetBytes(archive_, kRegionAOffset, 1), "P");
  EXPECT_EQ(dialogs_.file_requests[0].kind, FileDialogRequest::Kind::Open);
  EXPECT_TRUE(dialogs_.file_requests[0].must_exist);
}

TEST_F(Form1Test, ExportAndImportRereadTheEntryOnlyWithoutUnsavedEdits) {
  // A re-read happens only when the box holds no unsaved edit. Without edits, an import re-reads
  // whichever entry is open, while an export re-reads a later entry but not the first one in the
  // list.
  struct Case {
    const char* what;
    const char* button;
    int index;
    bool edited;
    bool rereads;
  };
  const Case cases[] = {
      {"export, first entry", "cmdExport", 0, false, false},
      {"export, later entry", "cmdExport", 2, false, true},
      {"import, first entry", "cmdImport", 0, false, true},
      {"import, later entry", "cmdImport", 2, false, true},
      {"export, later entry, edited", "cmdExport", 2, true, false},
      {"import, first entry, edited", "cmdImport", 0, true, false},
  };
  const std::string patch = MakePatch("in.cfg");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    Select(c.index);
    const Entry& entry = kEntries[c.index];
    std::string shown = entry.text;
    if (c.edited) {
      // After Select the caret is at the start, so the "#" goes in front. Gamma then shows 13
      // characters against 12 opened, and the status reads "13 / 12" if nothing is re-read.
      QTest::keyClicks(Box(), "#");  // an unsaved edit at the start
      shown = "#" + shown;
    }
    ASSERT_EQ(Box()->entryText(), Text(shown));
    // The entry changes behind the window's back, so that a re-read shows.
    PutBytes(archive_, entry.position - 1, "X");
    if (std::string(c.button) == "cmdExport") {
      dialogs_.files = {dir_.File("out.cfg")};
    } else {
      dialogs_.files = {patch};
      catcher_.Answer({QMessageBox::Yes});
    }
    Click(c.button);
    if (c.rereads) {
      const std::string read = "X" + entry.text.substr(1);
      EXPECT_EQ(Box()->entryText(), Text(read));
      EXPECT_EQ(StatusText(), Status(read.size(), read.size()));
    } else {
      EXPECT_EQ(Box()->entryText(), Text(shown));
      EXPECT_EQ(StatusText(), Status(shown.size(), entry.text.size()));
    }
    EXPECT_EQ(Focus(), Box());
    // Puts the entry's real first byte back, because several cases share the same archive and the
    // next one compares the opened text with kEntries.
    PutBytes(archive_, entry.position - 1, entry.text.substr(0, 1));
    catcher_.Clear();
  }
}

// --- Unsaved edits ---

TEST_F(Form1Test, ChoosingAnEntryWithUnsavedEditsAsksFirstWithNoAsTheDefault) {
  Open();
  Select(1);
  QTest::keyClicks(Box(), "#");
  const std::u16string edited = Text("#" + kBeta.text);
  // The question names both the entry whose edits would be lost and the one about to be opened. No
  // is the default, so a hasty Return keeps the edits.
  const ShownMessage question{DropEntryEditsQuestion("beta", OpenEntryAction("gamma")),
                              QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, kAppTitle};

  catcher_.Answer({QMessageBox::No});
  List()->setFocus();
  // The key is sent directly and not through Select, because Select insists that the new item
  // stays chosen, while the answer No must bring the list back to beta.
  QTest::keyClick(List(), Qt::Key_Down);  // the user picks gamma
  EXPECT_EQ(catcher_.messages(), std::vector<ShownMessage>({question}));
  EXPECT_EQ(catcher_.moments()[0].default_button, QMessageBox::No);
  EXPECT_EQ(Box()->entryText(), edited);
  EXPECT_EQ(List()->currentIndex(), 1);  // back on the open entry

  catcher_.Clear();
  catcher_.Answer({QMessageBox::Yes});
  Select(2);
  EXPECT_EQ(catcher_.messages(), std::vector<ShownMessage>({question}));
  EXPECT_EQ(Box()->entryText(), Text(kEntries[2].text));
  EXPECT_EQ(List()->currentIndex(), 2);

  // Edited back to the text as read: nothing to lose, no question.
  catcher_.Clear();
  // Typing and deleting one character leaves the text equal to what was read. The decision
  // therefore has to rest on the text itself, not on whether the box was ever touched.
  QTest::keyClicks(Box(), "#");
  QTest::keyClick(Box(), Qt::Key_Backspace);
  Select(3);
  EXPECT_TRUE(catcher_.messages().empty());
}

TEST_F(Form1Test, ClosingWithUnsavedEditsAsksFirst) {
  Form1& form = Open();
  Select(1);
  QTest::keyClicks(Box(), "#");
  catcher_.Answer({QMessageBox::No});
  // close() returns false when the window refuses the close event, as it must after No. The second
  // attempt asks again, which is why another answer is queued before it.
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  ASSERT_EQ(catcher_.messages().size(), 1u);
  EXPECT_EQ(catcher_.messages()[0].text, DropEntryEditsQuestion("beta", kCloseEditorAction));
  EXPECT_EQ(catcher_.moments()[0].default_button, QMessageBox::No);
  catcher_.Answer({QMessageBox::Yes});
  EXPECT_TRUE(form.close());
}

// --- Copy, paste, About ---

TEST_F(Form1Test, CopyPutsTheSelectedEntryTextOnTheClipboard) {
  struct Case {
    const char* what;
    std::int64_t start, length;
    std::u16string copied;
  };
  // Offsets count CR and LF separately: 5 is the closing bracket, 6 and 7 the line break, 8 and 9
  // the letters "ke". With nothing selected the clipboard is emptied.
  const Case cases[] = {
      {"a selection over a line break", 5, 5, u"]\r\nke"},
      {"nothing selected", 3, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    Select(1);
    Box()->selectEntryRange(c.start, c.length);
    List()->setFocus();
    // A known earlier text makes the empty case meaningful: had Copy left the clipboard alone,
    // "before" would still be there.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Click("cmdCopy");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdU16String(), c.copied);
    EXPECT_EQ(Focus(), Box());
  }
}

TEST_F(Form1Test, PasteReplacesTheSelectionWithTheClipboardText) {
  struct Case {
    const char* what;
    std::optional<QString> clipboard;  // none: no text at all
    std::int64_t start, length;
    std::string result;
  };
  const std::string& beta = kBeta.text;  // "[Beta]\r\nkey=value\r\n"
  // Start and length count the line break as two characters. With no text on the clipboard, a
  // selection of 0 to 7 is still removed, leaving 11 of 19 characters and the status "11 / 19".
  // Without a selection the text stays as it is.
  const Case cases[] = {
      {"over a selection", "X\r\nY", 0, 6, "X\r\nY" + beta.substr(6)},
      {"at the caret", "Z", 6, 0, "[Beta]Z" + beta.substr(6)},
      {"lone line breaks kept", "a\rb\nc", 0, 0, "a\rb\nc" + beta},
      {"no text removes the selection", std::nullopt, 0, 8, beta.substr(8)},
      {"no text and no selection", std::nullopt, 3, 0, beta},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    Select(1);
    // An empty optional clears the clipboard completely, which also gets rid of the text left by
    // the case before.
    if (c.clipboard) {
      QGuiApplication::clipboard()->setText(*c.clipboard);
    } else {
      QGuiApplication::clipboard()->clear();
    }
    Box()->selectEntryRange(c.start, c.length);
    List()->setFocus();
    Click("cmdPaste");
    EXPECT_EQ(Box()->entryText(), Text(c.result));
    EXPECT_EQ(StatusText(), Status(c.result.size(), beta.size()));
    EXPECT_EQ(Focus(), Box());
  }
}

TEST_F(Form1Test, AboutShowsFiveLines) {
  Open();
  Click("cmdAbout");
  ASSERT_EQ(catcher_.messages().size(), 1u);
  const ShownMessage& about = catcher_.messages()[0];
  EXPECT_EQ(about.icon, QMessageBox::Information);
  EXPECT_EQ(about.buttons, Buttons(QMessageBox::Ok));
  EXPECT_EQ(about.title, kAppTitle);
  const QStringList lines = QString::fromStdString(about.text).split(QStringLiteral("\r\n"));
  // This check ends the test when it fails, so the lines below are indexed only if all five exist.
  // The blank third line counts as one of them.
  ASSERT_EQ(lines.size(), 5) << about.text;
  EXPECT_TRUE(lines[0].contains("Fenwold Config File Editor Version 2")) << about.text;
  EXPECT_TRUE(lines[1].startsWith("Fenwold Config Editor, ")) << about.text;
  EXPECT_TRUE(lines[2].isEmpty());
  EXPECT_TRUE(lines[3].contains("README")) << about.text;
  // Where the packages put the README (scripts/check-install.sh finds it there).
  EXPECT_TRUE(lines[4].startsWith("/usr/share/doc/fenwold-config-editor/README.md")) << about.text;
  EXPECT_EQ(about.text.find("example."), std::string::npos) << about.text;  // no placeholder
}

// --- The font chooser ---

TEST_F(Form1Test, TheFontChoiceIsAppliedWithoutItsEffects) {
  Open();
  // The colour keeps red in its lowest byte: 0x00336699 has red 99, green 66 and blue 33, and the
  // box must show QColor(0x99, 0x66, 0x33). Reading it in the usual RGB order would swap red and
  // blue.
  const FontChoice choice{"DejaVu Serif", 14.5f, true, true, true, true, 0x00336699};
  // Two answers for two clicks on the label: first a choice, then Cancel.
  dialogs_.fonts = {choice, std::nullopt};
  QTest::mouseClick(Control<QLabel>("Label3"), Qt::LeftButton);

  const QFont font = Box()->font();
  EXPECT_EQ(font.family(), "DejaVu Serif");
  EXPECT_EQ(font.pointSizeF(), 14.5);
  EXPECT_TRUE(font.bold());
  EXPECT_TRUE(font.italic());
  EXPECT_FALSE(font.underline());
  EXPECT_FALSE(font.strikeOut());
  EXPECT_EQ(Box()->palette().color(QPalette::Text), QColor(0x99, 0x66, 0x33));
  ASSERT_EQ(dialogs_.font_effects.size(), 1u);
  // The dialog is still asked to offer its effects although underline and strikeout are not
  // applied to the box. The colour, however, is taken over.
  EXPECT_TRUE(dialogs_.font_effects[0]);

  // Cancel the second time: it opened with the first choice and changes nothing.
  QTest::mouseClick(Control<QLabel>("Label3"), Qt::LeftButton);
  ASSERT_EQ(dialogs_.font_requests.size(), 2u);
  EXPECT_EQ(dialogs_.font_requests[1].name, "DejaVu Serif");
  EXPECT_EQ(dialogs_.font_requests[1].color, 0x00336699u);
  EXPECT_EQ(Box()->font(), font);
  EXPECT_EQ(Box()->palette().color(QPalette::Text), QColor(0x99, 0x66, 0x33));
  EXPECT_TRUE(catcher_.messages().empty());
}

// --- Layout ---

TEST_F(Form1Test, ControlsStartAtTheirDesignedPlaces) {
  struct Case {
    const char* name;
    TwipRect twips;
  };
  // The rectangles are left, top, width and height in twips, relative to the control's parent.
  // Label1 and lblStatus lie inside Frame1, so their small offsets count from the frame's corner
  // and not from the window's.
  const Case cases[] = {
      {"txtFile", {600, 1440, 4215, 2415}},   {"Label2", {120, 240, 375, 255}},
      {"cboFileList", {600, 240, 3495, 315}}, {"cmdSave", {4200, 120, 615, 495}},
      {"cmdCopy", {4920, 120, 615, 495}},     {"cmdPaste", {5520, 120, 615, 495}},
      {"cmdImport", {6360, 120, 735, 495}},   {"cmdExport", {7080, 120, 735, 495}},
      {"Frame1", {120, 5520, 6615, 495}},     {"cmdAbout", {6960, 5640, 855, 375}},
      {"Label3", {0, 720, 375, 255}},         {"txtGOBFile", {480, 720, 6855, 285}},
      {"cmdGOBFile", {7440, 690, 375, 330}},  {"Label1", {240, 120, 2295, 255}},
      {"lblStatus", {2760, 120, 1935, 255}},
  };
  Form1& form = Make();  // not shown yet: no Resize has run
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QWidget* control = Control<QWidget>(c.name);
    EXPECT_EQ(form.Twips(control), c.twips);
    EXPECT_EQ(control->geometry(), TwipsToPixels(c.twips));
  }
  EXPECT_EQ(Control<QWidget>("Label1")->parentWidget(), Control<QWidget>("Frame1"));
  EXPECT_EQ(Control<QWidget>("lblStatus")->parentWidget(), Control<QWidget>("Frame1"));
  // 50 twips are 3.33 pixels; 50 + 7930 twips end at the inner area's right edge, 532 pixels.
  EXPECT_EQ(TwipsToPixels({50, 1080, 7930, 4730}), QRect(3, 72, 529, 315));
}

// The text box gets the width less 50 and the height less 1600, and the frame and the About button
// follow its lower edge. When either result would be negative, the box keeps its whole design
// rectangle, but the other two controls still move.
TEST_F(Form1Test, TheResizePlacesEachControlOnItsOwn) {
  const TwipRect design_text{600, 1440, 4215, 2415};
  struct Case {
    const char* what;
    int width, height;
    TwipRect text, frame, about;
  };
  // For the opening size the box is 7980 - 50 = 7930 by 6330 - 1600 = 4730, the frame's top is
  // 1080 + 4730 = 5810 and the button's 70 more. In the refused sizes the design height counts
  // instead: 1080 + 2415 = 3495. Exactly 1600 or 50 is still accepted and gives a height or width
  // of 0.
  const Case cases[] = {
      {"opening size",
       7980,
       6330,
       {50, 1080, 7930, 4730},
       {50, 5810, 6615, 495},
       {6765, 5880, 855, 375}},
      {"minimized", 0, 0, design_text, {50, 3495, 6615, 495}, {6765, 3565, 855, 375}},
      {"lower than 1600", 7980, 1599, design_text, {50, 3495, 6615, 495}, {6765, 3565, 855, 375}},
      {"narrower than 50", 49, 6330, design_text, {50, 3495, 6615, 495}, {6765, 3565, 855, 375}},
      {"exactly 1600 high",
       7980,
       1600,
       {50, 1080, 7930, 0},
       {50, 1080, 6615, 495},
       {6765, 1150, 855, 375}},
      {"exactly 50 wide",
       50,
       6330,
       {50, 1080, 0, 4730},
       {50, 5810, 6615, 495},
       {6765, 5880, 855, 375}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new window for each case puts the controls back at their design places, which the refused
    // sizes need as a starting point. It is never shown, so no resize of its own comes between.
    Form1& form = Make();
    form.ResizeForm(c.width, c.height);
    EXPECT_EQ(form.Twips(Box()), c.text);
    EXPECT_EQ(form.Twips(Control<QWidget>("Frame1")), c.frame);
    EXPECT_EQ(form.Twips(Control<QWidget>("cmdAbout")), c.about);
    EXPECT_EQ(Box()->geometry(), TwipsToPixels(c.text));
    EXPECT_EQ(Control<QWidget>("cmdAbout")->geometry(), TwipsToPixels(c.about));
  }
}

TEST_F(Form1Test, TheWindowRunsTheResizeWhenShownSizedMinimizedAndRestored) {
  Form1& form = Open();
  const TwipRect opening{50, 1080, 7930, 4730};
  EXPECT_EQ(form.Twips(Box()), opening);
  EXPECT_EQ(Box()->geometry(), QRect(3, 72, 529, 315));
  // The same conversion of edges: the frame's right edge, 6665 twips, becomes 444 and its left
  // edge 3, so it is 441 pixels wide. The button's values divide by 15 without a rest.
  EXPECT_EQ(Control<QWidget>("Frame1")->geometry(), QRect(3, 387, 441, 33));
  EXPECT_EQ(Control<QWidget>("cmdAbout")->geometry(), QRect(451, 392, 57, 25));

  form.showMinimized();
  QCoreApplication::processEvents();
  EXPECT_EQ(form.Twips(Box()), opening);
  // The frame's top is still 5810. Running ResizeForm with a size of 0 by 0 would have moved it to
  // 3495.
  EXPECT_EQ(form.Twips(Control<QWidget>("Frame1")), (TwipRect{50, 5810, 6615, 495}));
  form.showNormal();
  QCoreApplication::processEvents();
  EXPECT_EQ(form.Twips(Box()), opening);

  form.resize(600, 500);
  // The new size may reach the window only after some events have been processed, so the test
  // waits for it before reading the layout.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.size() == QSize(600, 500); }));
  // 600 pixels are 9000 twips and 500 are 7500, so the box measures 8950 by 5900. The button's top
  // is then 1080 + 5900 + 70 = 7050.
  EXPECT_EQ(form.Twips(Box()), (TwipRect{50, 1080, 8950, 5900}));
  EXPECT_EQ(form.Twips(Control<QWidget>("cmdAbout")), (TwipRect{6765, 7050, 855, 375}));
}

TEST_F(Form1Test, ControlsLookAsDesigned) {
  Form1& form = Open();
  // At 200 % scaling the pictures are drawn from 2x versions, not stretched.
  const QList<QSize> icon_sizes = form.windowIcon().availableSizes();
  EXPECT_TRUE(icon_sizes.contains(QSize(32, 32)));
  EXPECT_TRUE(icon_sizes.contains(QSize(64, 64)));
  for (const char* name : {"cmdSave", "cmdCopy", "cmdPaste"}) {
    SCOPED_TRACE(name);
    const QIcon& picture = Control<CaptionButton>(name)->picture();
    EXPECT_EQ(picture.actualSize(QSize(16, 16)), QSize(16, 16));
    // The size is given in logical pixels and the ratio separately: 16 at a ratio of 2.0 has to
    // yield a real picture of 32 pixels.
    const QPixmap sharp = picture.pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    // The drawing's background is transparent at both sizes: no grey square on the button.
    for (const QImage& image : {picture.pixmap(QSize(16, 16), 1.0).toImage(), sharp.toImage()}) {
      SCOPED_TRACE(image.width());
      EXPECT_TRUE(image.hasAlphaChannel());
      // Both upper corners must be fully transparent and the middle fully opaque, so an entirely
      // empty picture would fail as well.
      EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
      EXPECT_EQ(image.pixelColor(image.width() - 1, 0).alpha(), 0);
      EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).alpha(), 255);
    }
  }
  EXPECT_EQ(Control<QWidget>("cmdCopy")->toolTip(), kCopyTooltip);
  EXPECT_EQ(Control<QWidget>("cmdPaste")->toolTip(), kPasteTooltip);
  EXPECT_EQ(Control<QWidget>("cmdGOBFile")->toolTip(), kGobButtonTooltip);
  const QFont dots = Control<QWidget>("cmdGOBFile")->font();
  // QFont::family returns the name that was asked for, so the check holds even where this font is
  // not installed. The weight stays normal because the family is heavy by itself.
  EXPECT_EQ(dots.family(), "Arial Black");
  EXPECT_EQ(dots.pointSizeF(), 11.25);
  EXPECT_EQ(dots.weight(), QFont::Normal);
  EXPECT_TRUE(Control<QLineEdit>("txtGOBFile")->isReadOnly());
  EXPECT_EQ(Box()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// --- Keyboard ---

TEST_F(Form1Test, TabVisitsTheControlsInTheDesignedOrder) {
  Open();
  Select(0);  // enables cmdSave
  ASSERT_EQ(QApplication::focusWidget(), Box());
  QStringList visited;
  // Ten steps make one full round, ending on the text box where it began. That also shows that the
  // box passes Tab on and does not insert it as a character. A disabled Save button would be
  // skipped, hence the selection above.
  for (int i = 0; i < 10; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(visited, QStringList({"cboFileList", "cmdSave", "cmdCopy", "cmdPaste", "cmdImport",
                                  "cmdExport", "cmdAbout", "txtGOBFile", "cmdGOBFile", "txtFile"}));
}

TEST_F(Form1Test, LabelAccessKeysMoveTheFocus) {
  Open();
  const std::pair<Qt::Key, const char*> cases[] = {{Qt::Key_L, "cboFileList"},
                                                   {Qt::Key_G, "txtGOBFile"}};
  for (const auto& [key, target] : cases) {
    SCOPED_TRACE(target);
    // The keys go to the window and not to a control, so the labels' access keys have to find
    // their targets from there.
    QTest::keyClick(&*form_, key, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>(target));
  }
}

TEST_F(Form1Test, ButtonAccessKeysClickTheirButtons) {
  Open();
  // The Save button is enabled only once an entry is open, and Alt+S has no effect on a disabled
  // button.
  Select(0);
  const std::pair<Qt::Key, const char*> cases[] = {
      {Qt::Key_S, "cmdSave"},   {Qt::Key_C, "cmdCopy"},   {Qt::Key_P, "cmdPaste"},
      {Qt::Key_I, "cmdImport"}, {Qt::Key_E, "cmdExport"}, {Qt::Key_A, "cmdAbout"},
  };
  QStringList clicked;
  for (const auto& [key, name] : cases) {
    auto* button = Control<QAbstractButton>(name);
    // All six buttons report into the same list before the first key is pressed, so a key that
    // clicks the wrong button, or two at once, shows up in the comparison.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [&clicked, button] { clicked << button->objectName(); });
  }
  // Each of the two buttons takes one empty answer. Without them the dialogs would count as
  // unscripted and fail the test.
  dialogs_.files = {std::nullopt, std::nullopt};  // Import and Export are cancelled
  for (const auto& [key, name] : cases) {
    SCOPED_TRACE(name);
    clicked.clear();
    // A closed message box need not hand the activation back on this platform.
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*form_));
    QTest::keyClick(&*form_, key, Qt::AltModifier);
    // A button's access key animates the click, which lands a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !clicked.isEmpty(); }));
    EXPECT_EQ(clicked, QStringList({name}));
  }
}

// --- The wait cursor ---

TEST_F(Form1Test, TheWaitCursorIsOneSwitchNotAStack) {
  Form1& form = Open();
  // Qt keeps override cursors on a stack, and this foreign one lies beneath. Switching the wait
  // cursor off while it is not showing must not remove it.
  QApplication::setOverrideCursor(Qt::CrossCursor);
  form.SetWaitCursor(false);  // not showing: harmless
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
  form.SetWaitCursor(true);
  form.SetWaitCursor(true);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // One "off" must undo two "on" calls. If each call had pushed a cursor, the wait cursor would
  // still be showing here.
  form.SetWaitCursor(false);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
  // Removes the test's own cursor, since the fixture's destructor expects none to be left.
  QApplication::restoreOverrideCursor();
}

// --- Undo from the box's menu ---

// The box's menu keeps the toolkit's own items first and adds undo for the archive; through it
// the last Save goes back after a question, and History… undoes the write chosen there.
TEST_F(Form1Test, TheBoxMenuUndoesTheLastSaveAndAWriteChosenInTheHistory) {
  Open();
  Select(1);
  const std::string original = Digest(archive_);
  QTest::keyClick(Box(), Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(Box(), Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClicks(Box(), "#");
  Click("cmdSave");
  const std::string saved = Digest(archive_);
  ASSERT_NE(saved, original);

  // The caller owns the menu, hence the unique_ptr. The actions belong to the menu and are usable
  // only while it exists, so it is kept to the end of the test.
  const std::unique_ptr<QMenu> menu(Box()->createEntryContextMenu());
  const QList<QAction*> actions = menu->actions();
  ASSERT_GE(actions.size(), 4);
  // The two added items are found by counting from the end, because the number of the toolkit's
  // own items before them is not fixed here. The size check above keeps this index valid.
  EXPECT_EQ(actions[actions.size() - 2]->text().toStdString(), kUndoLastSaveItem);
  EXPECT_EQ(actions.back()->text().toStdString(), kHistoryItem);
  EXPECT_TRUE(std::any_of(actions.begin(), actions.end() - 2,
                          [](QAction* a) { return a->text().contains("Select All"); }));

  catcher_.Clear();
  // The default is No, so the Yes has to be scripted. Two boxes follow: the question and the
  // report of what was undone.
  catcher_.Answer({QMessageBox::Yes});
  actions[actions.size() - 2]->trigger();
  ASSERT_EQ(catcher_.messages().size(), 2u);
  EXPECT_EQ(catcher_.moments()[0].default_button, QMessageBox::No);
  EXPECT_EQ(catcher_.messages()[1].text.rfind("Undone: Save of 'beta'", 0), 0u)
      << catcher_.messages()[1].text;
  // The whole archive is back to its first state, and the box shows beta's text again, so the undo
  // also has to refresh the open entry.
  EXPECT_EQ(Digest(archive_), original);
  EXPECT_EQ(Box()->entryText(), Text(kBeta.text));

  // The undo is itself a write: History… lists it, and undoing it puts the Save back.
  catcher_.Clear();
  std::size_t listed = 0;
  // The handler is registered before the menu item is triggered, because the dialog is opened and
  // closed within trigger(). It notes the number of writes and picks the top row, the newest one,
  // which is the undo made above.
  catcher_.OnNext<HistoryDialog>([&listed](HistoryDialog* dialog) {
    listed = static_cast<std::size_t>(dialog->list()->topLevelItemCount());
    dialog->list()->setCurrentItem(dialog->list()->topLevelItem(0));
    dialog->undoButton()->click();
  });
  catcher_.Answer({QMessageBox::Yes});
  actions.back()->trigger();
  // Two writes are listed, the Save and its undo. Undoing the undo brings the archive back to the
  // digest taken after the Save.
  EXPECT_EQ(listed, 2u);
  EXPECT_EQ(Digest(archive_), saved);
}

}  // namespace
}  // namespace fenwold::test
