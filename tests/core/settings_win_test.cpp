// The registry store, under a test key of its own: never the user's real settings.
#include <gtest/gtest.h>
#include <windows.h>

#include <random>

#include "platform/settings_store.h"

namespace fenwold {
namespace {

// The random number in the key's name keeps runs from sharing values; the destructor deletes the
// whole tree under that key.
class Registry : public ::testing::Test {
 protected:
  Registry() {
    std::random_device seed;
    root_ = "Software\\Fenwold tests\\registry-" + std::to_string(seed());
  }
  ~Registry() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide(root_).c_str()); }

  static std::wstring Wide(const std::string& utf8) {
    // A null buffer makes the call return the number of UTF-16 units needed. The length is passed,
    // so no terminator is counted. An empty string gives 0 from both calls and so an empty result.
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
  }

  std::string root_;
};

TEST_F(Registry, TheValueIsAStringUnderApplicationAndSection) {
  UserSettingsStore store(root_);
  EXPECT_EQ(store.Read(kSettingsApp, kSettingsSection, kSettingsKey), "");
  // The e is written as \x65 because a hex escape takes in every hex digit that follows it.
  const std::string path = "C:\\Spiele\\Gr\xC3\xBC\xC3\x9F\x65\\fenwold_pc.gob";
  store.Write(kSettingsApp, kSettingsSection, kSettingsKey, path);
  EXPECT_EQ(store.Read(kSettingsApp, kSettingsSection, kSettingsKey), path);
  // A second store shows that the value came from the registry, not from the first object.
  EXPECT_EQ(UserSettingsStore(root_).Read(kSettingsApp, kSettingsSection, kSettingsKey), path);
  EXPECT_EQ(store.Read(kSettingsApp, "Other", kSettingsKey), "");

  // Where other programs look for it: <root>\Fenwold\CfgEditor, value GOB, REG_SZ.
  wchar_t value[MAX_PATH] = {};
  DWORD type = 0;
  DWORD bytes = sizeof value;
  ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, Wide(root_ + "\\Fenwold\\CfgEditor").c_str(), L"GOB",
                           RRF_RT_ANY, &type, value, &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(std::wstring(value), Wide(path));

  store.Write(kSettingsApp, kSettingsSection, kSettingsKey, "");
  EXPECT_EQ(store.Read(kSettingsApp, kSettingsSection, kSettingsKey), "");
}

TEST_F(Registry, TheUsersStoreIsTheConventionalKey) {
  // Returns 0 when the variable is not set, else the size needed with its terminator, so even an
  // empty value counts as set.
  if (::GetEnvironmentVariableW(L"FENWOLD_SETTINGS_KEY", nullptr, 0) > 0) {
    GTEST_SKIP() << "FENWOLD_SETTINGS_KEY moves the store for this run";
  }
  EXPECT_EQ(UserSettingsStore().root(), "Software\\VB and VBA Program Settings");
}

}  // namespace
}  // namespace fenwold
