// UTF-8 and UTF-16 for text that crosses the core's interface (messages, paths, names, standard
// input and output of the tool): one converter for each way of meeting bytes that are not UTF-8,
// on the one reading of platform/unicode.h (which also gives ToUtf8, the one way back).
#pragma once

#include <string>
#include <string_view>

#include "platform/unicode.h"

namespace fenwold {

// Strict: raises kErrInvalidCall naming the byte offset of the first malformed sequence.
std::u16string FromUtf8(std::string_view text);

// For showing: a byte that is no part of a well-formed sequence (an entry's bytes under --raw)
// is shown as its Windows-1252 character. Unless `at_end`, a sequence cut short at the end of
// `bytes` waits for the rest: the result is how many bytes were used. Appends to `out`.
std::size_t AppendFromUtf8OrCp1252(std::string_view bytes, bool at_end, std::u16string& out);

}  // namespace fenwold
