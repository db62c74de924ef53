#include "qt_window/form1.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <cmath>

#include "qt_window/caption_button.h"
#include "qt_window/catalogue_list_model.h"
#include "qt_window/entry_text_edit.h"
#include "qt_window/font_color_dialog.h"
#include "qt_window/message_box.h"

// Resources compiled into a static library are only linked in when something refers to them.
static void InitForm1Resources() { Q_INIT_RESOURCE(form1); }

namespace fenwold {
namespace {

// The inner area when the window opens.
constexpr int kOpeningWidth = 7980;
constexpr int kOpeningHeight = 6330;

// The Resize: txtFile fills the width below the two top rows and leaves room for the status row.
constexpr float kTextLeft = 50;
constexpr float kTextTopGap = 300;  // below cmdSave and txtGOBFile
constexpr float kTextWidthMargin = 50;
constexpr float kTextHeightMargin = 1600;
constexpr float kFrameLeft = 50;
constexpr float kFrameTopBelowText = 1080;
constexpr float kAboutLeftOfFrame = 150;
constexpr float kAboutTopBelowText = 1150;

constexpr const char* kAboutText =
    "Fenwold Config File Editor Version 2 by the Fenwold Config File Editor contributors\r\n"
    "Contact: contributors@example.org\r\n"
    "\r\n"
    "Visit the Fenwold Community Site for the latest news and downloads:\r\n"
    "https://www.example.org/";

// The window's default font. The designed places are tight (a 153-pixel label for "Current
// Bytes / Bytes Opened", a picture and a caption in 33 pixels), so the toolkit's font is taken at
// 8 points and semi-condensed.
constexpr qreal kWindowFontPoints = 8;

QFont GOBButtonFont() {
  // Substituted silently by a similar face where Arial Black is missing.
  QFont font(QStringLiteral("Arial Black"));
  font.setPointSizeF(11.25);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  return font;
}

// A drawing at its own size and at twice that, pixel for pixel, so that at 200 % scaling it is
// sharp rather than smoothed.
QIcon Drawing(const QString& resource) {
  const QPixmap drawn(resource);
  QIcon icon(drawn);
  icon.addPixmap(drawn.scaled(drawn.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  return icon;
}

constexpr QSize kPictureSize(16, 16);

int Rounded(int twips) { return static_cast<int>(std::lround(twips / double(kTwipsPerPixel))); }

}  // namespace

QRect TwipsToPixels(const TwipRect& twips) {
  const int left = Rounded(twips.left);
  const int top = Rounded(twips.top);
  return QRect(left, top, Rounded(twips.left + twips.width) - left,
               Rounded(twips.top + twips.height) - top);
}

Form1::Form1(SettingsStore& settings, std::string program_folder, CommonDialogBackend& dialogs,
             QWidget* parent)
    : QWidget(parent),
      dialog_(dialogs),
      editor_(RolesOf(*this), settings, dialog_, std::move(program_folder)) {
  InitForm1Resources();
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(kWindowCaption));
  setWindowIcon(Drawing(QStringLiteral(":/form1/ball.xpm")));
  QFont window_font = font();
  window_font.setPointSizeF(kWindowFontPoints);
  window_font.setStretch(QFont::SemiCondensed);
  setFont(window_font);

  BuildControls();
  Connect();

  const QSize opening(kOpeningWidth / kTwipsPerPixel, kOpeningHeight / kTwipsPerPixel);
  const QScreen* shown_on = screen() ? screen() : QGuiApplication::primaryScreen();
  if (shown_on) {
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, opening,
                                    shown_on->availableGeometry()));
  } else {
    resize(opening);
  }
  // txtFile is first in the tab order and holds the focus when the window opens.
  txtFile_->setFocus(Qt::OtherFocusReason);
}

Form1::~Form1() {
  if (waiting_) QApplication::restoreOverrideCursor();
}

void Form1::BuildControls() {
  const auto named = [](QWidget* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
  };

  txtFile_ = new EntryTextEdit(this);
  named(txtFile_, "txtFile");
  txtFile_->setEntryText(u"Text1\r\n");
  Place(txtFile_, {600, 1440, 4215, 2415});

  Label2_ = new QLabel(QStringLiteral("&List :"), this);
  named(Label2_, "Label2");
  Place(Label2_, {120, 240, 375, 255});

  cboFileList_ = new QComboBox(this);
  named(cboFileList_, "cboFileList");
  cboFileList_->setEditable(false);
  cboFileList_->setInsertPolicy(QComboBox::InsertAtBottom);
  // A catalogue can hold a million names: the list's model serves them from the catalogue's own
  // bytes, where the default model makes an item object with its own allocations for each, and
  // its rows all have one height, so the drop-down never measures them one by one.
  list_model_ = new CatalogueListModel(cboFileList_);
  cboFileList_->setModel(list_model_);
  if (auto* rows = qobject_cast<QListView*>(cboFileList_->view())) rows->setUniformItemSizes(true);
  Place(cboFileList_, {600, 240, 3495, 315});
  cboFileList_->installEventFilter(this);
  Label2_->setBuddy(cboFileList_);

  const auto button = [&](const char* name, const char* text, const TwipRect& twips) {
    auto* made = new CaptionButton(QString::fromLatin1(text), this);
    named(made, name);
    made->setAutoDefault(false);
    Place(made, twips);
    return made;
  };
  cmdSave_ = button("cmdSave", "&Save", {4200, 120, 615, 495});
  cmdSave_->setPicture(Drawing(QStringLiteral(":/form1/save.xpm")), kPictureSize);
  cmdSave_->setEnabled(false);
  cmdCopy_ = button("cmdCopy", "&Copy", {4920, 120, 615, 495});
  cmdCopy_->setPicture(Drawing(QStringLiteral(":/form1/copy.xpm")), kPictureSize);
  cmdCopy_->setToolTip(QStringLiteral("Copies the current selected text"));
  cmdPaste_ = button("cmdPaste", "&Paste", {5520, 120, 615, 495});
  cmdPaste_->setPicture(Drawing(QStringLiteral(":/form1/paste.xpm")), kPictureSize);
  cmdPaste_->setToolTip(QStringLiteral("Pastes the text"));
  cmdImport_ = button("cmdImport", "&Import Patch", {6360, 120, 735, 495});
  cmdExport_ = button("cmdExport", "&Export Patch", {7080, 120, 735, 495});

  Frame1_ = new QFrame(this);
  named(Frame1_, "Frame1");
  Frame1_->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Place(Frame1_, {120, 5520, 6615, 495});

  cmdAbout_ = button("cmdAbout", "&About", {6960, 5640, 855, 375});

  Label3_ = new QLabel(QStringLiteral("&GOB"), this);
  named(Label3_, "Label3");
  Place(Label3_, {0, 720, 375, 255});
  Label3_->installEventFilter(this);

  txtGOBFile_ = new QLineEdit(this);
  named(txtGOBFile_, "txtGOBFile");
  txtGOBFile_->setReadOnly(true);
  Place(txtGOBFile_, {480, 720, 6855, 285});
  Label3_->setBuddy(txtGOBFile_);

  cmdGOBFile_ = new QPushButton(QStringLiteral("..."), this);
  named(cmdGOBFile_, "cmdGOBFile");
  cmdGOBFile_->setAutoDefault(false);
  cmdGOBFile_->setFont(GOBButtonFont());
  cmdGOBFile_->setToolTip(QStringLiteral("Select GOB file"));
  Place(cmdGOBFile_, {7440, 690, 375, 330});

  Label1_ = new QLabel(QStringLiteral("Current Bytes / Bytes Opened"), Frame1_);
  named(Label1_, "Label1");
  Place(Label1_, {240, 120, 2295, 255});

  lblStatus_ = new QLabel(QStringLiteral("Label2"), Frame1_);
  named(lblStatus_, "lblStatus");
  lblStatus_->setTextFormat(Qt::PlainText);
  Place(lblStatus_, {2760, 120, 1935, 255});

  // Labels and the frame take no focus; Tab visits the rest in this order.
  QWidget* const order[] = {txtFile_,   cboFileList_, cmdSave_,  cmdCopy_,    cmdPaste_,
                            cmdImport_, cmdExport_,   cmdAbout_, txtGOBFile_, cmdGOBFile_};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void Form1::Connect() {
  connect(txtFile_, &EntryTextEdit::entryTextChanged, this, [this] { editor_.RefreshStatus(); });
  // activated() is the user's choice by mouse or keyboard, not the program's.
  connect(cboFileList_, &QComboBox::activated, this, [this] { editor_.OnFileListClick(); });
  connect(cmdSave_, &QPushButton::clicked, this, [this] { editor_.OnSaveClick(); });
  // Ctrl+S anywhere in the window is the Save button (nothing while it is disabled).
  auto* save_key = new QShortcut(QKeySequence::Save, this);
  connect(save_key, &QShortcut::activated, cmdSave_, &QAbstractButton::click);
  connect(cmdGOBFile_, &QPushButton::clicked, this, [this] { editor_.OnGOBFileClick(); });
  connect(cmdExport_, &QPushButton::clicked, this, [this] { editor_.OnExportClick(); });
  connect(cmdImport_, &QPushButton::clicked, this, [this] { editor_.OnImportClick(); });
  connect(cmdCopy_, &QPushButton::clicked, this, &Form1::OnCopyClick);
  connect(cmdPaste_, &QPushButton::clicked, this, &Form1::OnPasteClick);
  connect(cmdAbout_, &QPushButton::clicked, this, &Form1::OnAboutClick);
}

Editor::LoadResult Form1::Load() { return editor_.Load(); }

void Form1::Place(QWidget* control, const TwipRect& twips) {
  twips_[control] = twips;
  control->setGeometry(TwipsToPixels(twips));
}

TwipRect Form1::Twips(const QWidget* control) const {
  const auto found = twips_.find(control);
  return found == twips_.end() ? TwipRect{} : found->second;
}

void Form1::ResizeForm(int inner_width, int inner_height) {
  // Each placement stands alone: one with a negative size is skipped and the next still made.
  const float width = static_cast<float>(inner_width);
  const float height = static_cast<float>(inner_height);
  {
    const float top = static_cast<float>(Twips(cmdSave_).height) +
                      static_cast<float>(Twips(txtGOBFile_).height) + kTextTopGap;
    const float text_width = width - kTextWidthMargin;
    const float text_height = height - kTextHeightMargin;
    if (text_width >= 0 && text_height >= 0) {
      Place(txtFile_, {static_cast<int>(kTextLeft), static_cast<int>(top),
                       static_cast<int>(text_width), static_cast<int>(text_height)});
    }
  }
  const float text_height = static_cast<float>(Twips(txtFile_).height);
  {
    TwipRect frame = Twips(Frame1_);
    frame.left = static_cast<int>(kFrameLeft);
    frame.top = static_cast<int>(text_height + kFrameTopBelowText);
    Place(Frame1_, frame);
  }
  {
    TwipRect about = Twips(cmdAbout_);
    about.left = static_cast<int>(static_cast<float>(Twips(Frame1_).width) + kAboutLeftOfFrame);
    about.top = static_cast<int>(text_height + kAboutTopBelowText);
    Place(cmdAbout_, about);
  }
}

void Form1::ResizeFromClientArea() {
  // A minimized window's inner area has no size.
  if (isMinimized()) return ResizeForm(0, 0);
  ResizeForm(width() * kTwipsPerPixel, height() * kTwipsPerPixel);
}

void Form1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ResizeFromClientArea();
}

void Form1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Minimizing and restoring need not change the widget's size, so no resize event comes.
  if (event->type() == QEvent::WindowStateChange) ResizeFromClientArea();
}

void Form1::closeEvent(QCloseEvent* event) {
  if (editor_.OnCloseRequest()) {
    event->accept();
  } else {
    event->ignore();
  }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  // A selection reads the entry afresh (after a question, when there are unsaved edits), so a
  // wheel turned over the list on the way to the text must not select: only a list that has the
  // focus takes the wheel.
  if (watched == cboFileList_ && event->type() == QEvent::Wheel) {
    if (!cboFileList_->hasFocus()) return true;
  }
  if (watched == Label3_ && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton &&
        Label3_->rect().contains(mouse->position().toPoint())) {
      editor_.OnFontClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// --- Copy, paste, About ---

void Form1::OnCopyClick() {
  QGuiApplication::clipboard()->setText(QString::fromStdU16String(txtFile_->selectedEntryText()));
  FocusEntryText();
}

void Form1::OnPasteClick() {
  txtFile_->replaceSelection(QGuiApplication::clipboard()->text().toStdU16String());
  FocusEntryText();
}

void Form1::OnAboutClick() { Message(kAboutText, MsgIcon::Information, MsgButtons::Ok, kAppTitle); }

// --- EditorView ---

MsgAnswer Form1::Message(const std::string& text, MsgIcon icon, MsgButtons buttons,
                         const std::string& title) {
  return ShowMessageBox(this, text, icon, buttons, title);
}

void Form1::SetWaitCursor(bool wait) {
  if (wait == waiting_) return;
  waiting_ = wait;
  if (wait) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

std::u16string Form1::EntryText() const { return txtFile_->entryText(); }

std::int64_t Form1::EntryLength() const { return txtFile_->entryLength(); }

void Form1::SetEntryText(std::u16string text) { txtFile_->setEntryText(text); }

void Form1::SelectEntryText(std::int64_t start, std::int64_t length) {
  txtFile_->selectEntryRange(start, length);
}

void Form1::FocusEntryText() { txtFile_->setFocus(Qt::OtherFocusReason); }

// The document's own flag: set by every edit, cleared when the text is set.
bool Form1::EntryModified() const { return txtFile_->document()->isModified(); }

void Form1::ClearEntryModified() { txtFile_->document()->setModified(false); }

void Form1::ChangeEntryFont(const std::function<void(QFont&)>& change) {
  QFont font = txtFile_->font();
  change(font);
  txtFile_->setFont(font);
}

void Form1::SetEntryFontSize(float points) {
  if (points <= 0) return;  // no size chosen
  ChangeEntryFont([points](QFont& font) { font.setPointSizeF(points); });
}

void Form1::SetEntryFontName(const std::string& name) {
  if (name.empty()) return;  // no font chosen
  ChangeEntryFont([&name](QFont& font) { font.setFamily(QString::fromStdString(name)); });
}

void Form1::SetEntryColor(std::uint32_t bgr) {
  QPalette palette = txtFile_->palette();
  palette.setColor(QPalette::Text, FromBgr(bgr));
  txtFile_->setPalette(palette);
}

void Form1::SetEntryItalic(bool italic) {
  ChangeEntryFont([italic](QFont& font) { font.setItalic(italic); });
}

void Form1::SetEntryBold(bool bold) {
  ChangeEntryFont([bold](QFont& font) { font.setBold(bold); });
}

void Form1::AddListItems(const CatalogueNames& names) {
  // A combo box selects its first item by itself; the list must start with none selected.
  const int selected = cboFileList_->currentIndex();
  list_model_->Append(names);
  cboFileList_->setCurrentIndex(selected);
}

std::string Form1::ListText() const { return list_model_->Utf8(cboFileList_->currentIndex()); }

int Form1::ListIndex() const { return cboFileList_->currentIndex(); }

void Form1::SetListIndex(int index) { cboFileList_->setCurrentIndex(index); }

void Form1::SetSaveEnabled(bool enabled) { cmdSave_->setEnabled(enabled); }

void Form1::SetStatus(const std::string& text) {
  lblStatus_->setText(QString::fromStdString(text));
}

void Form1::SetGOBText(const std::string& text) {
  txtGOBFile_->setText(QString::fromStdString(text));
  // As a classic text box: the beginning of a long path shows.
  txtGOBFile_->setCursorPosition(0);
}

}  // namespace fenwold
