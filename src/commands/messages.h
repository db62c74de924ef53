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

// The description a handler shows for whatever ended its command.
inline std::string Describe(const std::exception& e) {
  if (const auto* error = dynamic_cast<const Error*>(&e)) return error->description();
  return e.what();
}

}  // namespace fenwold
