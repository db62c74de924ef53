/*
 * Maps the chosen archive and the history limits to keys under one application and section of the
 * settings store. Nothing is cached here, so JournalOptionsFrom asks the store for the limits anew
 * for each write.
 */
#include "use_cases/settings.h"

#include "archive/history_limits.h"
#include "text/text.h"

namespace fenwold {

std::string ChosenArchive(SettingsStore& settings) {
  return settings.Read(kSettingsApp, kSettingsSection, kSettingsKey);
}

void RememberArchive(SettingsStore& settings, std::string_view path) {
  settings.Write(kSettingsApp, kSettingsSection, kSettingsKey, TrimSpaces(path));
}

JournalLimits StoredHistoryLimits(SettingsStore& settings) {
  return HistoryLimitsFromSettings(settings.Read(kSettingsApp, kSettingsSection, kHistoryCountKey),
                                   settings.Read(kSettingsApp, kSettingsSection, kHistoryBytesKey));
}

void RememberHistoryLimits(SettingsStore& settings, std::uint64_t count, std::uint64_t bytes) {
  // Numbers go in as decimal text and unchecked; HistoryLimitsFromSettings judges them on reading.
  // If the second write throws, the new count is already stored.
  settings.Write(kSettingsApp, kSettingsSection, kHistoryCountKey, std::to_string(count));
  settings.Write(kSettingsApp, kSettingsSection, kHistoryBytesKey, std::to_string(bytes));
}

WriteOptions JournalOptionsFrom(SettingsStore& settings, std::string program, std::string command,
                                std::string entry) {
  // Fields not set below keep the defaults of WriteOptions.
  WriteOptions options;
  options.program = std::move(program);
  options.command = std::move(command);
  options.entry = std::move(entry);
  options.limits = StoredHistoryLimits(settings);
  return options;
}

}  // namespace fenwold
