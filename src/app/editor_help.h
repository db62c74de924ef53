// The text that `fenwold-config-editor --help` prints, also the body of its manual page.
#pragma once

#include <string_view>

namespace fenwold {

std::string_view EditorHelp();

}  // namespace fenwold
