#include "platform/wide_text.h"

#include <windows.h>

#include "platform/error.h"
#include "platform/unicode.h"

namespace fenwold {

// On Windows wchar_t is a UTF-16 code unit.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring WideFromUtf8(std::string_view utf8, const std::string& path) {
  std::u16string text;
  if (DecodeUtf8(utf8, text)) {
    ThrowOsError(ERROR_NO_UNICODE_TRANSLATION, "converting the name",
                 path.empty() ? std::string(utf8) : path);
  }
  return std::wstring(text.begin(), text.end());
}

std::string Utf8FromWide(std::wstring_view wide) {
  return ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::wstring Win32Path(const std::string& utf8_path) {
  std::wstring wide = WideFromUtf8(utf8_path, utf8_path);
  // 248 is the shortest of the classic limits (a folder's name must leave room for an 8.3 name).
  constexpr std::size_t kClassicLimit = 248;
  if (wide.size() < kClassicLimit || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return wide;
  std::wstring full(n, L'\0');
  const DWORD got = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return wide;
  full.resize(got);
  if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace fenwold
