// What the error mappings of the platforms share and no caller sees.
#pragma once

#include <string>

namespace fenwold::error_internal {

// Raises the error `number` met while doing `what` to `path`, described with the words for that
// number and the system's own `reason`: "Permission denied (opening 'path': reason)".
[[noreturn]] void ThrowFileError(int number, const std::string& what, const std::string& path,
                                 const std::string& reason);

}  // namespace fenwold::error_internal
