// A push button drawn the classic way: an optional picture centred above the caption, and a
// caption that wraps onto a second line when the button is too narrow for it ("Import Patch" on a
// 49-pixel button). Access keys ("&Save") work as on any QPushButton.
#pragma once

#include <QIcon>
#include <QPushButton>

namespace fenwold {

class CaptionButton : public QPushButton {
  Q_OBJECT

 public:
  explicit CaptionButton(const QString& text, QWidget* parent = nullptr);

  // The picture shown above the caption at `size`, from the icon's pixmap for the screen's scale
  // (so a 2x drawing serves 200 %); a null icon shows none.
  void setPicture(const QIcon& picture, const QSize& size);
  const QIcon& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QIcon picture_;
  QSize picture_size_;
};

}  // namespace fenwold
