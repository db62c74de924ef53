#include "win32_window/wide_text.h"

#include "text/utf8.h"

namespace fenwold {

// The core's UTF-8 is always well formed; a malformed name from elsewhere shows its bytes one by
// one rather than nothing.
std::wstring Wide(std::string_view utf8) {
  try {
    return WideFromEntry(FromUtf8(utf8));
  } catch (const std::exception&) {
    std::wstring bytes;
    for (const char c : utf8) bytes += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return bytes;
  }
}

std::string Utf8(std::wstring_view wide) { return ToUtf8(EntryFromWide(wide)); }

}  // namespace fenwold
