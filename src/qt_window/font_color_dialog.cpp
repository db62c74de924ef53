#include "qt_window/font_color_dialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <limits>

#include "wording/texts.h"

namespace fenwold {
namespace {

constexpr int kSwatchSize = 14;

// The family's style that is bold or not and italic or not as asked, closest to the normal or
// bold weight: the font dialog selects styles by name, and families name their styles freely
// ("Book", "Oblique", "Condensed Bold"), so the generic names of a QFont often match none.
QString StyleFor(const QString& family, bool bold, bool italic) {
  const int target = bold ? QFont::Bold : QFont::Normal;
  QString best;
  int best_distance = std::numeric_limits<int>::max();
  for (const QString& style : QFontDatabase::styles(family)) {
    if (QFontDatabase::italic(family, style) != italic) continue;
    const int distance = std::abs(QFontDatabase::weight(family, style) - target);
    // Of two styles as close, the shorter name is the plainer one ("Bold", not "Condensed Bold").
    if (distance < best_distance || (distance == best_distance && style.size() < best.size())) {
      best = style;
      best_distance = distance;
    }
  }
  return best;
}

QFont FontWithStyle(const QString& family, bool bold, bool italic) {
  QFont font(family);
  font.setBold(bold);
  font.setItalic(italic);
  const QString style = StyleFor(family, bold, italic);
  if (!style.isEmpty()) font.setStyleName(style);
  return font;
}

}  // namespace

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
  setWindowTitle(QString::fromUtf8(kFontDialogTitle));

  fonts_ = new QFontDialog(this);
  fonts_->setObjectName(QStringLiteral("fonts"));
  // Shown as a part of this dialog, with this dialog's buttons.
  fonts_->setWindowFlags(Qt::Widget);
  fonts_->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::NoButtons);
  // Before any choice the dialog offers the font the controls are drawn in, in its regular style.
  // Left to itself it would select the first family of its list in whatever style comes first.
  const QFontInfo standard(QApplication::font());
  QFont regular = FontWithStyle(standard.family(), false, false);
  regular.setPointSize(standard.pointSize());
  fonts_->setCurrentFont(regular);

  color_button_ = new QPushButton(QString::fromUtf8(kColourButtonCaption), this);
  color_button_->setObjectName(QStringLiteral("colorButton"));
  connect(color_button_, &QPushButton::clicked, this, &FontColorDialog::ChooseColor);

  // The font dialog's own sample shows the font, and is given the colour here: one sample.
  sample_ = fonts_->findChild<QLineEdit*>(QStringLiteral("qt_fontDialog_sampleEdit"));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The embedded font dialog is still a dialog: Escape in it would hide just that part and leave
  // this one open without it. Its rejection is this dialog's Cancel.
  connect(fonts_, &QDialog::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fonts_);
  layout->addWidget(color_button_, 0, Qt::AlignLeft);
  layout->addWidget(buttons);

  setColor(Qt::black);
}

void FontColorDialog::SetChoice(const FontChoice& choice) {
  if (choice.name.empty()) return;
  QFont font = FontWithStyle(QString::fromStdString(choice.name), choice.bold, choice.italic);
  if (choice.size > 0) font.setPointSizeF(choice.size);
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

void FontColorDialog::SetColorOffered(bool offered) { color_button_->setVisible(offered); }

void FontColorDialog::setColor(const QColor& color) {
  color_ = color;
  QPixmap swatch(kSwatchSize, kSwatchSize);
  swatch.fill(color_);
  color_button_->setIcon(QIcon(swatch));
  UpdateSample();
}

void FontColorDialog::ChooseColor() {
  const QColor chosen = QColorDialog::getColor(color_, this, QString::fromUtf8(kColourDialogTitle),
                                               QColorDialog::DontUseNativeDialog);
  if (chosen.isValid()) setColor(chosen);
}

void FontColorDialog::UpdateSample() {
  if (!sample_) return;  // a Qt whose font dialog names its sample otherwise
  QPalette palette = sample_->palette();
  palette.setColor(QPalette::Text, color_);
  sample_->setPalette(palette);
}

}  // namespace fenwold
