// Takes the picture of the Windows window for the documentation: opens the editor as the program
// does on a demo folder (the catalogue and the archive side by side), selects an entry the way
// the user would, and saves what the screen shows of the window as a PNG file. Given a size, the
// window is first made that large (its inner area, in pixels at 96 dots per inch, scaled to the
// display), or maximised.
//
//   fenwold-editor-screenshot.exe DEMO_FOLDER ENTRY_NAME OUTPUT.png [WIDTHxHEIGHT | maximized]
#include <windows.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/settings_store.h"
#include "win32_window/form1.h"
#include "win32_window/wide_text.h"
#include "win32_window/win32_common_dialog.h"

namespace {

constexpr DWORD kSettleMs = 500;  // lets the window paint after the show and the selection

// The archive of the demo folder, without touching the user's own settings.
class DemoSettings : public fenwold::SettingsStore {
 public:
  explicit DemoSettings(std::string archive) : archive_(std::move(archive)) {}
  // Only the key decides the answer; any other setting reads as empty.
  std::string Read(const std::string&, const std::string&, const std::string& key) override {
    return key == fenwold::kSettingsKey ? archive_ : std::string();
  }
  void Write(const std::string&, const std::string&, const std::string&,
             const std::string&) override {}

 private:
  std::string archive_;
};

// No event loop runs in this program, so this pumps the messages itself; without it the window
// would not get its paint messages. The short sleep keeps the wait from using a full processor
// core.
void Settle(fenwold::Form1& form) {
  const DWORD until = GetTickCount() + kSettleMs;
  while (GetTickCount() < until) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (form.TranslateDialogKeys(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  }
}

// --- A PNG file: RGB rows, compressed ---

void Put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void Chunk(std::string& png, const char* type, const std::string& data) {
  Put32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png += type;
  png += data;
  Put32(png, static_cast<std::uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(png.data() + start), png.size() - start)));
}

std::string Png(int width, int height, const std::vector<std::uint8_t>& rgb) {
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // the filter, set below
    raw.append(reinterpret_cast<const char*>(rgb.data()) + std::size_t(y) * width * 3,
               std::size_t(width) * 3);
  }
  // Each row filtered by its difference from the pixel to its left, which a window's flat
  // areas turn into runs of zeros.
  for (int y = 0; y < height; ++y) {
    char* row = raw.data() + std::size_t(y) * (std::size_t(width) * 3 + 1);
    row[0] = 1;  // the "Sub" filter
    for (int x = width * 3; x > 3; --x) row[x] = static_cast<char>(row[x] - row[x - 3]);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string z(packed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &packed_size,
            reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9);
  z.resize(packed_size);

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  Put32(header, static_cast<std::uint32_t>(width));
  Put32(header, static_cast<std::uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", "");
  return png;
}

bool SaveWindow(HWND hwnd, const std::wstring& path) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  // A maximised window's frame lies outside the screen: only what the screen shows is taken.
  const RECT screen_rect{
      GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
      GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
      GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  IntersectRect(&rect, &rect, &screen_rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();
  std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
  const auto* pixels = static_cast<const std::uint8_t*>(bits);
  for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
    rgb[i * 3] = pixels[i * 4 + 2];
    rgb[i * 3 + 1] = pixels[i * 4 + 1];
    rgb[i * 3 + 2] = pixels[i * 4];
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  const std::string png = Png(width, height, rgb);
  std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr,
                 "usage: fenwold-editor-screenshot DEMO_FOLDER ENTRY_NAME OUTPUT.png "
                 "[WIDTHxHEIGHT | maximized]\n");
    return 2;
  }
  const std::string folder = fenwold::Utf8(argv[1]);
  DemoSettings settings(folder + "\\fenwold_pc.gob");
  fenwold::Win32CommonDialogBackend dialogs;
  fenwold::Form1 form(settings, folder, dialogs);
  dialogs.SetOwner(form.hwnd());
  if (form.Load() != fenwold::Editor::LoadResult::Ok) return 1;
  form.Show(SW_SHOWNORMAL);
  SetForegroundWindow(form.hwnd());
  Settle(form);

  HWND list = form.Control(fenwold::ControlId::cboFileList);
  const LRESULT index =
      SendMessageW(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(argv[2]));
  if (index < 0) {
    std::fprintf(stderr, "no entry named %ls\n", argv[2]);
    return 1;
  }
  // As the user's choice: the list selects and tells the window.
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(form.hwnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
  Settle(form);
  if (argc == 5) {
    const std::wstring size = argv[4];
    int width = 0;
    int height = 0;
    if (size == L"maximized") {
      ShowWindow(form.hwnd(), SW_MAXIMIZE);
    } else if (swscanf(size.c_str(), L"%dx%d", &width, &height) == 2 && width > 0 && height > 0) {
      RECT outer{0, 0, MulDiv(width, form.Dpi(), 96), MulDiv(height, form.Dpi(), 96)};
      AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(form.hwnd(), GWL_STYLE)),
                         FALSE, 0);
      SetWindowPos(form.hwnd(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                   SWP_NOZORDER);
    } else {
      std::fprintf(stderr, "not a size: %ls\n", argv[4]);
      return 2;
    }
    Settle(form);
  }
  if (!SaveWindow(form.hwnd(), argv[3])) {
    std::fprintf(stderr, "cannot write %ls\n", argv[3]);
    return 1;
  }
  return 0;
}
