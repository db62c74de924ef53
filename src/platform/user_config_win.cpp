#include "platform/user_config.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace fenwold {

std::string UserConfigFolder() {
  // Read as UTF-16: a user name outside the ANSI code page is part of this folder's name.
  const DWORD n = ::GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
  if (n <= 1) return {};
  std::wstring wide(n, L'\0');
  wide.resize(::GetEnvironmentVariableW(L"APPDATA", wide.data(), n));
  std::string base = Utf8FromWide(wide);
  if (base.empty()) return {};
  if (base.back() != '\\' && base.back() != '/') base += '\\';
  return base + "Fenwold";
}

}  // namespace fenwold
