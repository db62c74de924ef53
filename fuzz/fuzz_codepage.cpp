// The code page both ways and the UTF-8 conversions, over the same input read three ways: as
// entry bytes, as UTF-16 text (little-endian pairs) and as UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "platform/error.h"
#include "support/cp1252_reference.h"
#include "text/codepage.h"
#include "text/utf8.h"

namespace {

using fenwold::Error;
using fenwold::fuzz::Require;
using fenwold::fuzz::Violation;

bool IsHigh(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The code page as published (the shared reference table, not the program's own): the character
// of a byte, and the byte of a character, or -1 for a character the code page has no byte for.
constexpr bool TableInByteOrder() {
  for (int i = 0; i < 32; ++i) {
    if (fenwold::test::kCp1252High[i].byte != 0x80 + i) return false;
  }
  return true;
}
static_assert(TableInByteOrder());

char16_t CharOf(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? fenwold::test::kCp1252High[byte - 0x80].character
                                      : char16_t{byte};
}

int ByteOf(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (const fenwold::test::Cp1252Mapping& m : fenwold::test::kCp1252High) {
    if (m.character == c) return m.byte;
  }
  return -1;
}

bool HasByte(char32_t c) { return ByteOf(c) >= 0; }

// The character starting at `i`: a surrogate pair counts as one, a lone surrogate as itself.
char32_t CodePointAt(std::u16string_view text, std::size_t i, std::size_t* length) {
  if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
    *length = 2;
    return 0x10000 + ((char32_t{text[i]} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00);
  }
  *length = 1;
  return text[i];
}

void CheckBytes(std::string_view bytes) {
  const std::u16string text = fenwold::DecodeCp1252(bytes);
  Require(text.size() == bytes.size(), "decoding gives one character per byte");
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    Require(text[i] == CharOf(static_cast<unsigned char>(bytes[i])),
            "each byte decodes to its character in the published code page");
  }
  try {
    Require(fenwold::EncodeCp1252(text) == bytes, "decoded bytes encode back exactly");
    // The list shows names through UTF-8 and the lookup converts them back.
    Require(fenwold::FromUtf8(fenwold::ToUtf8(text)) == text, "decoded text survives UTF-8");
    // The one-pass conversion that the tool and the list use must agree with the two steps.
    Require(fenwold::Cp1252ToUtf8(bytes) == fenwold::ToUtf8(text),
            "bytes convert to UTF-8 in one pass as in two");
  } catch (const Error& error) {
    Violation("decoded bytes convert back without an error", error.description());
  }
}

// Reads "U+XXXX at line L, column C" from an overflow description.
struct Named {
  char32_t code = 0;
  std::size_t line = 0, column = 0;
};

std::optional<Named> ParseUnmappable(const std::string& text) {
  const std::size_t u = text.find("U+");
  if (u == std::string::npos) return std::nullopt;
  Named named;
  char* end = nullptr;
  named.code = static_cast<char32_t>(std::strtoul(text.c_str() + u + 2, &end, 16));
  const std::string_view rest(end);
  const std::string_view at_line = " at line ";
  if (end == text.c_str() + u + 2 || rest.substr(0, at_line.size()) != at_line) {
    return std::nullopt;
  }
  named.line = std::strtoull(end + at_line.size(), &end, 10);
  const std::string_view column = ", column ";
  if (std::string_view(end).substr(0, column.size()) != column) return std::nullopt;
  named.column = std::strtoull(end + column.size(), &end, 10);
  return named;
}

// The error must name the first character without a byte, where it really stands.
void CheckUnmappable(std::u16string_view text, const Error& error) {
  Require(error.number() == fenwold::kErrOverflow, "an unmappable character is an overflow",
          error.description());
  const std::optional<Named> named = ParseUnmappable(error.description());
  if (!named) Violation("an overflow names U+XXXX, a line and a column", error.description());

  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    const char32_t c = CodePointAt(text, i, &length);
    if (line == named->line && column == named->column) {
      Require(c == named->code, "the named character stands at the named place",
              error.description());
      Require(!HasByte(c), "the named character has no byte", error.description());
      return;
    }
    Require(HasByte(c), "no character before the named one lacks a byte", error.description());
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      ++line;
      column = 1;
    } else {
      ++column;
    }
    i += length;
  }
  Violation("the named place is in the text", error.description());
}

void CheckText(std::u16string_view text) {
  try {
    const std::string bytes = fenwold::EncodeCp1252(text);
    Require(bytes.size() == text.size(), "encoding gives one byte per character");
    for (std::size_t i = 0; i < text.size(); ++i) {
      Require(static_cast<int>(static_cast<unsigned char>(bytes[i])) == ByteOf(text[i]),
              "each character encodes to its byte in the published code page");
    }
    Require(fenwold::DecodeCp1252(bytes) == text, "encoded text decodes back exactly");
  } catch (const Error& error) {
    CheckUnmappable(text, error);
  }

  // UTF-8 has no form for a lone surrogate, so it comes back as the replacement character.
  std::u16string expected(text);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (IsHigh(expected[i]) && i + 1 < expected.size() && IsLow(expected[i + 1])) {
      ++i;
    } else if (IsHigh(expected[i]) || IsLow(expected[i])) {
      expected[i] = u'\uFFFD';
    }
  }
  try {
    Require(fenwold::FromUtf8(fenwold::ToUtf8(text)) == expected, "text survives UTF-8");
  } catch (const Error& error) {
    Violation("UTF-8 made from text reads back without an error", error.description());
  }
}

// Offset of the first ill-formed sequence (the well-formed table of the Unicode standard).
std::optional<std::size_t> FirstMalformed(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  auto in = [&](std::size_t i, unsigned lo, unsigned hi) {
    return i < s.size() && byte(i) >= lo && byte(i) <= hi;
  };
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned b = byte(i);
    std::size_t length = 0;
    if (b <= 0x7F) {
      length = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = in(i + 1, 0x80, 0xBF) ? 2 : 0;
    } else if (b >= 0xE0 && b <= 0xEF) {
      const unsigned lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
      length = in(i + 1, lo, hi) && in(i + 2, 0x80, 0xBF) ? 3 : 0;
    } else if (b >= 0xF0 && b <= 0xF4) {
      const unsigned lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
      length = in(i + 1, lo, hi) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF) ? 4 : 0;
    }
    if (length == 0) return i;
    i += length;
  }
  return std::nullopt;
}

void CheckUtf8(std::string_view bytes) {
  const std::optional<std::size_t> bad = FirstMalformed(bytes);
  try {
    const std::u16string text = fenwold::FromUtf8(bytes);
    Require(!bad.has_value(), "ill-formed UTF-8 is rejected");
    Require(fenwold::ToUtf8(text) == bytes, "well-formed UTF-8 survives a round trip");
  } catch (const Error& error) {
    Require(bad.has_value(), "well-formed UTF-8 is accepted", error.description());
    Require(error.number() == fenwold::kErrInvalidCall, "ill-formed UTF-8 is an invalid call",
            error.description());
    const std::string offset = "at byte offset " + std::to_string(*bad) + " ";
    Require(error.description().find(offset) != std::string::npos,
            "the error names the first ill-formed sequence", error.description());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckBytes(bytes);

  std::u16string text(size / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  CheckText(text);

  CheckUtf8(bytes);
  return 0;
}
