// The texts that --help prints: one for the tool as a whole and one for each command.
#pragma once

#include <string_view>

namespace fenwold {

std::string_view ToolHelp();

// Empty for a name that is no command.
std::string_view CommandHelp(std::string_view command);

}  // namespace fenwold
