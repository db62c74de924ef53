// A push button drawn the classic way: an optional picture centred above the caption, and a
// caption that wraps onto a second line when the button is too narrow for it ("Import Patch" on a
// 49-pixel button). Access keys ("&Save") work as on any QPushButton.
#pragma once

#include <QPushButton>

namespace fenwold {

class CaptionButton : public QPushButton {
  Q_OBJECT

 public:
  explicit CaptionButton(const QString& text, QWidget* parent = nullptr);

  // The picture shown above the caption, at its own size; a null pixmap shows none.
  void setPicture(const QPixmap& picture);
  const QPixmap& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
};

}  // namespace fenwold
