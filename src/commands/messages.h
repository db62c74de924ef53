// Texts and helpers that the commands' handlers share.
#pragma once

#include <string>

#include "platform/error.h"

namespace fenwold {

inline constexpr const char* kCrLf = "\r\n";
// Every file dialog of the window bears this title, the save dialog of the export too.
inline constexpr const char* kDialogTitle = "Select the file to Import";
inline constexpr const char* kPatchFilter = "Fenwold Config file|*.cfg";

}  // namespace fenwold
