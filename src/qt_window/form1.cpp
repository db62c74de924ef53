#include "qt_window/form1.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QThread>
#include <cmath>
#include <utility>

#include "platform/waiting.h"
#include "qt_window/caption_button.h"
#include "qt_window/catalogue_list_model.h"
#include "qt_window/entry_text_edit.h"
#include "qt_window/font_color_dialog.h"
#include "qt_window/message_box.h"

// Resources compiled into a static library are only linked in when something refers to them.
static void InitForm1Resources() { Q_INIT_RESOURCE(form1); }

namespace fenwold {
namespace {

// The window's default font. The designed places are tight (a 153-pixel label for "Current
// Bytes / Bytes Opened", a picture and a caption in 33 pixels), so the toolkit's font is taken at
// 8 points and semi-condensed.
constexpr qreal kWindowFontPoints = 8;

QFont GOBButtonFont() {
  // Substituted silently by a similar face where Arial Black is missing.
  QFont font(QString::fromLatin1(kGOBButtonFontName));
  font.setPointSizeF(kGOBButtonFontPoints);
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

// While a Save or an import waits for another writer to finish, the visible windows are drawn
// afresh now and then: painting alone, no event is handled, so that no click, key or close comes
// in the middle of the command.
void RepaintWhileWaiting() {
  constexpr qint64 kEveryMs = 100;
  if (QThread::currentThread() != QApplication::instance()->thread()) return;
  static QElapsedTimer since;
  if (since.isValid() && since.elapsed() < kEveryMs) return;
  since.start();
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) window->repaint();
  }
}

}  // namespace

QRect TwipsToPixels(const TwipRect& twips) {
  const PixelRect pixels = TwipsToPixels(twips, kTwipsPerInch / kTwipsPerPixel);
  return QRect(pixels.left, pixels.top, pixels.width, pixels.height);
}

Form1::Form1(SettingsStore& settings, std::string program_folder, CommonDialogBackend& dialogs,
             QWidget* parent)
    : QWidget(parent),
      dialog_(dialogs),
      editor_(RolesOf(*this), settings, dialog_, std::move(program_folder)) {
  InitForm1Resources();
  SetWaitingHook(&RepaintWhileWaiting);
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(kWindowCaption));
  setWindowIcon(Drawing(QStringLiteral(":/form1/ball.xpm")));
  QFont window_font = font();
  window_font.setPointSizeF(kWindowFontPoints);
  window_font.setStretch(QFont::SemiCondensed);
  setFont(window_font);

  BuildControls();
  Connect();

  const QSize opening(kOpeningInnerWidth / kTwipsPerPixel, kOpeningInnerHeight / kTwipsPerPixel);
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
  SetWaitingHook(nullptr);
  if (waiting_) QApplication::restoreOverrideCursor();
}

namespace {

QString PictureResource(Picture picture) {
  switch (picture) {
    case Picture::Save:
      return QStringLiteral(":/form1/save.xpm");
    case Picture::Copy:
      return QStringLiteral(":/form1/copy.xpm");
    case Picture::Paste:
      return QStringLiteral(":/form1/paste.xpm");
    case Picture::None:
      break;
  }
  return {};
}

}  // namespace

void Form1::BuildControls() {
  // Made in tab order, which is also the order in which they stack.
  for (const ControlSpec& row : Form1Controls()) {
    QWidget* const parent =
        row.in_frame ? controls_[static_cast<std::size_t>(ControlId::Frame1)] : this;
    const QString caption = QString::fromLatin1(row.caption);
    QWidget* made = nullptr;
    switch (row.kind) {
      case ControlKind::EntryText: {
        auto* box = new EntryTextEdit(parent);
        box->setEntryText(QString::fromLatin1(row.caption).toStdU16String());
        made = box;
        break;
      }
      case ControlKind::Label: {
        auto* label = new QLabel(caption, parent);
        if (row.id == ControlId::lblStatus) label->setTextFormat(Qt::PlainText);
        made = label;
        break;
      }
      case ControlKind::DropDownList: {
        auto* list = new QComboBox(parent);
        list->setEditable(false);
        list->setInsertPolicy(QComboBox::InsertAtBottom);
        // A catalogue can hold a million names: the list's model serves them from the
        // catalogue's own bytes, where the default model makes an item object with its own
        // allocations for each, and its rows all have one height, so the drop-down never
        // measures them one by one.
        list_model_ = new CatalogueListModel(list);
        list->setModel(list_model_);
        if (auto* rows = qobject_cast<QListView*>(list->view())) rows->setUniformItemSizes(true);
        list->installEventFilter(this);
        made = list;
        break;
      }
      case ControlKind::Button:
      case ControlKind::PictureButton: {
        QPushButton* button = nullptr;
        if (row.id == ControlId::cmdGOBFile) {
          button = new QPushButton(caption, parent);
          button->setFont(GOBButtonFont());
        } else {
          auto* captioned = new CaptionButton(caption, parent);
          if (row.picture != Picture::None) {
            captioned->setPicture(Drawing(PictureResource(row.picture)), kPictureSize);
          }
          button = captioned;
        }
        button->setAutoDefault(false);
        made = button;
        break;
      }
      case ControlKind::Frame: {
        auto* frame = new QFrame(parent);
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        made = frame;
        break;
      }
      case ControlKind::LockedText: {
        auto* line = new QLineEdit(parent);
        line->setReadOnly(true);
        made = line;
        break;
      }
    }
    made->setObjectName(QString::fromLatin1(row.name));
    if (*row.tooltip) made->setToolTip(QString::fromLatin1(row.tooltip));
    if (!row.enabled_at_start) made->setEnabled(false);
    Place(made, row.place);
    controls_[static_cast<std::size_t>(row.id)] = made;
  }

  const auto control = [this](ControlId id) { return controls_[static_cast<std::size_t>(id)]; };
  txtFile_ = static_cast<EntryTextEdit*>(control(ControlId::txtFile));
  Label2_ = static_cast<QLabel*>(control(ControlId::Label2));
  cboFileList_ = static_cast<QComboBox*>(control(ControlId::cboFileList));
  cmdSave_ = static_cast<CaptionButton*>(control(ControlId::cmdSave));
  cmdCopy_ = static_cast<CaptionButton*>(control(ControlId::cmdCopy));
  cmdPaste_ = static_cast<CaptionButton*>(control(ControlId::cmdPaste));
  cmdImport_ = static_cast<CaptionButton*>(control(ControlId::cmdImport));
  cmdExport_ = static_cast<CaptionButton*>(control(ControlId::cmdExport));
  Frame1_ = static_cast<QFrame*>(control(ControlId::Frame1));
  cmdAbout_ = static_cast<CaptionButton*>(control(ControlId::cmdAbout));
  Label3_ = static_cast<QLabel*>(control(ControlId::Label3));
  txtGOBFile_ = static_cast<QLineEdit*>(control(ControlId::txtGOBFile));
  cmdGOBFile_ = static_cast<QPushButton*>(control(ControlId::cmdGOBFile));
  Label1_ = static_cast<QLabel*>(control(ControlId::Label1));
  lblStatus_ = static_cast<QLabel*>(control(ControlId::lblStatus));
  Label3_->installEventFilter(this);

  // Tab visits the controls that take the focus in table order; a label's access key moves the
  // focus to the control that follows it there.
  QWidget* previous = nullptr;
  QLabel* waiting_label = nullptr;
  for (const ControlSpec& row : Form1Controls()) {
    QWidget* const widget = control(row.id);
    if (row.kind == ControlKind::Label && AccessKey(row.caption)) {
      waiting_label = static_cast<QLabel*>(widget);
    }
    if (!row.takes_focus) continue;
    if (waiting_label) waiting_label->setBuddy(widget);
    waiting_label = nullptr;
    if (previous) setTabOrder(previous, widget);
    previous = widget;
  }
}

void Form1::Connect() {
  connect(txtFile_, &EntryTextEdit::entryTextChanged, this, [this] { editor_.RefreshStatus(); });
  connect(txtFile_, &EntryTextEdit::undoLastSaveRequested, this,
          [this] { editor_.OnUndoLastSaveClick(); });
  connect(txtFile_, &EntryTextEdit::historyRequested, this,
          [this] { editor_.OnHistoryClick(history_); });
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

Editor::LoadResult Form1::Load(CatalogueReadAhead* ahead) { return editor_.Load(ahead); }

void Form1::Place(QWidget* control, const TwipRect& twips) {
  twips_[control] = twips;
  control->setGeometry(TwipsToPixels(twips));
}

TwipRect Form1::Twips(const QWidget* control) const {
  const auto found = twips_.find(control);
  return found == twips_.end() ? TwipRect{} : found->second;
}

void Form1::ResizeForm(int inner_width, int inner_height) {
  const ResizePlaces now{Twips(txtFile_), Twips(Frame1_), Twips(cmdAbout_), Twips(cmdSave_).height,
                         Twips(txtGOBFile_).height};
  const ResizePlaces placed = Resize(now, inner_width, inner_height);
  // A skipped placement leaves its control as it was.
  if (placed.text != now.text) Place(txtFile_, placed.text);
  if (placed.frame != now.frame) Place(Frame1_, placed.frame);
  if (placed.about != now.about) Place(cmdAbout_, placed.about);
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

void Form1::SetEntryText(std::u16string text) { txtFile_->setEntryText(std::move(text)); }

void Form1::SetEntryBytes(std::string_view bytes, const std::function<void()>& done_with_bytes) {
  txtFile_->setEntryBytes(bytes, done_with_bytes);
}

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
