/*
 * Escapes text for messages, parses bounded decimal numbers and expands {{name}} templates. The
 * three public functions share no state and don't call one another; the helpers above them serve
 * the escaping alone. Escaping and expansion build a new string from left to right.
 */
#include "text/text.h"

#include <charconv>

#include "platform/unicode.h"

namespace fenwold {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendByteEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

void AppendCharEscape(std::string& out, char32_t c) {
  out += "\\u";
  // Four digits, top one first: 0x202E gives 202e. Four are enough, since Hides selects nothing
  // above 0x2069.
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
}

bool Hides(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) {
        AppendByteEscape(out, c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const Utf8Sequence sequence = ReadUtf8Sequence(text.substr(i));
    if (sequence.length == 0) {
      AppendByteEscape(out, c);
      ++i;
    } else if (Hides(sequence.code)) {
      AppendCharEscape(out, sequence.code);
      i += sequence.length;
    } else {
      out.append(text, i, sequence.length);
      i += sequence.length;
    }
  }
  return out;
}

std::optional<std::uint64_t> ParseWholeNumber(std::string_view text, std::uint64_t min,
                                              std::uint64_t max) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return {};
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too big for 64 bits sets error, so it is refused, not wrapped. Leading zeros pass:
  // "007" is 7.
  if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return {};
  }
  return value;
}

std::string ExpandPieces(std::string_view text,
                         const std::function<std::string_view(std::string_view)>& piece) {
  std::string out;
  for (;;) {
    const std::size_t open = text.find("{{");
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find("}}", open);
    if (close == std::string_view::npos) break;
    out += text.substr(0, open);
    // The recursion ends only if no piece leads back to itself. In "a {{x}} b", open is 2 and
    // close 5, so the name is "x" and " b" remains.
    out += ExpandPieces(piece(text.substr(open + 2, close - open - 2)), piece);
    text.remove_prefix(close + 2);
  }
  out += text;
  return out;
}

}  // namespace fenwold
