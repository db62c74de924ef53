// UTF-8 and UTF-16 as every layer reads and writes them: the one reading of a UTF-8 sequence, the
// one way from UTF-16 to UTF-8 and the one strict way back. The converters that meet bytes that
// are not UTF-8 in their own way are built on these, one for each way: FromUtf8 and
// FromUtf8OrCp1252 (text/utf8.h), WideFromUtf8 (platform/wide_text.h, for the Windows API).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fenwold {

inline bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
inline bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
// The code point of a high and a low surrogate.
inline char32_t CombineSurrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// `code`, a Unicode scalar value, appended as UTF-8.
inline void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// `code`, a Unicode scalar value, appended as UTF-16.
inline void AppendUtf16(std::u16string& out, char32_t code) {
  if (code >= 0x10000) {
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  } else {
    out += static_cast<char16_t>(code);
  }
}

// The UTF-8 sequence at the start of `bytes` (which is not empty): its length (1 to 4) and code
// point when it is well formed (no overlong form, no surrogate, nothing above U+10FFFF); length 0
// when it is not, with `cut_short` set when `bytes` ends inside a sequence that more bytes could
// still complete.
struct Utf8Sequence {
  std::size_t length = 0;
  char32_t code = 0;
  bool cut_short = false;
};
Utf8Sequence ReadUtf8Sequence(std::string_view bytes);

// UTF-16 to UTF-8, an unpaired surrogate as U+FFFD: the one way from UTF-16 there is.
std::string ToUtf8(std::u16string_view text);

// UTF-8 to UTF-16 as far as `bytes` are well formed: none when all of them are, else the byte
// offset of the first sequence that is not (`out` then holds the text before it).
std::optional<std::size_t> DecodeUtf8(std::string_view bytes, std::u16string& out);

}  // namespace fenwold
