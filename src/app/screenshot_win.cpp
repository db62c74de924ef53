// Takes the picture of the Windows window for the documentation: opens the editor as the program
// does on a demo folder (the catalogue and the archive side by side), selects an entry the way
// the user would, and saves what the screen shows of the window as a PNG file.
//
//   fenwold-editor-screenshot.exe DEMO_FOLDER ENTRY_NAME OUTPUT.png
#include <windows.h>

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
  std::string Read(const std::string&, const std::string&, const std::string& key) override {
    return key == fenwold::kSettingsKey ? archive_ : std::string();
  }
  void Write(const std::string&, const std::string&, const std::string&,
             const std::string&) override {}

 private:
  std::string archive_;
};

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

// --- A PNG file: RGB rows in stored (uncompressed) deflate blocks ---

std::uint32_t Crc32(const std::string& bytes, std::size_t from) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    c = table[(c ^ static_cast<unsigned char>(bytes[i])) & 0xFF] ^ (c >> 8);
  }
  return c ^ 0xFFFFFFFFu;
}

void Put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void Chunk(std::string& png, const char* type, const std::string& data) {
  Put32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png += type;
  png += data;
  Put32(png, Crc32(png, start));
}

std::string Png(int width, int height, const std::vector<std::uint8_t>& rgb) {
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    raw.append(reinterpret_cast<const char*>(rgb.data()) + std::size_t(y) * width * 3,
               std::size_t(width) * 3);
  }
  std::string z = "\x78\x01";
  constexpr std::size_t kBlock = 65535;
  for (std::size_t at = 0; at < raw.size() || at == 0; at += kBlock) {
    const std::size_t n = std::min(kBlock, raw.size() - at);
    z += static_cast<char>(at + n >= raw.size() ? 1 : 0);
    z += static_cast<char>(n & 0xFF);
    z += static_cast<char>(n >> 8);
    z += static_cast<char>(~n & 0xFF);
    z += static_cast<char>((~n >> 8) & 0xFF);
    z.append(raw, at, n);
    if (raw.empty()) break;
  }
  std::uint32_t a = 1, b = 0;
  for (const char c : raw) {
    a = (a + static_cast<unsigned char>(c)) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);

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
  if (argc != 4) {
    std::fprintf(stderr, "usage: fenwold-editor-screenshot DEMO_FOLDER ENTRY_NAME OUTPUT.png\n");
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
  if (!SaveWindow(form.hwnd(), argv[3])) {
    std::fprintf(stderr, "cannot write %ls\n", argv[3]);
    return 1;
  }
  return 0;
}
