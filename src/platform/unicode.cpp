/*
 * Strict decoding rests on ReadUtf8Sequence, which judges one sequence at a time; DecodeUtf8 steps
 * through the bytes by the lengths it returns and stops at the first 0, while ToUtf8 substitutes
 * what it cannot encode and never reports failure.
 */
#include "platform/unicode.h"

namespace fenwold {

Utf8Sequence ReadUtf8Sequence(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {1, lead, false};
  std::size_t length = 0;
  char32_t code = 0, min = 0;
  // C0 and C1 are left out because they could only begin overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return {};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {0, 0, true};
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return {};
    code = code << 6 | (next & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 80 gives 0, below 0x800, and F4 90 80 80
  // gives 0x110000.
  if (code < min || code > 0x10FFFF || IsSurrogate(code)) return {};
  return {length, code, false};
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // Taking the low half here keeps the loop from meeting it again as a lone surrogate.
      c = CombineSurrogates(c, text[++i]);
    } else if (IsSurrogate(c)) {
      c = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::optional<std::size_t> DecodeUtf8(std::string_view bytes, std::u16string& out) {
  out.clear();
  // Enough for any input, since no sequence yields more UTF-16 units than it has bytes.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Sequence sequence = ReadUtf8Sequence(bytes.substr(i));
    if (sequence.length == 0) return i;
    AppendUtf16(out, sequence.code);
    i += sequence.length;
  }
  return std::nullopt;
}

}  // namespace fenwold
