// An entry's new text as the bytes to write, and the refusals of a text that an entry cannot
// hold, in the words of the front end that meets them. An entry's text ends at its first zero
// byte, so neither front end lets one through, but each names where it is as its user sees the
// text:
// - the window's box holds characters on lines, so the window names the character's line and
//   column, as it names a character outside the code page;
// - the tool reads bytes (UTF-8 text, or the code page's bytes under --raw) and refuses at the
//   first zero byte as it reads, before any decoding, and a byte offset is what a terminal's
//   tools (cmp, od, a hex editor) show; so the tool names the byte offset, and ends with what it
//   did not do, as its refusals do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace fenwold {

// The box's text as the entry's bytes (EncodeCp1252), after refusing a U+0000 with
// ZeroCharacterRefusal.
std::string EncodeEntryText(std::u16string_view text);

// The window's refusal of the U+0000 at `at` in `text` (kErrInvalidCall): its line and column.
Error ZeroCharacterRefusal(std::u16string_view text, std::size_t at);
// The tool's refusal of a zero byte at `offset` of its input (kErrInvalidCall).
Error ZeroByteRefusal(std::uint64_t offset);

}  // namespace fenwold
