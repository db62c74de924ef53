// What the settings stores of the platforms share and no caller sees.
#pragma once

#include <string>

#include "platform/error.h"

namespace fenwold::settings_internal {

// Raises the error for a setting that could not be written to `where`, for the reason `cause`.
[[noreturn]] void ThrowNotWritten(const std::string& where, const Error& cause);

}  // namespace fenwold::settings_internal
