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
#include <QTest>

#include "bench_fixture.h"
#include "catalogue/catalogue.h"
#include "platform/file.h"
#include "qt_window/catalogue_list_model.h"
#include "qt_window/form1.h"
#include "wording/texts.h"

// The editor's pictures, from the window library's resources.
static void InitPictures() { Q_INIT_RESOURCE(form1); }

namespace fenwold::bench {

// Form1's opening size and places, in pixels, and its looks: the window's font and icon, the
// text box's scroll bars, the buttons' captions and pictures, the font of the "..." button. What
// the designed start shows is shown too: the archive path, the text selected in the box that has
// the focus, Save disabled.
BareWindow::BareWindow(const CatalogueNames& names, const QString& text, const QString& gob_path) {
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
  auto* model = new CatalogueListModel(list_);
  list_->setModel(model);
  if (auto* rows = qobject_cast<QListView*>(list_->view())) rows->setUniformItemSizes(true);
  model->Append(names);
  list_->setCurrentIndex(-1);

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

LoadedEditor::LoadedEditor(const std::string& program_folder, const std::string& archive)
    : settings_(archive), form_(settings_, program_folder, dialogs_) {
  loaded_ = form_.Load() == Editor::LoadResult::Ok;
  if (loaded_) ShowAndLayOut(form_);
}

void LoadedEditor::SelectLastEntry() {
  SelectRow(form_.findChild<QComboBox*>(QStringLiteral("cboFileList"))->count() - 1);
}

void LoadedEditor::SelectRow(int row) {
  auto* list = form_.findChild<QComboBox*>(QStringLiteral("cboFileList"));
  list->setCurrentIndex(row);
  emit list->activated(row);
  QCoreApplication::processEvents();
}

std::unique_ptr<QPlainTextEdit> PlainBoxLikeTheEditors(const std::string& program_folder,
                                                       const std::string& archive) {
  LoadedEditor editor(program_folder, archive);  // placed as the window's Resize does
  const auto* model = editor.form().findChild<QWidget*>(QStringLiteral("txtFile"));
  auto box = std::make_unique<QPlainTextEdit>();
  box->setFont(model->font());
  box->resize(model->size());
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  editor.form().hide();
  ShowAndLayOut(*box);
  return box;
}

QString PlainBoxText(std::string_view entry) {
  QString text = QString::fromLatin1(entry.data(), static_cast<qsizetype>(entry.size()));
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return text;
}

void ShowAndLayOut(QWidget& window) {
  window.show();
  (void)QTest::qWaitForWindowExposed(&window);
  QCoreApplication::processEvents();
}

CatalogueNames ReadNamesForTheList(const std::string& catalogue_path) {
  File file(catalogue_path, File::Mode::Read);
  ByteBlock bytes = ReadAllBytes(file);
  file.Close();
  return CatalogueNames(ParseCatalogue(std::move(bytes), catalogue_path, false));
}

}  // namespace fenwold::bench
