// UTF-8 and UTF-16 conversions for text that crosses the core's interface (messages, paths,
// names, standard input and output of the tool).
#pragma once

#include <string>
#include <string_view>

namespace fenwold {

std::string ToUtf8(std::u16string_view text);
// Raises kErrInvalidCall naming the byte offset of the first malformed sequence.
std::u16string FromUtf8(std::string_view text);

}  // namespace fenwold
