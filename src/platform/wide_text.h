// UTF-8 and the UTF-16 of the Windows API, for the Windows files (*_win.cpp) only.
#pragma once

#include <string>
#include <string_view>

namespace fenwold {

// UTF-8 to UTF-16 for a name the system takes: bytes that are not UTF-8 raise the file layer's
// error (the system's "no mapping" error, naming `path`).
std::wstring WideFromUtf8(std::string_view utf8, const std::string& path = {});
// UTF-16 to UTF-8: ToUtf8 (platform/unicode.h) for the system's wide characters.
std::string Utf8FromWide(std::wstring_view wide);

// A UTF-8 path in the form CreateFileW and its kin take: UTF-16, and a path too long for the
// classic limit made absolute with the \\?\ prefix, which lifts that limit.
std::wstring Win32Path(const std::string& utf8_path);

}  // namespace fenwold
