// The editor on Windows: one native window on the archive named in the settings (the registry),
// with the catalogue "List.txt" beside the program. A refused start-up ends with status 1.
#include <windows.h>

#include "platform/settings_store.h"
#include "win32_window/form1.h"
#include "win32_window/win32_common_dialog.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  fenwold::UserSettingsStore settings;
  fenwold::Win32CommonDialogBackend dialogs;
  fenwold::Form1 form(settings, fenwold::ProgramFolder(), dialogs, instance);
  dialogs.SetOwner(form.hwnd());
  if (form.Load() != fenwold::Editor::LoadResult::Ok) return 1;
  form.Show(show_command);

  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (form.TranslateDialogKeys(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
