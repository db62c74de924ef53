// The common dialog's file and font dialogs through comdlg32: GetOpenFileNameW,
// GetSaveFileNameW and ChooseFontW.
#pragma once

#include <windows.h>

#include "commands/common_dialog.h"

namespace fenwold {

class Win32CommonDialogBackend : public CommonDialogBackend {
 public:
  explicit Win32CommonDialogBackend(HWND owner = nullptr) : owner_(owner) {}

  // The window the dialogs are modal to.
  void SetOwner(HWND owner) { owner_ = owner; }

  bool RunFileDialog(const FileDialogRequest& request, std::string& chosen) override;
  bool RunFontDialog(FontChoice& font, bool with_effects) override;

 private:
  HWND owner_;
};

}  // namespace fenwold
