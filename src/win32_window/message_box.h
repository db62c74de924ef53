// The commands' modal message boxes as MessageBoxW.
#pragma once

#include <windows.h>

#include <string>

#include "commands/view.h"

namespace fenwold {

// The MessageBoxW style for an icon and a button set, with its default button.
UINT MessageBoxStyle(MsgIcon icon, MsgButtons buttons);

// Shows a box modal to `owner` with the UTF-8 text and title, and returns the answer.
MsgAnswer ShowMessageBox(HWND owner, const std::string& text, MsgIcon icon, MsgButtons buttons,
                         const std::string& title);

}  // namespace fenwold
