// What the window and the tool keep in the per-user settings, read and written here only: the
// chosen archive and how much history the undo journals keep; and the journal's options of every
// write that either of them makes, built from those settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/archive_writer.h"
#include "platform/settings_store.h"

namespace fenwold {

// The archive as the settings hold it, untrimmed: CheckGOB judges the spaces.
std::string ChosenArchive(SettingsStore& settings);
// Stores `path`, trimmed of spaces, as the chosen archive.
void RememberArchive(SettingsStore& settings, std::string_view path);

// The history limits as stored (HistoryLimitsFromSettings: a missing or bad value is the
// default), and their storing.
JournalLimits StoredHistoryLimits(SettingsStore& settings);
void RememberHistoryLimits(SettingsStore& settings, std::uint64_t count, std::uint64_t bytes);

// The options of a journaled write by `program` (named to another writer that meets its lock):
// the command and the entry it records, and the history limits from the settings. The front end
// adds where recovery's reports go, and the tool its waits and folders.
WriteOptions JournalOptionsFrom(SettingsStore& settings, std::string program, std::string command,
                                std::string entry);

}  // namespace fenwold
