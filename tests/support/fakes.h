// Fakes of the platform seams shared by the tests and the benchmarks: a settings store in memory
// and common-dialog answers from a script. No test framework here, so the benchmarks use them too.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/common_dialog.h"
#include "platform/settings_store.h"

namespace fenwold::test {

// Values by "app/section/key"; a missing value reads as empty text.
class MemorySettings : public SettingsStore {
 public:
  MemorySettings() = default;
  explicit MemorySettings(const std::string& gob) { SetGob(gob); }

  std::string Read(const std::string& app, const std::string& section,
                   const std::string& key) override;
  // With read_only set, raises the error a store that cannot be written gives.
  void Write(const std::string& app, const std::string& section, const std::string& key,
             const std::string& value) override;

  // The archive setting.
  std::string Gob() { return Read(kSettingsApp, kSettingsSection, kSettingsKey); }
  void SetGob(const std::string& path) {
    values[Key(kSettingsApp, kSettingsSection, kSettingsKey)] = path;
  }

  static std::string Key(const std::string& app, const std::string& section,
                         const std::string& key) {
    return app + "/" + section + "/" + key;
  }

  std::map<std::string, std::string> values;
  bool read_only = false;
};

// Answers each file and font dialog with the next scripted answer (none: Cancel) and keeps what
// was asked. With the script used up a dialog is cancelled, after calling `unscripted` if set.
class ScriptedDialogs : public CommonDialogBackend {
 public:
  std::deque<std::optional<std::string>> files;
  std::deque<std::optional<FontChoice>> fonts;
  std::function<void(const char* what)> unscripted;

  std::vector<FileDialogRequest> file_requests;
  std::vector<FontChoice> font_requests;  // the choice each font dialog opened with
  std::vector<bool> font_effects;

  bool RunFileDialog(const FileDialogRequest& request, std::string& chosen) override;
  bool RunFontDialog(FontChoice& font, bool with_effects) override;
};

}  // namespace fenwold::test
