/*
 * Puts a command's question to the user as one MessageBoxW call: the icon and button set become
 * style bits, the text and title are widened to UTF-16, and the pressed button comes back as a
 * MsgAnswer.
 */
#include "win32_window/message_box.h"

#include "win32_window/wide_text.h"

namespace fenwold {

UINT MessageBoxStyle(MsgIcon icon, MsgButtons buttons) {
  UINT style = MB_APPLMODAL | MB_SETFOREGROUND;
  switch (icon) {
    case MsgIcon::Critical:
      style |= MB_ICONERROR;
      break;
    case MsgIcon::Question:
      style |= MB_ICONQUESTION;
      break;
    case MsgIcon::Information:
      style |= MB_ICONINFORMATION;
      break;
  }
  switch (buttons) {
    case MsgButtons::Ok:
      style |= MB_OK;
      break;
    case MsgButtons::YesNo:
      style |= MB_YESNO | MB_DEFBUTTON1;
      break;
    case MsgButtons::YesNoDefaultNo:
      style |= MB_YESNO | MB_DEFBUTTON2;
      break;
  }
  return style;
}

MsgAnswer ShowMessageBox(HWND owner, const std::string& text, MsgIcon icon, MsgButtons buttons,
                         const std::string& title) {
  const int answer =
      MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(), MessageBoxStyle(icon, buttons));
  if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
  // Anything but IDYES counts as No, including the 0 MessageBoxW returns when it cannot show the
  // box.
  return answer == IDYES ? MsgAnswer::Yes : MsgAnswer::No;
}

}  // namespace fenwold
