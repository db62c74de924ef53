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

// Whether the widget made for a kind of control signals its own Click (or Change); the others'
// Click is seen by the window's event filter.
bool HasClickSignal(ControlKind kind) {
  switch (kind) {
    case ControlKind::EntryText:
    case ControlKind::DropDownList:
    case ControlKind::Button:
    case ControlKind::PictureButton:
      return true;
    case ControlKind::Label:
    case ControlKind::Frame:
    case ControlKind::LockedText:
      break;
  }
  return false;
}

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
  Box()->setFocus(Qt::OtherFocusReason);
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
    QWidget* const parent = row.in_frame ? Widget(ControlId::Frame1) : this;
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
    controls_[static_cast<std::size_t>(row.id)] = made;
    Place(row.id);
  }

  // Tab visits the controls that take the focus in table order; a label's access key moves the
  // focus to the control that follows it there.
  QWidget* previous = nullptr;
  QLabel* waiting_label = nullptr;
  for (const ControlSpec& row : Form1Controls()) {
    QWidget* const widget = Widget(row.id);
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
  // Each control's one event runs the command its row names.
  for (const ControlSpec& row : Form1Controls()) {
    if (row.command == CommandId::None) continue;
    QWidget* const control = Widget(row.id);
    const auto run = [this, command = row.command] { editor_.Run(command); };
    switch (row.kind) {
      case ControlKind::EntryText:
        connect(static_cast<EntryTextEdit*>(control), &EntryTextEdit::entryTextChanged, this, run);
        break;
      case ControlKind::DropDownList:
        // activated() is the user's choice by mouse or keyboard, not the program's.
        connect(static_cast<QComboBox*>(control), &QComboBox::activated, this, run);
        break;
      case ControlKind::Button:
      case ControlKind::PictureButton:
        connect(static_cast<QAbstractButton*>(control), &QAbstractButton::clicked, this, run);
        break;
      case ControlKind::Label:
      case ControlKind::Frame:
      case ControlKind::LockedText:
        control->installEventFilter(this);  // no click signal: eventFilter() sees the click
        break;
    }
  }
  connect(Box(), &EntryTextEdit::menuCommandChosen, this,
          [this](CommandId command) { editor_.Run(command); });
  // Ctrl+S anywhere in the window is the Save button (nothing while it is disabled).
  auto* save_key = new QShortcut(QKeySequence::Save, this);
  connect(save_key, &QShortcut::activated,
          static_cast<QAbstractButton*>(Widget(ControlId::cmdSave)), &QAbstractButton::click);
}

EntryTextEdit* Form1::Box() const {
  return static_cast<EntryTextEdit*>(Widget(ControlId::txtFile));
}

QComboBox* Form1::List() const { return static_cast<QComboBox*>(Widget(ControlId::cboFileList)); }

Editor::LoadResult Form1::Load(CatalogueReadAhead* ahead) { return editor_.Load(ahead); }

void Form1::Place(ControlId id) { Widget(id)->setGeometry(TwipsToPixels(places_[id])); }

TwipRect Form1::Twips(const QWidget* control) const {
  for (const ControlSpec& row : Form1Controls()) {
    if (Widget(row.id) == control) return places_[row.id];
  }
  return {};
}

void Form1::ResizeForm(int inner_width, int inner_height) {
  for (const ControlId moved : places_.Resize(inner_width, inner_height)) Place(moved);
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
  if (watched == List() && event->type() == QEvent::Wheel) {
    if (!List()->hasFocus()) return true;
  }
  // The Click of a control without a click signal (a label): the left button released over it.
  if (event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    for (const ControlSpec& row : Form1Controls()) {
      QWidget* const control = Widget(row.id);
      if (control != watched || row.command == CommandId::None || HasClickSignal(row.kind)) {
        continue;
      }
      if (mouse->button() == Qt::LeftButton &&
          control->rect().contains(mouse->position().toPoint())) {
        editor_.Run(row.command);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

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

std::u16string Form1::EntryText() const { return Box()->entryText(); }

std::int64_t Form1::EntryLength() const { return Box()->entryLength(); }

void Form1::SetEntryText(std::u16string text) { Box()->setEntryText(std::move(text)); }

void Form1::SetEntryBytes(std::string_view bytes, const std::function<void()>& done_with_bytes) {
  Box()->setEntryBytes(bytes, done_with_bytes);
}

void Form1::SelectEntryText(std::int64_t start, std::int64_t length) {
  Box()->selectEntryRange(start, length);
}

std::u16string Form1::SelectedEntryText() const { return Box()->selectedEntryText(); }

void Form1::ReplaceEntrySelection(const std::u16string& text) { Box()->replaceSelection(text); }

void Form1::FocusEntryText() { Box()->setFocus(Qt::OtherFocusReason); }

// The document's own flag: set by every edit, cleared when the text is set.
bool Form1::EntryModified() const { return Box()->document()->isModified(); }

void Form1::ClearEntryModified() { Box()->document()->setModified(false); }

std::u16string Form1::ClipboardText() const {
  return QGuiApplication::clipboard()->text().toStdU16String();
}

void Form1::SetClipboardText(const std::u16string& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdU16String(text));
}

void Form1::ChangeEntryFont(const std::function<void(QFont&)>& change) {
  QFont font = Box()->font();
  change(font);
  Box()->setFont(font);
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
  QPalette palette = Box()->palette();
  palette.setColor(QPalette::Text, FromBgr(bgr));
  Box()->setPalette(palette);
}

void Form1::SetEntryItalic(bool italic) {
  ChangeEntryFont([italic](QFont& font) { font.setItalic(italic); });
}

void Form1::SetEntryBold(bool bold) {
  ChangeEntryFont([bold](QFont& font) { font.setBold(bold); });
}

void Form1::AddListItems(const CatalogueNames& names) {
  // A combo box selects its first item by itself; the list must start with none selected.
  const int selected = List()->currentIndex();
  list_model_->Append(names);
  List()->setCurrentIndex(selected);
}

std::string Form1::ListText() const { return list_model_->Utf8(List()->currentIndex()); }

int Form1::ListIndex() const { return List()->currentIndex(); }

void Form1::SetListIndex(int index) { List()->setCurrentIndex(index); }

void Form1::SetSaveEnabled(bool enabled) { Widget(ControlId::cmdSave)->setEnabled(enabled); }

void Form1::SetStatus(const std::string& text) {
  static_cast<QLabel*>(Widget(ControlId::lblStatus))->setText(QString::fromStdString(text));
}

std::optional<std::uint64_t> Form1::ChooseWriteToUndo(const std::vector<HistoryRow>& rows) {
  return history_.ChooseWriteToUndo(rows);
}

void Form1::SetGOBText(const std::string& text) {
  auto* box = static_cast<QLineEdit*>(Widget(ControlId::txtGOBFile));
  box->setText(QString::fromStdString(text));
  // As a classic text box: the beginning of a long path shows.
  box->setCursorPosition(0);
}

}  // namespace fenwold
