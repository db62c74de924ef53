/*
 * Runs the system's file and font dialogs for the shared common dialog. Each call fills a fresh
 * comdlg32 structure from the request or the previous choice, blocks until the dialog closes, and
 * translates the result back to UTF-8 and points. Cancel and a dialog error both return false and
 * leave the caller's value as it was.
 */
#include "win32_window/win32_common_dialog.h"

#include <commdlg.h>

#include <cmath>
#include <vector>

#include "win32_window/wide_text.h"

namespace fenwold {
namespace {

// Room for a long path; the dialog reports a longer one as an error, which counts as Cancel.
constexpr DWORD kPathRoom = 32768;
constexpr int kPointsPerInch = 72;
constexpr int kTenthsOfPoint = 10;

}  // namespace

bool Win32CommonDialogBackend::RunFileDialog(const FileDialogRequest& request,
                                             std::string& chosen) {
  // The filter is pairs of texts, each ended by a zero, the list ended by one more.
  std::wstring filter;
  // Without a pattern the string holds one zero and c_str() supplies the second, which makes an
  // empty list.
  if (!request.filter_pattern.empty()) {
    filter = Wide(request.filter_description) + L'\0' + Wide(request.filter_pattern) + L'\0';
  }
  filter += L'\0';
  const std::wstring title = Wide(request.title);
  const std::wstring init_dir = Wide(request.init_dir);
  std::vector<wchar_t> file(kPathRoom, L'\0');
  const std::wstring offered = Wide(request.file_name);
  // Stopping one short of the buffer keeps its last zero as the terminator, however long the
  // offered name is.
  offered.copy(file.data(), std::min<std::size_t>(offered.size(), kPathRoom - 1));

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner_;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = kPathRoom;
  ofn.lpstrInitialDir = init_dir.empty() ? nullptr : init_dir.c_str();
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (request.must_exist) ofn.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  if (request.overwrite_prompt) ofn.Flags |= OFN_OVERWRITEPROMPT;

  const bool save = request.kind == FileDialogRequest::Kind::Save;
  if (!(save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn))) return false;
  chosen = Utf8(file.data());
  return true;
}

bool Win32CommonDialogBackend::RunFontDialog(FontChoice& font, bool with_effects) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);

  LOGFONTW logfont{};
  CHOOSEFONTW choose{};
  choose.lStructSize = sizeof(choose);
  choose.hwndOwner = owner_;
  choose.lpLogFont = &logfont;
  choose.Flags = CF_SCREENFONTS | CF_FORCEFONTEXIST;
  if (with_effects) choose.Flags |= CF_EFFECTS;
  choose.rgbColors = font.color;
  // The dialog opens with the previous choice; with none yet, with its own defaults.
  if (!font.name.empty()) {
    const std::wstring name = Wide(font.name);
    name.copy(logfont.lfFaceName, std::min<std::size_t>(name.size(), LF_FACESIZE - 1));
    // A negative height asks for the character height without internal leading, which is what a
    // point size measures: 12 points at 96 DPI give 12 * 96 / 72 = 16, so -16.
    logfont.lfHeight = -static_cast<LONG>(std::lround(font.size * dpi / kPointsPerInch));
    logfont.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
    logfont.lfItalic = font.italic;
    logfont.lfUnderline = font.underline;
    logfont.lfStrikeOut = font.strikethru;
    logfont.lfCharSet = DEFAULT_CHARSET;
    // Without this flag ChooseFontW ignores the values just set in logfont.
    choose.Flags |= CF_INITTOLOGFONTSTRUCT;
  }
  if (!ChooseFontW(&choose)) return false;

  font.name = Utf8(logfont.lfFaceName);
  // iPointSize counts tenths of a point, so 105 becomes 10.5.
  font.size = static_cast<float>(choose.iPointSize) / kTenthsOfPoint;
  // The weight is reduced to a yes or no at 700: a semibold font of 600 comes back as not bold.
  font.bold = logfont.lfWeight >= FW_BOLD;
  font.italic = logfont.lfItalic != 0;
  font.underline = logfont.lfUnderline != 0;
  font.strikethru = logfont.lfStrikeOut != 0;
  font.color = choose.rgbColors;
  return true;
}

}  // namespace fenwold
