// The common dialog's Qt dialogs, shown for real and answered from a show-event catcher.
#include "qt_window/qt_common_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "dialog_catcher.h"
#include "qt_window/font_color_dialog.h"
#include "support/fixtures.h"
#include "wording/texts.h"

namespace fenwold::test {
namespace {

// GoogleTest builds a new fixture for each test, so every test gets its own temporary folder,
// catcher and backend. Each test queues its handler with OnNext before it calls the backend,
// because the dialog is checked and closed from that handler while the backend call is still
// running.
class QtCommonDialogTest : public ::testing::Test {
 protected:
  // The members are initialised before this body runs, so dir_ can already be used. The patches
  // folder has to exist before old.cfg is written into it.
  QtCommonDialogTest() {
    QDir().mkpath(QString::fromStdString(dir_.File("patches")));
    WriteAll(dir_.File("fenwold_pc.gob"), "gob");
    WriteAll(dir_.File("patches/old.cfg"), "old");
  }

  // Fills in only what the tests share; a test sets the start folder, the offered name and the
  // flags itself.
  FileDialogRequest Request(FileDialogRequest::Kind kind) const {
    FileDialogRequest request;
    request.kind = kind;
    request.title = kDialogTitle;
    request.filter_description = "Fenwold Config file";
    request.filter_pattern = "*.cfg";
    return request;
  }

  // Declared first and so destroyed last: the folder outlives the catcher and the backend.
  TempDir dir_;
  DialogCatcher catcher_;
  QtCommonDialogBackend backend_;
};

TEST_F(QtCommonDialogTest, OpenDialogShowsTheRequestAndReturnsTheFullPath) {
  FileDialogRequest request = Request(FileDialogRequest::Kind::Open);
  request.filter_description = "Fenwold GOB File";
  request.filter_pattern = "*.gob";
  request.must_exist = true;
  request.file_name = dir_.File("fenwold_pc.gob");  // a full path: its folder is the start

  // Capturing by reference is sound here because the handler runs inside RunFileDialog below,
  // while the test's locals are alive.
  catcher_.OnNext<QFileDialog>([&](QFileDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle(), kDialogTitle);
    // The description and the pattern are joined into Qt's one-string form, with the pattern in
    // brackets.
    EXPECT_EQ(dialog->nameFilters(), QStringList({"Fenwold GOB File (*.gob)"}));
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), dir_.path());
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    static_cast<QDialog*>(dialog)->accept();  // public on QDialog, checked as by OK
  });
  std::string chosen;
  EXPECT_TRUE(backend_.RunFileDialog(request, chosen));
  EXPECT_EQ(chosen, dir_.File("fenwold_pc.gob"));
}

TEST_F(QtCommonDialogTest, TheInitialFolderWinsOverTheOfferedNamesFolder) {
  FileDialogRequest request = Request(FileDialogRequest::Kind::Save);
  // The two sources of a start folder disagree on purpose: patches here, its parent through the
  // file name below.
  request.init_dir = dir_.File("patches");
  request.file_name = dir_.File("fenwold_pc.gob");
  catcher_.OnNext<QFileDialog>([&](QFileDialog* dialog) {
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), dir_.File("patches"));
    dialog->reject();
  });
  // A marker value, so that a cancelled dialog which cleared or overwrote the result would be
  // noticed.
  std::string chosen = "unchanged";
  EXPECT_FALSE(backend_.RunFileDialog(request, chosen));
  EXPECT_EQ(chosen, "unchanged");
}

TEST_F(QtCommonDialogTest, SavingOverAFileAsksOnlyWhenTheFlagSaysSo) {
  for (const bool prompt : {true, false}) {
    SCOPED_TRACE(prompt ? "with the prompt" : "without it");
    FileDialogRequest request = Request(FileDialogRequest::Kind::Save);
    request.init_dir = dir_.File("patches");
    request.overwrite_prompt = prompt;
    catcher_.OnNext<QFileDialog>([&](QFileDialog* dialog) {
      EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
      // old.cfg was written by the fixture, so accepting this name really is saving over a file.
      dialog->selectFile(QString::fromStdString(dir_.File("patches/old.cfg")));
      static_cast<QDialog*>(dialog)->accept();    // public on QDialog, checked as by OK
      if (dialog->isVisible()) dialog->reject();  // refused: fail rather than wait forever
    });
    // Queued only when a question is expected. The box opens inside accept() above, so the answer
    // must be ready before the dialog runs.
    if (prompt) catcher_.Answer({QMessageBox::Yes});
    std::string chosen;
    EXPECT_TRUE(backend_.RunFileDialog(request, chosen));
    EXPECT_EQ(chosen, dir_.File("patches/old.cfg"));
    EXPECT_EQ(!catcher_.messages().empty(), prompt) << "the question about replacing the file";
    // Without this the question recorded in the first pass would still be there in the second,
    // which expects none.
    catcher_.Clear();
  }
}

TEST_F(QtCommonDialogTest, TheFontDialogPicksFontEffectsAndColour) {
  // A family that has a bold face: the dialog offers only the styles a font has.
  QString family;
  for (const QString& candidate : QFontDatabase::families()) {
    if (QFontDatabase::styles(candidate).contains(QStringLiteral("Bold"))) {
      family = candidate;
      break;
    }
  }
  ASSERT_FALSE(family.isEmpty()) << "no font with a bold face installed";
  FontChoice font;  // no earlier choice
  catcher_.OnNext<FontColorDialog>([&](FontColorDialog* dialog) {
    EXPECT_TRUE(dialog->findChild<QPushButton*>("colorButton")->isVisibleTo(dialog));
    // With no earlier choice it opens on the application's own font, regular, in black.
    const QFont offered = dialog->fontDialog()->currentFont();
    // QFontInfo gives the family actually used, which can differ from the one the application font
    // asks for.
    EXPECT_EQ(offered.family(), QFontInfo(QApplication::font()).family());
    EXPECT_FALSE(offered.bold());
    EXPECT_FALSE(offered.italic());
    EXPECT_EQ(dialog->color(), QColor(Qt::black));
    QFont chosen(family);
    chosen.setPointSizeF(12);
    chosen.setBold(true);
    chosen.setUnderline(true);
    dialog->fontDialog()->setCurrentFont(chosen);
    // Registered from inside the outer handler and before the click, since the click is what opens
    // the colour dialog.
    catcher_.OnNext<QColorDialog>([](QColorDialog* colours) {
      colours->setCurrentColor(QColor(0x11, 0x22, 0x33));
      colours->accept();
    });
    dialog->findChild<QPushButton*>("colorButton")->click();
    dialog->accept();
  });
  ASSERT_TRUE(backend_.RunFontDialog(font, true));
  EXPECT_EQ(font.name, family.toStdString());
  EXPECT_EQ(font.size, 12.0f);
  EXPECT_TRUE(font.bold);
  EXPECT_FALSE(font.italic);
  EXPECT_TRUE(font.underline);
  EXPECT_FALSE(font.strikethru);
  // Red sits in the lowest byte: red 0x11, green 0x22 and blue 0x33 give 0x00332211.
  EXPECT_EQ(font.color, 0x00332211u);

  // The next use opens with that choice; Cancel leaves it as it was.
  const FontChoice before = font;
  catcher_.OnNext<FontColorDialog>([&](FontColorDialog* dialog) {
    EXPECT_EQ(dialog->fontDialog()->currentFont().family(), family);
    EXPECT_EQ(dialog->fontDialog()->currentFont().pointSizeF(), 12.0);
    EXPECT_TRUE(dialog->fontDialog()->currentFont().underline());
    EXPECT_EQ(dialog->color(), QColor(0x11, 0x22, 0x33));
    dialog->reject();
  });
  EXPECT_FALSE(backend_.RunFontDialog(font, true));
  EXPECT_EQ(font.name, before.name);
  EXPECT_EQ(font.color, before.color);

  // A regular or an italic choice reopens as such, whatever the family calls its styles.
  for (const bool italic : {false, true}) {
    // The rest of the choice, underline included, stays as picked above; only weight and slant
    // vary.
    font.bold = false;
    font.italic = italic;
    catcher_.OnNext<FontColorDialog>([&](FontColorDialog* dialog) {
      EXPECT_FALSE(dialog->fontDialog()->currentFont().bold()) << italic;
      EXPECT_EQ(dialog->fontDialog()->currentFont().italic(), italic);
      dialog->reject();
    });
    // Both passes cancel, so the loop alone decides what the next dialog opens with.
    EXPECT_FALSE(backend_.RunFontDialog(font, true));
  }
}

TEST_F(QtCommonDialogTest, EscapeInTheFontChooserCancelsItAsCancelDoes) {
  FontChoice font{"DejaVu Sans", 11.0f, false, false, false, false, 0x000000FF};
  const FontChoice before = font;
  // Noted inside the handler, because by the time RunFontDialog returns the dialog is closed
  // either way, and its false result alone could not tell Escape from the fallback reject().
  bool still_open = false;
  catcher_.OnNext<FontColorDialog>([&](FontColorDialog* dialog) {
    // The key as the embedded font part gets it: in its family box, where the focus starts.
    auto* family = dialog->fontDialog()->findChild<QLineEdit*>();
    // Without a line edit the key goes to the font dialog itself. The cast gives both branches of
    // the conditional a common pointer type.
    QTest::keyClick(family ? static_cast<QWidget*>(family) : dialog->fontDialog(), Qt::Key_Escape);
    still_open = dialog->isVisible();
    if (still_open) dialog->reject();
  });
  EXPECT_FALSE(backend_.RunFontDialog(font, true));
  EXPECT_FALSE(still_open) << "Escape left the dialog open";
  EXPECT_EQ(font.name, before.name);
  EXPECT_EQ(font.color, before.color);
}

TEST_F(QtCommonDialogTest, TheFontChooserHasOneSampleInTheChosenFontAndColour) {
  // The fourth value is italic. The colour 0x00336699 has its red in the low byte, hence red 0x99,
  // green 0x66, blue 0x33 below.
  FontChoice font{"DejaVu Serif", 15.0f, false, true, false, false, 0x00336699};
  catcher_.OnNext<FontColorDialog>([&](FontColorDialog* dialog) {
    int samples = 0;
    for (const QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
      // Matches by part of the object name, so a second editable sample under a similar name is
      // counted too.
      if (edit->isVisibleTo(dialog) && edit->isReadOnly() == false &&
          edit->objectName().contains(QStringLiteral("sample"), Qt::CaseInsensitive)) {
        ++samples;
      }
    }
    int labels = 0;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
      if (label->isVisibleTo(dialog) && label->objectName().contains(QStringLiteral("preview"))) {
        ++labels;
      }
    }
    // Edits and labels are summed, so a preview label beside Qt's own sample edit would make two
    // and fail.
    EXPECT_EQ(samples + labels, 1);
    const auto* sample = dialog->findChild<QLineEdit*>(QStringLiteral("qt_fontDialog_sampleEdit"));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->font().family(), "DejaVu Serif");
    EXPECT_TRUE(sample->font().italic());
    EXPECT_EQ(sample->palette().color(QPalette::Text), QColor(0x99, 0x66, 0x33));
    catcher_.OnNext<QColorDialog>([](QColorDialog* colours) {
      colours->setCurrentColor(QColor(0x11, 0x22, 0x33));
      colours->accept();
    });
    dialog->findChild<QPushButton*>("colorButton")->click();
    // Checked while the font dialog is still open: the picked colour must reach the sample without
    // waiting for OK.
    EXPECT_EQ(sample->palette().color(QPalette::Text), QColor(0x11, 0x22, 0x33));
    dialog->reject();
  });
  EXPECT_FALSE(backend_.RunFontDialog(font, true));
}

TEST_F(QtCommonDialogTest, WithoutEffectsNoColourIsOffered) {
  FontChoice font;
  catcher_.OnNext<FontColorDialog>([](FontColorDialog* dialog) {
    // The button is still found as a child when hidden; isVisibleTo asks whether it would show
    // along with the dialog.
    EXPECT_FALSE(dialog->findChild<QPushButton*>("colorButton")->isVisibleTo(dialog));
    dialog->reject();
  });
  EXPECT_FALSE(backend_.RunFontDialog(font, false));
}

}  // namespace
}  // namespace fenwold::test
