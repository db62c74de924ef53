// The words of the help texts that differ per platform: where the tool looks and keeps things,
// and what can stop it. One file per platform (help_posix.cpp, help_win.cpp).
#pragma once

#include <span>
#include <string_view>
#include <utility>

namespace fenwold {

// This platform's text for each {{piece}} of a help text (tool/help.cpp), by the piece's name.
using HelpPiece = std::pair<std::string_view, std::string_view>;
std::span<const HelpPiece> PlatformHelpPieces();

}  // namespace fenwold
