#include "qt_window/caption_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

namespace fenwold {
namespace {

constexpr int kPictureGap = 1;  // pixels between the picture and the caption
// The buttons are small (41 x 33 pixels for a picture and a caption), so the content uses all but
// the bevel rather than the style's roomier content margins.
constexpr int kBevel = 2;

}  // namespace

CaptionButton::CaptionButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void CaptionButton::setPicture(const QIcon& picture, const QSize& size) {
  picture_ = picture;
  picture_size_ = size;
  update();
}

void CaptionButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  painter.drawControl(QStyle::CE_PushButtonBevel, option);

  QRect area = rect().adjusted(kBevel, kBevel, -kBevel, -kBevel);
  if (isDown() || isChecked()) {
    area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                   style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
  }

  // The picture and the caption are centred together as one block.
  int flags = Qt::AlignHCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
  if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)) {
    flags |= Qt::TextHideMnemonic;
  }
  const QRect text_bounds = painter.fontMetrics().boundingRect(area, flags, text());
  const int picture_height = picture_.isNull() ? 0 : picture_size_.height() + kPictureGap;
  const int block_height = picture_height + text_bounds.height();
  int top = area.top() + std::max(0, (area.height() - block_height) / 2);
  if (!picture_.isNull()) {
    const QPixmap drawn = picture_.pixmap(picture_size_, devicePixelRatioF());
    const QPixmap shown =
        isEnabled() ? drawn : style()->generatedIconPixmap(QIcon::Disabled, drawn, &option);
    painter.drawPixmap(
        QRect(QPoint(area.left() + (area.width() - picture_size_.width()) / 2, top), picture_size_),
        shown);
    top += picture_height;
  }
  const QRect text_area(area.left(), top, area.width(), area.bottom() - top + 1);
  style()->drawItemText(&painter, text_area, flags, option.palette, isEnabled(), text(),
                        QPalette::ButtonText);

  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(option);
    focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

}  // namespace fenwold
