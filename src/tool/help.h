// The texts that --help prints: one for the tool as a whole and one for each command.
#pragma once

#include <string_view>
#include <vector>

namespace fenwold {

std::string_view ToolHelp();

// The commands that have a help text of their own, in the order the tool's help lists them.
std::vector<std::string_view> HelpCommands();

// Empty for a name that is no command.
std::string_view CommandHelp(std::string_view command);

}  // namespace fenwold
