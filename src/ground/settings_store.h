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

inline constexpr const char* kSettingsApp = "Fenwold";
inline constexpr const char* kSettingsSection = "CfgEditor";
inline constexpr const char* kSettingsKey = "GOB";

}  // namespace fenwold
