// The font chooser with a text colour: Qt's font dialog, which offers no colour, embedded as a
// widget above a colour button. Its own sample shows the chosen font in the chosen colour.
#pragma once

#include <QColor>
#include <QDialog>
#include <cstdint>

#include "commands/common_dialog.h"

class QFontDialog;
class QLineEdit;
class QPushButton;

namespace fenwold {

class FontColorDialog : public QDialog {
  Q_OBJECT

 public:
  explicit FontColorDialog(QWidget* parent = nullptr);

  // Opens with a previous choice; one without a font name keeps the default font and colour.
  void SetChoice(const FontChoice& choice);
  FontChoice Choice() const;

  // Whether the colour can be chosen (the effects of the font dialog).
  void SetColorOffered(bool offered);

  QFontDialog* fontDialog() const { return fonts_; }
  QColor color() const { return color_; }
  void setColor(const QColor& color);

 private:
  void ChooseColor();
  void UpdateSample();

  QFontDialog* fonts_;
  QPushButton* color_button_;
  QLineEdit* sample_;
  QColor color_ = Qt::black;
};

// 0x00BBGGRR, as the common dialog holds a colour.
std::uint32_t ToBgr(const QColor& color);
QColor FromBgr(std::uint32_t bgr);

}  // namespace fenwold
