/*
 * Stands in for the settings store and the common dialogs without touching disk or screen.
 * Settings live in a map under a joined key. Each dialog call first records what it was asked,
 * then takes the next answer from the front of its queue.
 */
#include "support/fakes.h"

#include "platform/error.h"

namespace fenwold::test {

std::string MemorySettings::Read(const std::string& app, const std::string& section,
                                 const std::string& key) {
  // Uses find, so reading a missing key does not add it.
  const auto found = values.find(Key(app, section, key));
  return found == values.end() ? std::string() : found->second;
}

void MemorySettings::Write(const std::string& app, const std::string& section,
                           const std::string& key, const std::string& value) {
  if (read_only) throw Error(kErrPathAccess, "Unable to write the setting (read-only store)");
  values[Key(app, section, key)] = value;
}

bool ScriptedDialogs::RunFileDialog(const FileDialogRequest& request, std::string& chosen) {
  file_requests.push_back(request);
  if (files.empty()) {
    if (unscripted) unscripted("file dialog");
    return false;
  }
  // Copied out first, since pop_front destroys the element.
  const std::optional<std::string> answer = files.front();
  files.pop_front();
  if (answer) chosen = *answer;
  return answer.has_value();
}

bool ScriptedDialogs::RunFontDialog(FontChoice& font, bool with_effects) {
  font_requests.push_back(font);
  font_effects.push_back(with_effects);
  if (fonts.empty()) {
    if (unscripted) unscripted("font dialog");
    return false;
  }
  const std::optional<FontChoice> answer = fonts.front();
  fonts.pop_front();
  if (answer) font = *answer;
  return answer.has_value();
}

}  // namespace fenwold::test
