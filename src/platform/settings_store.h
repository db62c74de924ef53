// The per-user settings store: text values addressed by application, section and key. One
// implementation per platform; the commands and the tool see only this interface.
#pragma once

#include <string>

namespace fenwold {

// The per-user settings store: text values by application, section and key.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // Empty text for a missing value.
  virtual std::string Read(const std::string& app, const std::string& section,
                           const std::string& key) = 0;
  // Raises an Error when the value cannot be written.
  virtual void Write(const std::string& app, const std::string& section, const std::string& key,
                     const std::string& value) = 0;
};

// The user's own settings store on this platform.
// - POSIX systems: an INI file "<folder>/<app>/<app>.ini" with "[section]" and "key=value" lines,
//   as QSettings reads and writes it, in $XDG_CONFIG_HOME or else ~/.config.
// - Windows: the registry, HKEY_CURRENT_USER\Software\VB and VBA Program Settings\<app>\<section>,
//   value <key> (REG_SZ), the usual place for values addressed this way. The environment variable
//   FENWOLD_SETTINGS_KEY puts another key in place of the first part, so that tests of the
//   program as a child process keep away from the user's value.
class UserSettingsStore : public SettingsStore {
 public:
  UserSettingsStore();
  // The same layout elsewhere, for tests: a folder in place of the configuration folder (POSIX),
  // a key below HKEY_CURRENT_USER in place of "Software\VB and VBA Program Settings" (Windows).
  explicit UserSettingsStore(std::string root);

  const std::string& root() const { return root_; }
  std::string Read(const std::string& app, const std::string& section,
                   const std::string& key) override;
  void Write(const std::string& app, const std::string& section, const std::string& key,
             const std::string& value) override;

 private:
  std::string root_;
};

// The folder that holds the running program, in UTF-8.
std::string ProgramFolder();

inline constexpr const char* kSettingsApp = "Fenwold";
inline constexpr const char* kSettingsSection = "CfgEditor";
inline constexpr const char* kSettingsKey = "GOB";

}  // namespace fenwold
