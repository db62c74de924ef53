// Small text helpers shared by the layers above.
#pragma once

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

}  // namespace fenwold
