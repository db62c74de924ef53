/*
 * A font dialog with a colour choice, built by embedding Qt's own font dialog above a colour
 * button and a preview. The font lives in the embedded dialog and the colour in color_; SetChoice
 * loads both and Choice reads both back. A change to either ends in UpdatePreview, directly from
 * the font signal or through setColor, so the sample text follows the current state.
 */
#include "window/font_color_dialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace fenwold {
namespace {

constexpr int kSwatchSize = 14;

}  // namespace

// Red goes in the lowest byte, the layout of a Windows COLORREF: red 255, green 128, blue 0 give
// 0x0080FF. FromBgr is the inverse and ignores the top byte.
std::uint32_t ToBgr(const QColor& color) {
  return static_cast<std::uint32_t>(color.red()) | static_cast<std::uint32_t>(color.green()) << 8 |
         static_cast<std::uint32_t>(color.blue()) << 16;
}

QColor FromBgr(std::uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

FontColorDialog::FontColorDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FontColorDialog"));
  setWindowTitle(QStringLiteral("Font"));

  fonts_ = new QFontDialog(this);
  fonts_->setObjectName(QStringLiteral("fonts"));
  // Shown as a part of this dialog, with this dialog's buttons.
  fonts_->setWindowFlags(Qt::Widget);
  // A native dialog could not be laid out as a child widget, and buttons of its own would compete
  // with the OK and Cancel below.
  fonts_->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::NoButtons);

  color_button_ = new QPushButton(QStringLiteral("&Colour..."), this);
  color_button_->setObjectName(QStringLiteral("colorButton"));
  connect(color_button_, &QPushButton::clicked, this, &FontColorDialog::ChooseColor);

  preview_ = new QLabel(QStringLiteral("AaBbYyZz 0123"), this);
  preview_->setObjectName(QStringLiteral("preview"));
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  preview_->setMinimumHeight(48);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* colour_row = new QHBoxLayout;
  colour_row->addWidget(color_button_);
  colour_row->addWidget(preview_, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fonts_);
  layout->addLayout(colour_row);
  layout->addWidget(buttons);

  connect(fonts_, &QFontDialog::currentFontChanged, this, &FontColorDialog::UpdatePreview);
  // Runs last because it ends in UpdatePreview, which needs both fonts_ and preview_ to exist.
  setColor(Qt::black);
}

void FontColorDialog::SetChoice(const FontChoice& choice) {
  // An empty name means nothing has been chosen yet, so the font and the colour both stay as they
  // are.
  if (choice.name.empty()) return;
  QFont font(QString::fromStdString(choice.name));
  // Qt rejects a point size of zero or less, so such a choice keeps the default size.
  if (choice.size > 0) font.setPointSizeF(choice.size);
  font.setBold(choice.bold);
  font.setItalic(choice.italic);
  font.setUnderline(choice.underline);
  font.setStrikeOut(choice.strikethru);
  fonts_->setCurrentFont(font);
  setColor(FromBgr(choice.color));
}

FontChoice FontColorDialog::Choice() const {
  const QFont font = fonts_->currentFont();
  FontChoice choice;
  choice.name = font.family().toStdString();
  choice.size = static_cast<float>(font.pointSizeF());
  choice.bold = font.bold();
  choice.italic = font.italic();
  choice.underline = font.underline();
  choice.strikethru = font.strikeOut();
  choice.color = ToBgr(color_);
  return choice;
}

// Hiding the button leaves color_ alone, so Choice still returns the colour that was last set.
void FontColorDialog::SetColorOffered(bool offered) { color_button_->setVisible(offered); }

void FontColorDialog::setColor(const QColor& color) {
  color_ = color;
  QPixmap swatch(kSwatchSize, kSwatchSize);
  swatch.fill(color_);
  color_button_->setIcon(QIcon(swatch));
  UpdatePreview();
}

void FontColorDialog::ChooseColor() {
  const QColor chosen = QColorDialog::getColor(color_, this, QStringLiteral("Colour"),
                                               QColorDialog::DontUseNativeDialog);
  // Cancelling the colour dialog yields an invalid colour, and the old one stays.
  if (chosen.isValid()) setColor(chosen);
}

void FontColorDialog::UpdatePreview() {
  preview_->setFont(fonts_->currentFont());
  QPalette palette = preview_->palette();
  palette.setColor(QPalette::WindowText, color_);
  preview_->setPalette(palette);
}

}  // namespace fenwold
