// The common dialog's file and font dialogs on Qt. Qt's own widget dialogs are used, never the
// desktop's native ones, so that they look and behave the same everywhere, headless included.
#pragma once

#include "commands/common_dialog.h"

class QWidget;

namespace fenwold {

class QtCommonDialogBackend : public CommonDialogBackend {
 public:
  explicit QtCommonDialogBackend(QWidget* parent = nullptr) : parent_(parent) {}

  // The window the dialogs are modal to; they are centred on it.
  void SetParent(QWidget* parent) { parent_ = parent; }

  bool RunFileDialog(const FileDialogRequest& request, std::string& chosen) override;
  bool RunFontDialog(FontChoice& font, bool with_effects) override;

 private:
  QWidget* parent_;
};

}  // namespace fenwold
