// The settings store and the program folder on Qt: one INI file per application in the user's
// configuration folder, "[section] key=value".
#pragma once

#include <string>

#include "ground/settings_store.h"

namespace fenwold {

class QtSettingsStore : public SettingsStore {
 public:
  std::string Read(const std::string& app, const std::string& section,
                   const std::string& key) override;
  void Write(const std::string& app, const std::string& section, const std::string& key,
             const std::string& value) override;
};

// The folder that holds the running program (a QCoreApplication must exist).
std::string ProgramFolder();

}  // namespace fenwold
