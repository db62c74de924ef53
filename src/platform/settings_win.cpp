// The settings store on Windows: the per-user registry, where values addressed by application,
// section and key conventionally live: under HKEY_CURRENT_USER, the key
// "Software\VB and VBA Program Settings\<app>\<section>", value <key> as REG_SZ. Also the
// program's folder, from GetModuleFileNameW.
#include <windows.h>

#include <cstdlib>

#include "platform/error.h"
#include "platform/settings_internal.h"
#include "platform/settings_store.h"
#include "platform/wide_text.h"

namespace fenwold {
namespace {

constexpr const char* kDefaultRoot = "Software\\VB and VBA Program Settings";

// A test run points the tool it starts at a key of its own with this variable.
constexpr const wchar_t* kRootVariable = L"FENWOLD_SETTINGS_KEY";

std::string DefaultRoot() {
  const DWORD n = ::GetEnvironmentVariableW(kRootVariable, nullptr, 0);
  if (n <= 1) return kDefaultRoot;
  std::wstring value(n, L'\0');
  value.resize(::GetEnvironmentVariableW(kRootVariable, value.data(), n));
  return Utf8FromWide(value);
}

std::wstring KeyPath(const std::string& root, const std::string& app, const std::string& section) {
  return WideFromUtf8(root + "\\" + app + "\\" + section);
}

class Key {
 public:
  explicit Key(HKEY key) : key_(key) {}
  ~Key() {
    if (key_) ::RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_;
};

}  // namespace

UserSettingsStore::UserSettingsStore() : root_(DefaultRoot()) {}

std::string UserSettingsStore::Read(const std::string& app, const std::string& section,
                                    const std::string& key) {
  try {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath(root_, app, section).c_str(), 0, KEY_READ,
                        &opened) != ERROR_SUCCESS) {
      return {};
    }
    const Key open(opened);
    const std::wstring name = WideFromUtf8(key);
    DWORD type = 0;
    DWORD bytes = 0;
    if (::RegQueryValueExW(open.get(), name.c_str(), nullptr, &type, nullptr, &bytes) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
      return {};
    }
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (::RegQueryValueExW(open.get(), name.c_str(), nullptr, &type,
                           reinterpret_cast<BYTE*>(value.data()), &bytes) != ERROR_SUCCESS) {
      return {};
    }
    value.resize(bytes / sizeof(wchar_t));
    // The stored text may or may not carry its terminating zero; it ends at the first one.
    if (const std::size_t zero = value.find(L'\0'); zero != std::wstring::npos) value.resize(zero);
    return Utf8FromWide(value);
  } catch (const Error&) {
    return {};  // a name that is not UTF-8 names no stored value
  }
}

void UserSettingsStore::Write(const std::string& app, const std::string& section,
                              const std::string& key, const std::string& value) {
  const std::string where = "HKEY_CURRENT_USER\\" + root_ + "\\" + app + "\\" + section;
  try {
    HKEY created = nullptr;
    LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(root_, app, section).c_str(), 0,
                                       nullptr, 0, KEY_SET_VALUE, nullptr, &created, nullptr);
    if (status != ERROR_SUCCESS) ThrowOsError(static_cast<unsigned long>(status), "opening", where);
    const Key open(created);
    const std::wstring text = WideFromUtf8(value);
    status = ::RegSetValueExW(open.get(), WideFromUtf8(key).c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) ThrowOsError(static_cast<unsigned long>(status), "writing", where);
  } catch (const Error& e) {
    settings_internal::ThrowNotWritten(where, e);
  }
}

std::string ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  path.resize(slash == 2 && path[1] == L':' ? 3 : slash);  // "C:\" keeps its separator
  return Utf8FromWide(path);
}

}  // namespace fenwold
