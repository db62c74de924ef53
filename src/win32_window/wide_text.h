// UTF-8 and the wide characters of the Windows API (UTF-16, as the core's entry text).
#pragma once

#include <string>
#include <string_view>

namespace fenwold {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

inline std::wstring WideFromEntry(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}
inline std::u16string EntryFromWide(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace fenwold
