// The editing aids and About: copy, paste, the font chooser behind the "&GOB" label, and the About
// box. None of them reads or writes a file or touches the editor's state.
#include "commands/editor.h"
#include "wording/texts.h"

namespace fenwold {

// No check of the selection: with nothing selected, the clipboard's text becomes empty. Copy and
// paste install no error handling of their own.
void Editor::OnCopyClick() {
  clipboard_.SetClipboardText(box_.SelectedEntryText());
  box_.FocusEntryText();
}

// The clipboard's text as it is, line breaks and all; its Change refreshes the status.
void Editor::OnPasteClick() {
  box_.ReplaceEntrySelection(clipboard_.ClipboardText());
  box_.FocusEntryText();
}

void Editor::OnAboutClick() {
  messages_.Message(kAboutText, MsgIcon::Information, MsgButtons::Ok, kAppTitle);
}

void Editor::OnFontClick() {
  try {
    dialog_.CancelError = true;
    dialog_.Flags = kFlagScreenFonts | kFlagFontEffects | kFlagForceFontExist;
    dialog_.ShowFont();
    font_.SetEntryFontSize(dialog_.FontSize);
    font_.SetEntryFontName(dialog_.FontName);
    font_.SetEntryColor(dialog_.Color);
    font_.SetEntryItalic(dialog_.FontItalic);
    font_.SetEntryBold(dialog_.FontBold);
  } catch (const std::exception&) {
    // Cancel or a failure ends the chooser quietly; what was applied stays.
  }
}

}  // namespace fenwold
