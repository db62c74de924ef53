// The editor on Windows: one native window on the archive named in the settings (the registry),
// with the catalogue "List.txt" beside the program. A refused start-up ends with status 1; one
// without a catalogue first writes the places it looked in to standard error.
#include <windows.h>

#include <string>
#include <vector>

#include "app/catalogue_report.h"
#include "platform/settings_store.h"
#include "win32_window/form1.h"
#include "win32_window/wide_text.h"
#include "win32_window/win32_common_dialog.h"

namespace {

// A program of the GUI subsystem gets no console of its own. The text goes to its standard error
// when it was given one (redirected to a file or a pipe, as a shell or a script does), else to
// the console of the program that started it, when that has one (a Command Prompt, which shows
// it below its prompt); started from Explorer it goes nowhere.
void WriteToStandardError(const std::string& utf8) {
  std::string text;  // with the line ends of Windows
  for (const char c : utf8) {
    if (c == '\n') text += '\r';
    text += c;
  }
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  bool attached = false;
  if (err == nullptr || err == INVALID_HANDLE_VALUE) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    attached = true;
    err = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
  }
  if (err != INVALID_HANDLE_VALUE) {
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(err, &mode)) {
      // A console takes UTF-16, whatever its code page.
      const std::wstring wide = fenwold::Wide(text);
      WriteConsoleW(err, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
      WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    if (attached) CloseHandle(err);
  }
  if (attached) FreeConsole();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  fenwold::UserSettingsStore settings;
  fenwold::Win32CommonDialogBackend dialogs;
  fenwold::Form1 form(settings, fenwold::ProgramFolder(), dialogs, instance);
  dialogs.SetOwner(form.hwnd());
  form.editor().ReportCatalogueSearchTo([&form](const std::vector<std::string>& places) {
    WriteToStandardError(fenwold::NoCatalogueReport(places, form.editor().gob_path()));
  });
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
