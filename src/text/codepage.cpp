#include "text/codepage.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/error.h"
#include "platform/unicode.h"

namespace fenwold {
namespace {

// Characters of the bytes 0x80..0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

constexpr std::array<char16_t, 256> MakeDecodeTable() {
  std::array<char16_t, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = static_cast<char16_t>(b);
  for (int i = 0; i < 32; ++i) table[0x80 + i] = kHigh[i];
  return table;
}
constexpr std::array<char16_t, 256> kDecode = MakeDecodeTable();

int EncodeOne(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == c) return 0x80 + i;
  }
  return -1;
}

[[noreturn]] void ThrowUnmappable(std::u16string_view text, std::size_t at) {
  char32_t code = text[at];
  if (IsHighSurrogate(code) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) {
    code = CombineSurrogates(code, text[at + 1]);
  }
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
  throw Error(kErrOverflow, std::string("Overflow: the character ") + name + " at " +
                                TextPlace(text, at) + " has no byte in the Windows-1252 code page");
}

// Decodes bytes.size() characters into out.
void DecodeSlice(std::string_view bytes, char16_t* out) {
  const std::size_t n = bytes.size();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  // Outside 0x80..0x9F the code page is Latin-1, so a run without those bytes is only widened;
  // only runs holding one go through the table.
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: b - 0x80 is at most 0x1F (unsigned) exactly for 0x80..0x9F.
  const __m128i k80 = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i k1F = _mm_set1_epi8(0x1F);
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i x = _mm_sub_epi8(v, k80);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, k1F), x)) != 0) {
      for (std::size_t k = 0; k < 16; ++k) out[i + k] = kDecode[in[i + k]];
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
    }
  }
#else
  // A run is tested eight bytes at a time: a byte b is in 0x80..0x9F exactly when
  // (b & 0xE0) ^ 0x80 is zero, and the expression below is non-zero exactly when some byte of x
  // is zero.
  constexpr std::size_t kRun = 64;
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  constexpr std::uint64_t kTopThree = 0xE0E0E0E0E0E0E0E0;
  for (; i + kRun <= n; i += kRun) {
    std::uint64_t c1 = 0;
    for (std::size_t k = 0; k < kRun; k += sizeof(std::uint64_t)) {
      std::uint64_t word;
      std::memcpy(&word, in + i + k, sizeof word);
      const std::uint64_t x = (word & kTopThree) ^ kHighs;
      c1 |= (x - kOnes) & ~x & kHighs;
    }
    if (c1 != 0) {
      for (std::size_t k = 0; k < kRun; ++k) out[i + k] = kDecode[in[i + k]];
    } else {
      for (std::size_t k = 0; k < kRun; ++k) out[i + k] = in[i + k];
    }
  }
#endif
  for (; i < n; ++i) out[i] = kDecode[in[i]];
}

}  // namespace

std::string TextPlace(std::u16string_view text, std::size_t at) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < at; ++i) {
    const char16_t c = text[i];
    if (c == u'\r' && i + 1 < at && text[i + 1] == u'\n') continue;  // CRLF ends the line once
    if (c == u'\r' || c == u'\n') {
      ++line;
      column = 1;
    } else if (!(IsLowSurrogate(c) && i > 0 && IsHighSurrogate(text[i - 1]))) {
      ++column;  // a surrogate pair is one character
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

char16_t ByteToChar(unsigned char byte) { return kDecode[byte]; }

std::u16string DecodeCp1252(std::string_view bytes) {
  std::u16string text;
  DecodeCp1252(bytes, text);
  return text;
}

void DecodeCp1252(std::string_view bytes, std::u16string& text) {
  // Decoded a slice at a time into a buffer that stays in the processor's cache and appended
  // from there, so that the result's memory is written once rather than cleared first.
  constexpr std::size_t kSlice = 4096;
  char16_t slice[kSlice];
  text.clear();
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size(); at += kSlice) {
    const std::string_view part = bytes.substr(at, kSlice);
    DecodeSlice(part, slice);
    text.append(slice, part.size());
  }
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  AppendCp1252AsUtf8(out, bytes);
  return out;
}

void AppendCp1252AsUtf8(std::string& out, std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t ascii_end = i;
    // Plain ASCII, the usual case, is passed over eight bytes at a time.
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    for (std::uint64_t word; ascii_end + sizeof word <= bytes.size(); ascii_end += sizeof word) {
      std::memcpy(&word, bytes.data() + ascii_end, sizeof word);
      if (word & kHighBits) break;
    }
    while (ascii_end < bytes.size() && static_cast<unsigned char>(bytes[ascii_end]) < 0x80) {
      ++ascii_end;
    }
    out.append(bytes.data() + i, ascii_end - i);
    if (ascii_end == bytes.size()) break;
    AppendUtf8(out, kDecode[static_cast<unsigned char>(bytes[ascii_end])]);
    i = ascii_end + 1;
  }
}

std::string EncodeCp1252(std::u16string_view text) {
  std::string bytes(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int b = EncodeOne(text[i]);
    if (b < 0) ThrowUnmappable(text, i);
    bytes[i] = static_cast<char>(b);
  }
  return bytes;
}

bool EncodeCp1252Into(std::u16string_view text, char* out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int b = EncodeOne(text[i]);
    if (b < 0) return false;
    out[i] = static_cast<char>(b);
  }
  return true;
}

}  // namespace fenwold
