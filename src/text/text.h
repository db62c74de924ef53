// Small text helpers shared by the layers above.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fenwold {

// The text without its leading and trailing space characters (only U+0020, as the settings
// value and the archive check take it).
inline std::string TrimSpaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The text (UTF-8) with everything that could drive a terminal or hide what it shows written
// out, for a name, a path or a field inside a message: C0 controls and DEL as \x1b; C1 controls
// as \u009b; the characters that reorder or break a line of text (the bidirectional embeddings,
// overrides and isolates, U+2028 and U+2029) as \u202e; a byte that is not part of a UTF-8
// sequence (a terminal of another code page might take 0x9B for a control) as \x9b. Everything
// else, a backslash included, is left as it is, so escaping twice changes nothing more.
std::string EscapeControls(std::string_view text);

// A whole number written in decimal digits alone (no sign, no spaces), from `min` to `max`; none
// for anything else, a number out of that range included.
std::optional<std::uint64_t> ParseWholeNumber(std::string_view text, std::uint64_t min,
                                              std::uint64_t max);

// `text` with each {{name}} in it replaced by `piece(name)`, and each {{name}} in a piece in turn:
// how a help text takes the words that differ per platform or that the program says itself.
std::string ExpandPieces(std::string_view text,
                         const std::function<std::string_view(std::string_view)>& piece);

}  // namespace fenwold
