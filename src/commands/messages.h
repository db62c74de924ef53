// Texts and helpers that the commands' handlers share.
#pragma once

#include <exception>
#include <string>

#include "platform/error.h"

namespace fenwold {

inline constexpr const char* kCrLf = "\r\n";
// Every file dialog of the window bears this title, the save dialog of the export too.
inline constexpr const char* kDialogTitle = "Select the file to Import";
inline constexpr const char* kPatchFilter = "Fenwold Config file|*.cfg";
// The entry box's menu: undo for the window's users.
inline constexpr const char* kUndoLastSaveItem = "Undo Last Save of This Entry";
inline constexpr const char* kHistoryItem = "History\u2026";
inline constexpr const char* kHistoryTitle = "History of the archive's writes";
inline constexpr const char* kNoEntryToUndoText =
    "Open an entry first: this takes back the last save of the entry the box shows.";
inline constexpr const char* kUnableToUndoText = "Unable to undo because of";
// Where the window's users find the history, named where recovery reports.
inline constexpr const char* kHistoryHint =
    "History\u2026 in the text box's menu (right click) lists the recent writes to the archive "
    "and takes one back; from a console, 'fenwold-cfg history' and 'fenwold-cfg undo'.";

// The description a handler shows for whatever ended its command.
inline std::string Describe(const std::exception& e) {
  if (const auto* error = dynamic_cast<const Error*>(&e)) return error->description();
  return e.what();
}

}  // namespace fenwold
