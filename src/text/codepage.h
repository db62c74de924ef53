// One byte is one character: the Windows-1252 code page, on every platform. The five bytes that
// Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control characters
// of the same value, so every byte value round-trips.
#pragma once

#include <string>
#include <string_view>

namespace fenwold {

char16_t ByteToChar(unsigned char byte);

std::u16string DecodeCp1252(std::string_view bytes);
// The same into `text`, reusing its memory.
void DecodeCp1252(std::string_view bytes, std::u16string& text);
// The same characters as UTF-8, in one pass: what ToUtf8(DecodeCp1252(bytes)) gives. The second
// form appends them to `out`.
std::string Cp1252ToUtf8(std::string_view bytes);
void AppendCp1252AsUtf8(std::string& out, std::string_view bytes);

// Raises kErrOverflow, naming the first character outside the code page as U+XXXX with its line
// and column (CRLF, lone CR and lone LF each end a line), before any output is produced.
std::string EncodeCp1252(std::u16string_view text);
// The same into `out` (text.size() bytes) without raising: false when a character is outside the
// code page (what `out` then holds is unspecified).
bool EncodeCp1252Into(std::u16string_view text, char* out);
// "line 2, column 7": where the character at `at` of `text` stands, as the refusals name it
// (CRLF, lone CR and lone LF each end a line; a surrogate pair is one character).
std::string TextPlace(std::u16string_view text, std::size_t at);

}  // namespace fenwold
