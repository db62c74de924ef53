#include "bare_window.h"

#include <QComboBox>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

#include "catalogue/catalogue.h"
#include "commands/layout.h"
#include "platform/file.h"
#include "qt_window/catalogue_list_model.h"
#include "wording/texts.h"

// The editor's pictures, from the window library's resources.
static void InitPictures() { Q_INIT_RESOURCE(form1); }

namespace fenwold::bench {

// Form1's opening size and places, in pixels, and its looks: the window's font and icon, the
// text box's scroll bars, the buttons' captions and pictures, the font of the "..." button. What
// the designed start shows is shown too: the archive path, the text selected in the box that has
// the focus, Save disabled.
BareWindow::BareWindow(const CatalogueNames& names, const QString& text, const QString& gob_path)
    : BareWindow(text, gob_path) {
  AddNames(names);
}

void BareWindow::AddNames(const CatalogueNames& names) {
  model_->Append(names);
  list_->setCurrentIndex(-1);
}

BareWindow::BareWindow(const QString& text, const QString& gob_path) {
  InitPictures();
  resize(532, 422);
  setWindowIcon(QIcon(QStringLiteral(":/form1/ball.xpm")));
  QFont window_font = font();
  window_font.setPointSizeF(8);
  window_font.setStretch(QFont::SemiCondensed);
  setFont(window_font);

  text_box_ = new QPlainTextEdit(this);
  text_box_->setGeometry(3, 73, 529, 316);
  text_box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_box_->setPlainText(text);
  text_box_->selectAll();
  text_box_->setFocus(Qt::OtherFocusReason);

  (new QLabel(QStringLiteral("List :"), this))->setGeometry(8, 16, 25, 17);
  list_ = new QComboBox(this);
  list_->setGeometry(40, 16, 233, 21);
  model_ = new CatalogueListModel(list_);
  list_->setModel(model_);
  if (auto* rows = qobject_cast<QListView*>(list_->view())) rows->setUniformItemSizes(true);

  const int button_left[] = {280, 328, 368, 424, 472};
  const char* const captions[] = {"&Save", "&Copy", "&Paste", "&Import Patch", "&Export Patch"};
  const char* const pictures[] = {":/form1/save.xpm", ":/form1/copy.xpm", ":/form1/paste.xpm",
                                  nullptr, nullptr};
  for (std::size_t i = 0; i < std::size(button_left); ++i) {
    auto* button = new QPushButton(QString::fromLatin1(captions[i]), this);
    button->setGeometry(button_left[i], 8, 41, 33);
    if (pictures[i]) button->setIcon(QPixmap(QString::fromLatin1(pictures[i])));
    if (i == 0) button->setEnabled(false);
  }
  auto* frame = new QFrame(this);
  frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
  frame->setGeometry(3, 387, 441, 33);
  (new QPushButton(QString::fromUtf8(kAboutCaption), this))->setGeometry(451, 392, 57, 25);

  (new QLabel(QStringLiteral("GOB"), this))->setGeometry(0, 48, 25, 17);
  auto* path = new QLineEdit(this);
  path->setReadOnly(true);
  path->setGeometry(32, 48, 457, 19);
  path->setText(gob_path);
  path->setCursorPosition(0);
  auto* choose = new QPushButton(QString::fromUtf8(kGobButtonCaption), this);
  QFont choose_font(QString::fromLatin1(kGOBButtonFontName));
  choose_font.setPointSizeF(11.25);
  choose->setFont(choose_font);
  choose->setGeometry(496, 46, 25, 22);

  (new QLabel(QString::fromUtf8(kStatusHeading), frame))->setGeometry(16, 8, 153, 17);
  status_ = new QLabel(QString::fromUtf8(kStatusCaption), frame);
  status_->setGeometry(184, 8, 129, 17);
}

CatalogueNames ReadNamesForTheList(const std::string& catalogue_path) {
  File file(catalogue_path, File::Mode::Read);
  ByteBlock bytes = ReadAllBytes(file);
  file.Close();
  return CatalogueNames(ParseCatalogue(std::move(bytes), catalogue_path, false));
}

}  // namespace fenwold::bench
