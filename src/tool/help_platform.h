// The words of the help texts that differ per platform: where the tool looks and keeps things,
// and what can stop it. One file per platform (help_posix.cpp, help_win.cpp).
#pragma once

#include <string_view>

namespace fenwold {

// This platform's text for a {{piece}} of a help text (tool/help.cpp); empty for a name that is
// no piece.
std::string_view PlatformHelpPiece(std::string_view name);

}  // namespace fenwold
