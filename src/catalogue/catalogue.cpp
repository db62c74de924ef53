#include "catalogue/catalogue.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__) && !defined(__clang__) && !defined(_WIN32)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "text/codepage.h"
#include "text/utf8.h"

namespace fenwold {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The bytes that end an unquoted field, looked up rather than compared one by one.
constexpr std::array<bool, 256> MakeFieldEnds() {
  std::array<bool, 256> ends{};
  ends[static_cast<unsigned char>(',')] = true;
  ends[static_cast<unsigned char>('\r')] = true;
  ends[static_cast<unsigned char>('\n')] = true;
  return ends;
}
constexpr std::array<bool, 256> kFieldEnds = MakeFieldEnds();

// The first byte at or after `from` that ends an unquoted field, or the end. Sixteen bytes are
// tested at a time for a comma, a CR or an LF with SSE2 (which every x86-64 processor has), eight
// at a time with word arithmetic elsewhere and for what is left; the bytes of the word that has
// one are then looked at one by one.
std::size_t FindFieldEnd(std::string_view bytes, std::size_t from) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= bytes.size(); i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    const __m128i ends =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, comma), _mm_cmpeq_epi8(block, cr)),
                     _mm_cmpeq_epi8(block, lf));
    if (const int found = _mm_movemask_epi8(ends)) return i + __builtin_ctz(found);
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const auto holds = [](std::uint64_t word, unsigned char c) {
    const std::uint64_t x = word ^ (kOnes * c);
    return (x - kOnes) & ~x & kHighs;  // non-zero exactly when some byte of x is zero
  };
  for (; i + sizeof(std::uint64_t) <= bytes.size(); i += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if (holds(word, ',') | holds(word, '\r') | holds(word, '\n')) break;
  }
  while (i < bytes.size() && !kFieldEnds[static_cast<unsigned char>(bytes[i])]) ++i;
  return i;
}

// One bit for each of the 64 bytes at p, in order from the lowest bit, set where the byte ends an
// unquoted field. With SSE2, sixteen bytes are compared at a time; elsewhere the table gives each.
std::uint64_t FieldEndBits(const char* p) {
  std::uint64_t bits = 0;
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (int i = 0; i < 64; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i ends =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, comma), _mm_cmpeq_epi8(block, cr)),
                     _mm_cmpeq_epi8(block, lf));
    bits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(ends))} << i;
  }
#else
  for (int i = 0; i < 64; ++i) {
    bits |= std::uint64_t{kFieldEnds[static_cast<unsigned char>(p[i])]} << i;
  }
#endif
  return bits;
}

// The bytes of 64 that matter to a run of plain records, one bit each in order from the lowest.
struct ByteClasses {
  std::uint64_t comma, cr, lf, digit, blank, quote;
  std::uint64_t first;  // equal to the byte asked for
};

// Each way of classifying bytes gives the classes of 64 bytes.
#if !defined(__SSE2__)
struct PortableBytes {
  static ByteClasses Classes(const char* p, char first) {
    ByteClasses c{};
    for (int i = 0; i < 64; ++i) {
      const char x = p[i];
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (x == ',') c.comma |= bit;
      if (x == '\r') c.cr |= bit;
      if (x == '\n') c.lf |= bit;
      if (static_cast<unsigned char>(x - '0') <= 9) c.digit |= bit;
      if (IsBlank(x)) c.blank |= bit;
      if (x == '"') c.quote |= bit;
      if (x == first) c.first |= bit;
    }
    return c;
  }
};
#endif

#if defined(__SSE2__)
// Sixteen bytes at a time, which every x86-64 processor can do.
struct Sse2Bytes {
  static std::uint64_t Bits(__m128i v, int at) {
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(v))} << at;
  }
  static ByteClasses Classes(const char* p, char first) {
    ByteClasses c{};
    for (int i = 0; i < 64; i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i comma = _mm_cmpeq_epi8(x, _mm_set1_epi8(','));
      const __m128i cr = _mm_cmpeq_epi8(x, _mm_set1_epi8('\r'));
      const __m128i lf = _mm_cmpeq_epi8(x, _mm_set1_epi8('\n'));
      const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8('0'));
      const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')),
                                         _mm_cmpeq_epi8(x, _mm_set1_epi8('\t')));
      c.comma |= Bits(comma, i);
      c.cr |= Bits(cr, i);
      c.lf |= Bits(lf, i);
      c.digit |= Bits(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d), i);
      c.blank |= Bits(blank, i);
      c.quote |= Bits(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), i);
      c.first |= Bits(_mm_cmpeq_epi8(x, _mm_set1_epi8(first)), i);
    }
    return c;
  }
};
#endif

// Thirty-two bytes at a time where the processor has AVX2, chosen when the program runs. Not on
// Windows, where GCC does not keep 32-byte values on the stack aligned.
#if defined(__SSE2__) && defined(__GNUC__) && !defined(__clang__) && !defined(_WIN32)
#define FENWOLD_AVX2_BYTES 1
#define FENWOLD_AVX2_TARGET "avx2,bmi,bmi2,lzcnt,popcnt"
struct Avx2Bytes {
  __attribute__((target(FENWOLD_AVX2_TARGET))) static std::uint64_t Bits(__m256i lo, __m256i hi) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(lo))} |
           (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))} << 32);
  }
  __attribute__((target(FENWOLD_AVX2_TARGET))) static __m256i Eq(__m256i v, char c) {
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
  }
  __attribute__((target(FENWOLD_AVX2_TARGET))) static ByteClasses Classes(const char* p,
                                                                          char first) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i comma_x = Eq(x, ','), comma_y = Eq(y, ',');
    const __m256i cr_x = Eq(x, '\r'), cr_y = Eq(y, '\r');
    const __m256i lf_x = Eq(x, '\n'), lf_y = Eq(y, '\n');
    const __m256i blank_x = _mm256_or_si256(Eq(x, ' '), Eq(x, '\t'));
    const __m256i blank_y = _mm256_or_si256(Eq(y, ' '), Eq(y, '\t'));
    const __m256i dx = _mm256_sub_epi8(x, _mm256_set1_epi8('0'));
    const __m256i dy = _mm256_sub_epi8(y, _mm256_set1_epi8('0'));
    const __m256i nine = _mm256_set1_epi8(9);
    ByteClasses c;
    c.comma = Bits(comma_x, comma_y);
    c.cr = Bits(cr_x, cr_y);
    c.lf = Bits(lf_x, lf_y);
    c.digit = Bits(_mm256_cmpeq_epi8(_mm256_min_epu8(dx, nine), dx),
                   _mm256_cmpeq_epi8(_mm256_min_epu8(dy, nine), dy));
    c.blank = Bits(blank_x, blank_y);
    c.quote = Bits(Eq(x, '"'), Eq(y, '"'));
    c.first = Bits(Eq(x, first), Eq(y, first));
    return c;
  }
};
#endif

// What JudgeRun found: the records that start in the blocks it judged (the first included) and
// the last of those starts, whose record may go on past them; the last record named as asked,
// and the one before it, as offsets and counts of the starts before them.
struct PlainRun {
  static constexpr std::size_t kNone = ~std::size_t{0};
  std::size_t starts = 0;
  std::size_t last_start = 0;
  std::size_t match = kNone;
  std::size_t match_index = 0;
  std::size_t earlier = kNone;
  std::size_t earlier_index = 0;
};

// Judges the bytes from `start`, the start of a record, a block of 64 at a time from the classes
// of its bytes, up to the first that no run of plain records can hold. Adding a one after each
// comma to the digits carries it through the digits that follow to the first byte that is not
// one: in a run of plain records, those bytes are exactly the line ends (a CR, or an LF not after
// a CR), and the digits passed are the positions. Whatever else no plain record has (an empty
// position or one of ten digits, a blank before a comma, a record that starts with a quote, a
// blank, a comma or a line end) ends the run too, in the record that holds it. Each block's masks
// take the last bits of the block before where they look back.
// Compiled once for each way of classifying, each with the instructions it may use.
template <class Bytes>
[[gnu::always_inline]] inline PlainRun JudgeRun(const char* p, std::size_t size, std::size_t start,
                                                std::string_view name) {
  PlainRun run;
  run.last_start = start;
  const bool matching = !name.empty();
  const char first = matching ? name.front() : '\0';
  // The block before's: its last byte ended a line, as if one came before the start.
  std::uint64_t cr_before = 0, comma_before = 0, blank_before = 0;
  std::uint64_t end_before = std::uint64_t{1} << 63, carry = 0;
  std::uint64_t run1_before = 0, run2_before = 0, run4_before = 0;  // position digits in a row
  for (std::size_t block = start; block + 64 <= size; block += 64) {
    const ByteClasses c = Bytes::Classes(p + block, first);
    const std::uint64_t crlf = c.lf & ((c.cr << 1) | (cr_before >> 63));
    const std::uint64_t ends = c.cr | (c.lf & ~crlf);
    const std::uint64_t after_comma = (c.comma << 1) | (comma_before >> 63);
    const std::uint64_t sum = (after_comma | carry) + c.digit;
    const bool carried = sum < c.digit;          // into the next block
    const std::uint64_t stops = sum & ~c.digit;  // where each comma's digits end
    const std::uint64_t run1 = c.digit & ~sum;   // the digits of the positions
    const std::uint64_t line_ends = c.cr | c.lf;
    const std::uint64_t starts = ((line_ends << 1) | (end_before >> 63)) & ~crlf;
    const std::uint64_t run2 = run1 & ((run1 << 1) | (run1_before >> 63));
    const std::uint64_t run4 = run2 & ((run2 << 2) | (run2_before >> 62));
    const std::uint64_t run8 = run4 & ((run4 << 4) | (run4_before >> 60));
    const std::uint64_t run10 = run8 & ((run2 << 8) | (run2_before >> 56));
    const std::uint64_t bad = (stops ^ ends) | (stops & after_comma) | run10 |
                              (c.comma & ((c.blank << 1) | (blank_before >> 63))) |
                              (starts & (c.quote | c.blank | c.comma | line_ends));
    std::uint64_t counted = starts;
    if (bad != 0) counted &= bad ^ (bad - 1);  // the starts up to the first bad byte
    if (matching) {
      for (std::uint64_t found = counted & c.first; found != 0; found &= found - 1) {
        const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(found));
        if (at + name.size() < size && p[at + name.size()] == ',' &&
            std::memcmp(p + at, name.data(), name.size()) == 0) {
          run.earlier = run.match;
          run.earlier_index = run.match_index;
          run.match = at;
          run.match_index = run.starts + static_cast<std::size_t>(
                                             std::popcount(starts & ((found & (0 - found)) - 1)));
        }
      }
    }
    if (counted != 0) {
      run.starts += static_cast<std::size_t>(std::popcount(counted));
      run.last_start = block + 63 - static_cast<std::size_t>(std::countl_zero(counted));
    }
    if (bad != 0) break;
    cr_before = c.cr;
    comma_before = c.comma;
    blank_before = c.blank;
    end_before = line_ends;
    carry = carried ? 1 : 0;
    run1_before = run1;
    run2_before = run2;
    run4_before = run4;
  }
  return run;
}

using JudgeFn = PlainRun (*)(const char*, std::size_t, std::size_t, std::string_view);

#if defined(__SSE2__)
PlainRun JudgeRunBase(const char* p, std::size_t size, std::size_t start, std::string_view name) {
  return JudgeRun<Sse2Bytes>(p, size, start, name);
}
#else
PlainRun JudgeRunBase(const char* p, std::size_t size, std::size_t start, std::string_view name) {
  return JudgeRun<PortableBytes>(p, size, start, name);
}
#endif

#if defined(FENWOLD_AVX2_BYTES)
__attribute__((target(FENWOLD_AVX2_TARGET), flatten)) PlainRun JudgeRunAvx2(const char* p,
                                                                            std::size_t size,
                                                                            std::size_t start,
                                                                            std::string_view name) {
  return JudgeRun<Avx2Bytes>(p, size, start, name);
}
#endif

JudgeFn ChooseJudge() {
#if defined(FENWOLD_AVX2_BYTES)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
      __builtin_cpu_supports("popcnt")) {
    return JudgeRunAvx2;
  }
#endif
  return JudgeRunBase;
}

// True when the n bytes at p (1 to 9 of them) are all decimal digits; the eight bytes at p, and
// the ninth for n = 9, must be there. The eight are tested at once: a digit exclusive-or '0' is 0
// to 9, and adding 0x76 to a byte below 0x80 sets its high bit exactly when it is 10 or more.
bool PlainDigits(const char* p, std::size_t n) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  std::uint64_t keep = ~std::uint64_t{0};
  if (n < 8) {
    keep = std::endian::native == std::endian::little ? (std::uint64_t{1} << (8 * n)) - 1
                                                      : ~(keep >> (8 * n));
  }
  const std::uint64_t x = (word ^ 0x3030303030303030) & keep;
  if (((x + 0x7676767676767676) | x) & 0x8080808080808080) return false;
  return n < 9 || static_cast<unsigned char>(p[8] - '0') <= 9;
}

std::uint64_t Load8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
std::uint64_t Load4(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// The two halves of a 128-bit product folded together. A 32-bit target has no 128-bit integer:
// there the product is made from four 32 x 32-bit products, with the same result.
std::uint64_t Fold(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
#else
  const std::uint64_t a_low = a & 0xFFFFFFFF;
  const std::uint64_t a_high = a >> 32;
  const std::uint64_t b_low = b & 0xFFFFFFFF;
  const std::uint64_t b_high = b >> 32;
  const std::uint64_t low_low = a_low * b_low;
  const std::uint64_t low_high = a_low * b_high;
  const std::uint64_t high_low = a_high * b_low;
  const std::uint64_t high_high = a_high * b_high;
  // The middle column with the carries out of the low word.
  const std::uint64_t middle = (low_low >> 32) + (low_high & 0xFFFFFFFF) + (high_low & 0xFFFFFFFF);
  const std::uint64_t low = (middle << 32) | (low_low & 0xFFFFFFFF);
  const std::uint64_t high = high_high + (low_high >> 32) + (high_low >> 32) + (middle >> 32);
  return low ^ high;
#endif
}

// A hash of a name that takes in every byte with few dependent steps: sixteen bytes per step,
// and the last sixteen (or fewer) bytes read in overlapping words, so no byte-by-byte tail.
std::uint32_t HashName(std::string_view name) {
  constexpr std::uint64_t kS0 = 0xA0761D6478BD642F;
  constexpr std::uint64_t kS1 = 0xE7037ED1A0B428DB;
  const char* p = name.data();
  std::size_t n = name.size();
  std::uint64_t seed = kS0 ^ n;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (n <= 16) {
    if (n >= 4) {
      const std::size_t step = (n >> 3) << 2;
      a = (Load4(p) << 32) | Load4(p + step);
      b = (Load4(p + n - 4) << 32) | Load4(p + n - 4 - step);
    } else if (n > 0) {
      a = (std::uint64_t{static_cast<unsigned char>(p[0])} << 16) |
          (std::uint64_t{static_cast<unsigned char>(p[n >> 1])} << 8) |
          static_cast<unsigned char>(p[n - 1]);
    }
  } else {
    for (; n > 16; p += 16, n -= 16) seed = Fold(Load8(p) ^ kS1, Load8(p + 8) ^ seed);
    a = Load8(p + n - 16);
    b = Load8(p + n - 8);
  }
  const std::uint64_t h = Fold(kS1 ^ name.size(), Fold(a ^ kS1, b ^ seed));
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// The value of a position field: an optional sign and decimal digits within the 32-bit signed
// range, or none. The common field of up to nine digits is read without from_chars.
std::optional<std::int32_t> PositionValue(std::string_view text) {
  if (!text.empty() && text.size() <= 9) {
    std::uint32_t value = 0;
    bool digits = true;
    for (const char c : text) {
      const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(c) - '0');
      if (digit > 9) {
        digits = false;
        break;
      }
      value = value * 10 + digit;
    }
    if (digits) return static_cast<std::int32_t>(value);
  }
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  std::int32_t value = 0;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  const bool signed_twice = first != text.data() && first != last && *first == '-';
  if (first == last || signed_twice || ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

// Whether PositionValue finds a value, without making it: a field of up to nine digits is one
// whatever they are, and its digits are tested independently of each other.
bool IsPosition(std::string_view text) {
  if (!text.empty() && text.size() <= 9) {
    bool digits = true;
    for (const char c : text) digits &= static_cast<unsigned char>(c) - 48u <= 9u;
    if (digits) return true;
  }
  return PositionValue(text).has_value();
}

Error PositionError(std::string_view text, int line, const std::string& file_name) {
  return Error(kErrTypeMismatch, "Type mismatch: the position \"" + ToUtf8(DecodeCp1252(text)) +
                                     "\" in '" + file_name + "' at line " + std::to_string(line) +
                                     " is not a whole number from -2147483648 to 2147483647");
}

std::string_view RecordsOf(const CatalogueData& data) {
  std::string_view all = data.bytes.view();
  if (data.utf8) all.remove_prefix(kUtf8Mark.size());
  return all;
}

// The error of record k's position (0-based), naming the line the record starts on, which is
// found by reading the records again: done only for an error.
Error PositionErrorAt(const CatalogueData& data, std::size_t k, const std::string& file_name) {
  CatalogueReader reader(RecordsOf(data), file_name);
  CatalogueFields fields;
  for (std::size_t i = 0; i <= k; ++i) {
    reader.AtEnd();
    fields = reader.NextFields();
  }
  return PositionError(fields.position, fields.line, file_name);
}

}  // namespace

std::string CataloguePath(const std::string& program_folder) {
  if (program_folder.empty()) return kCatalogueName;
  if (program_folder.back() == '/') return program_folder + kCatalogueName;
  return program_folder + "/" + kCatalogueName;
}

CatalogueReader::CatalogueReader(std::string_view bytes, std::string file_name, int first_line)
    : bytes_(bytes), file_name_(std::move(file_name)), line_(first_line) {}

void CatalogueReader::Fail(int number, const std::string& what, int line) const {
  throw Error(number, what + " in '" + file_name_ + "' at line " + std::to_string(line));
}

bool CatalogueReader::AtEnd() {
  while (pos_ < bytes_.size()) {
    const char c = bytes_[pos_];
    if (IsBlank(c)) {
      ++pos_;
    } else if (c == '\r') {
      ++pos_;
      if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
      ++line_;
    } else if (c == '\n') {
      ++pos_;
      ++line_;
    } else {
      return false;
    }
  }
  return true;
}

std::string_view CatalogueReader::ReadField(Sep& sep) {
  while (pos_ < bytes_.size() && IsBlank(bytes_[pos_])) ++pos_;
  std::string_view value;
  if (pos_ < bytes_.size() && bytes_[pos_] == '"') {
    const int start_line = line_;
    const std::size_t close = bytes_.find('"', pos_ + 1);
    if (close == std::string_view::npos) {
      Fail(kErrInputPastEnd, "Input past end of file: a quoted field is not closed", start_line);
    }
    value = bytes_.substr(pos_ + 1, close - pos_ - 1);
    for (std::size_t i = pos_ + 1; i < close; ++i) {
      if (bytes_[i] == '\n' || (bytes_[i] == '\r' && (i + 1 >= close || bytes_[i + 1] != '\n')))
        ++line_;
    }
    pos_ = close + 1;
    while (pos_ < bytes_.size() && IsBlank(bytes_[pos_])) ++pos_;
    if (pos_ < bytes_.size() && bytes_[pos_] != ',' && !IsLineEnd(bytes_[pos_])) {
      Fail(kErrInvalidCall, "Invalid record: text after a closing double quote", line_);
    }
  } else {
    const std::size_t start = pos_;
    pos_ = FindFieldEnd(bytes_, pos_);
    std::size_t end = pos_;
    while (end > start && IsBlank(bytes_[end - 1])) --end;
    value = bytes_.substr(start, end - start);
  }
  if (pos_ >= bytes_.size()) {
    sep = Sep::End;
  } else if (bytes_[pos_] == ',') {
    ++pos_;
    sep = Sep::Comma;
  } else {
    if (bytes_[pos_] == '\r' && pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
    sep = Sep::LineEnd;
  }
  return value;
}

CatalogueRecord CatalogueReader::Next() {
  const CatalogueFields fields = NextFields();
  return CatalogueRecord{std::string(fields.name), std::string(fields.position), fields.line};
}

CatalogueFields CatalogueReader::NextFields() {
  CatalogueFields record;
  record.line = line_;
  Sep sep = Sep::End;
  record.name = ReadField(sep);
  if (sep == Sep::End || (sep == Sep::LineEnd && AtEnd())) {
    Fail(kErrInputPastEnd, "Input past end of file: the record has no position", record.line);
  }
  record.position = ReadField(sep);
  return record;
}

std::size_t CatalogueReader::NextPlain(CatalogueFields* out, std::size_t max) {
  // The bytes that end fields are found 64 at a time; a plain record has three of them (comma,
  // CR, LF) or two, and anything else it meets stops the run. The first byte of a record must not
  // open a quote or be a blank; a comma, CR or LF there is the first end found.
  const char* const p = bytes_.data();
  const std::size_t size = bytes_.size();
  constexpr std::size_t kNone = ~std::size_t{0};
  std::size_t count = 0;
  std::size_t start = pos_;   // of the record being read
  std::size_t comma = kNone;  // its comma, once found
  const auto plain_start = [&](std::size_t at) {
    return at < size && p[at] != '"' && !IsBlank(p[at]);
  };
  const auto stop = [&] {
    pos_ = start;
    return count;
  };
  if (max == 0 || !plain_start(start)) return 0;
  for (std::size_t block = start; block + 64 <= size; block += 64) {
    for (std::uint64_t ends = FieldEndBits(p + block); ends != 0; ends &= ends - 1) {
      const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(ends));
      if (at < start) continue;  // the LF of the last record's CR LF
      if (comma == kNone) {
        if (p[at] != ',' || at == start || IsBlank(p[at - 1])) return stop();
        comma = at;
        continue;
      }
      const std::size_t digits = at - comma - 1;
      if (p[at] == ',' || digits - 1 >= 9 || comma + 10 > size ||
          !PlainDigits(p + comma + 1, digits)) {
        return stop();
      }
      std::size_t next = at + 1;
      if (p[at] == '\r') {
        if (next == size) return stop();  // its LF may follow in more bytes
        if (p[next] == '\n') ++next;
      }
      out[count++] = {std::string_view(p + start, comma - start),
                      std::string_view(p + comma + 1, digits), line_++};
      start = next;
      comma = kNone;
      if (count == max || !plain_start(start)) return stop();
    }
  }
  return stop();
}

std::optional<CatalogueFields> CatalogueReader::SkipPlain(std::string_view name) {
  const char* const p = bytes_.data();
  const std::size_t start = pos_;
  if (start >= bytes_.size() || p[start] == '"' || IsBlank(p[start]) ||
      kFieldEnds[static_cast<unsigned char>(p[start])]) {
    return std::nullopt;
  }
  // A name that no plain record can have is looked for in none of them.
  const bool plain_name =
      !name.empty() && name.front() != '"' && !IsBlank(name.front()) && !IsBlank(name.back()) &&
      std::none_of(name.begin(), name.end(),
                   [](char c) { return kFieldEnds[static_cast<unsigned char>(c)]; });
  static const JudgeFn judge = ChooseJudge();
  PlainRun run = judge(p, bytes_.size(), start, plain_name ? name : std::string_view());
  if (run.starts == 0) return std::nullopt;
  // The records before the last start are whole and plain. That one is left to the other readers,
  // and with it a match there, the only one that can be at or after it.
  if (run.match != PlainRun::kNone && run.match >= run.last_start) {
    run.match = run.earlier;
    run.match_index = run.earlier_index;
  }
  const int first_line = line_;
  pos_ = run.last_start;
  line_ += static_cast<int>(run.starts - 1);
  if (run.match == PlainRun::kNone) return std::nullopt;
  const std::size_t digits = run.match + name.size() + 1;
  std::size_t end = digits;
  while (static_cast<unsigned char>(p[end] - '0') <= 9) ++end;
  return CatalogueFields{std::string_view(p + run.match, name.size()),
                         std::string_view(p + digits, end - digits),
                         first_line + static_cast<int>(run.match_index)};
}

std::int32_t ParsePosition(const CatalogueRecord& record, const std::string& file_name) {
  return ParsePosition(record.position, record.line, file_name);
}

std::int32_t ParsePosition(std::string_view text, int line, const std::string& file_name) {
  if (const std::optional<std::int32_t> value = PositionValue(text)) return *value;
  throw PositionError(text, line, file_name);
}

std::string CatalogueNames::operator[](std::size_t i) const {
  const std::string_view bytes = Bytes(i);
  return utf8() ? std::string(bytes) : Cp1252ToUtf8(bytes);
}

namespace {

// The catalogue of these bytes with no record read yet, room made for every record it can hold.
std::shared_ptr<CatalogueData> NewCatalogue(ByteBlock bytes, const std::string& file_name) {
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw Error(kErrOutOfMemory,
                "Out of memory: the catalogue '" + file_name + "' is larger than 4 GB");
  }
  auto data = std::make_shared<CatalogueData>();
  data->bytes = std::move(bytes);
  data->utf8 = data->bytes.view().starts_with(kUtf8Mark);
  // Every record takes at least two bytes, a separator and one more, so this many records is
  // enough for any file: the records never move once read. Only their pages are ever touched.
  data->records.reserve(RecordsOf(*data).size() / 2 + 1);
  return data;
}

// ParseCatalogue's reading of the records into `data` (made by NewCatalogue).
void ReadRecords(CatalogueData& data, const std::string& file_name, bool for_lookup) {
  const char* const base = data.bytes.data();
  CatalogueReader reader(RecordsOf(data), file_name);
  std::array<CatalogueFields, 256> batch;  // plain records, taken a run at a time
  const auto add = [&](const CatalogueFields& fields) {
    data.records.push_back({static_cast<std::uint32_t>(fields.name.data() - base),
                            static_cast<std::uint32_t>(fields.name.size()),
                            static_cast<std::uint32_t>(fields.position.data() - base),
                            static_cast<std::uint32_t>(fields.position.size())});
  };
  try {
    for (;;) {
      const std::size_t plain = reader.NextPlain(batch.data(), batch.size());
      if (plain > 0) {
        // A plain record's position is valid by its form.
        for (std::size_t k = 0; k < plain; ++k) add(batch[k]);
      } else if (reader.AtEnd()) {
        break;
      } else {
        const CatalogueFields fields = reader.NextFields();
        if (for_lookup && !data.bad_position && !IsPosition(fields.position)) {
          data.bad_position = data.records.size();
        }
        add(fields);
      }
    }
  } catch (const Error&) {
    // It came first in the file.
    if (data.bad_position) throw PositionErrorAt(data, *data.bad_position, file_name);
    throw;
  }
}

}  // namespace

std::shared_ptr<CatalogueData> ParseCatalogue(ByteBlock bytes, const std::string& file_name,
                                              bool for_lookup) {
  std::shared_ptr<CatalogueData> data = NewCatalogue(std::move(bytes), file_name);
  ReadRecords(*data, file_name, for_lookup);
  return data;
}

CatalogueNames ReadCatalogueNames(const std::string& catalogue_path) {
  File file(catalogue_path, File::Mode::Read);
  ByteBlock bytes = ReadAllBytes(file);
  file.Close();
  return CatalogueNames(ParseCatalogue(std::move(bytes), catalogue_path, false));
}

std::vector<std::string> FillFileList(const std::string& catalogue_path) {
  const CatalogueNames names = ReadCatalogueNames(catalogue_path);
  std::vector<std::string> list;
  list.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) list.push_back(names[i]);
  return list;
}

namespace {

// A catalogue's bytes, mapped rather than copied where they can be, the file closed once they are
// there; its records are what follows any byte-order mark.
class MappedCatalogue {
 public:
  explicit MappedCatalogue(const std::string& path)
      : file_(path, File::Mode::Read), contents_(file_) {
    file_.Close();
    records_ = contents_.view();
    utf8_ = records_.starts_with(kUtf8Mark);
    if (utf8_) records_.remove_prefix(kUtf8Mark.size());
  }
  std::string_view records() const { return records_; }
  bool utf8() const { return utf8_; }

 private:
  File file_;
  FileContents contents_;
  std::string_view records_;
  bool utf8_ = false;
};

// Reads a catalogue from its start, calling each(fields, utf8) for every record in file order;
// the fields view the file's bytes and are valid during the call.
template <class Each>
void ScanCatalogue(const std::string& path, Each&& each) {
  const MappedCatalogue catalogue(path);
  const bool utf8 = catalogue.utf8();
  CatalogueReader reader(catalogue.records(), path);
  std::array<CatalogueFields, 256> batch;  // plain records, taken a run at a time
  for (;;) {
    const std::size_t plain = reader.NextPlain(batch.data(), batch.size());
    for (std::size_t i = 0; i < plain; ++i) each(batch[i], utf8);
    if (plain == batch.size()) continue;
    if (reader.AtEnd()) return;
    each(reader.NextFields(), utf8);
  }
}

}  // namespace

void ForEachNameLine(const std::string& catalogue_path, char end,
                     const std::function<void(std::string_view)>& emit) {
  constexpr std::size_t kChunk = 1 << 16;
  std::string chunk;
  chunk.reserve(kChunk + 1024);
  ScanCatalogue(catalogue_path, [&](const CatalogueFields& fields, bool utf8) {
    if (utf8) {
      chunk.append(fields.name);
    } else {
      AppendCp1252AsUtf8(chunk, fields.name);
    }
    chunk.push_back(end);
    if (chunk.size() >= kChunk) {
      emit(chunk);
      chunk.clear();
    }
  });
  if (!chunk.empty()) emit(chunk);
}

std::optional<std::string> NameBytesFor(const std::string& name, bool utf8_catalogue) {
  // Plain ASCII is the same bytes in both encodings.
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (utf8_catalogue || ascii) return name;
  try {
    return EncodeCp1252(FromUtf8(name));
  } catch (const Error&) {
    return std::nullopt;  // a name outside the code page matches no record
  }
}

std::optional<std::int32_t> FindLastPosition(std::string_view records,
                                             const std::optional<std::string>& wanted,
                                             const std::string& file_name) {
  const std::string_view target = wanted ? std::string_view(*wanted) : std::string_view();
  CatalogueReader reader(records, file_name);
  std::array<CatalogueFields, 64> batch;  // plain records that the skipping left
  std::optional<std::int32_t> result;
  for (;;) {
    // Plain records are passed over whole blocks at a time, their positions valid; the reader
    // stops for a record of another form, which the full rules read, and near the end.
    if (const std::optional<CatalogueFields> found = reader.SkipPlain(target)) {
      result = ParsePosition(found->position, found->line, file_name);
    }
    const std::size_t plain = reader.NextPlain(batch.data(), batch.size());
    for (std::size_t i = 0; i < plain; ++i) {
      if (wanted && batch[i].name == target) {
        result = ParsePosition(batch[i].position, batch[i].line, file_name);
      }
    }
    if (plain == batch.size()) continue;
    if (reader.AtEnd()) return result;
    const CatalogueFields record = reader.NextFields();
    const std::int32_t position = ParsePosition(record.position, record.line, file_name);
    if (wanted && record.name == target) result = position;
  }
}

std::optional<std::int32_t> FindEntryPos(const std::string& catalogue_path,
                                         const std::string& name) {
  const MappedCatalogue catalogue(catalogue_path);
  return FindLastPosition(catalogue.records(), NameBytesFor(name, catalogue.utf8()),
                          catalogue_path);
}

namespace {

// True when the open file holds exactly `expected`, found by reading it to its end in blocks that
// stay in the processor's cache, each compared at once. The read of the last block asks for one
// byte more, which must find the file's end.
bool HoldsBytes(File& file, std::string_view expected, std::string& scratch) {
  if (file.Size() != static_cast<std::int64_t>(expected.size())) return false;
  constexpr std::size_t kBlock = 1 << 18;
  if (scratch.size() < kBlock + 1) scratch.resize(kBlock + 1);
  std::size_t offset = 0;
  for (;;) {
    const std::size_t left = expected.size() - offset;
    const std::size_t want = left > kBlock ? kBlock : left + 1;
    const std::size_t got = file.ReadAt(static_cast<std::int64_t>(offset), scratch.data(), want);
    if (got > left || std::memcmp(scratch.data(), expected.data() + offset, got) != 0) {
      return false;
    }
    offset += got;
    if (got < want) return offset == expected.size();
  }
}

// The last of records [from, to) whose name is the bytes `name`, found by a pass from the end,
// where the last of a name is met first. A name's length is compared before its bytes. Gives up,
// with none, once `stop` is set.
std::optional<std::uint32_t> LastNamedIn(const CatalogueData& data, std::string_view name,
                                         std::size_t from, std::size_t to,
                                         const std::atomic<bool>* stop = nullptr) {
  const CatalogueData::Record* const records = data.records.data();
  const char* const bytes = data.bytes.data();
  constexpr std::size_t kStopEvery = 1 << 14;  // records between two looks at `stop`
  for (std::size_t i = to; i-- > from;) {
    if (records[i].name_size == name.size() &&
        std::memcmp(bytes + records[i].name_offset, name.data(), name.size()) == 0) {
      return static_cast<std::uint32_t>(i);
    }
    if (stop && i % kStopEvery == 0 && stop->load(std::memory_order_relaxed)) break;
  }
  return std::nullopt;
}

// The last record whose name is the bytes `name`, without an index. The last eighth of the
// records is passed over first, here; a large catalogue's other records, should they be needed,
// are cut into parts passed over at once, each on a thread of its own but the last, which runs
// here: one processor alone reads the records more slowly than the memory gives them. The part
// nearest the end that holds the name gives the record, and the parts before it give up.
std::optional<std::uint32_t> LastRecordNamed(const CatalogueData& data, std::string_view name) {
  const std::size_t records = data.records.size();
  constexpr std::size_t kLeastPart = std::size_t{1} << 17;  // a thread's start is worth that many
  constexpr std::size_t kMostParts = 4;
  const std::size_t rest = records - records / 8;
  if (rest < 2 * kLeastPart) return LastNamedIn(data, name, 0, records);
  if (const std::optional<std::uint32_t> found = LastNamedIn(data, name, rest, records)) {
    return found;
  }
  static const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t parts = std::min({rest / kLeastPart, kMostParts, processors});
  if (parts == 1) return LastNamedIn(data, name, 0, rest);
  std::vector<std::optional<std::uint32_t>> found(parts);
  // stops[p]: a part after part p has found the name.
  std::vector<std::atomic<bool>> stops(parts);
  const auto pass = [&](std::size_t part) {
    found[part] =
        LastNamedIn(data, name, rest * part / parts, rest * (part + 1) / parts, &stops[part]);
    if (found[part]) {
      for (std::size_t before = 0; before < part; ++before) stops[before] = true;
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(parts - 1);
  for (std::size_t part = 0; part + 1 < parts; ++part) {
    try {
      threads.emplace_back(pass, part);
    } catch (const std::system_error&) {
      pass(part);  // no thread to be had
    }
  }
  pass(parts - 1);
  for (std::thread& thread : threads) thread.join();
  for (std::size_t part = parts; part-- > 0;) {
    if (found[part]) return found[part];
  }
  return std::nullopt;
}

}  // namespace

CatalogueLookup::CatalogueLookup(std::function<std::int64_t()> clock) : clock_(std::move(clock)) {}

CatalogueLookup::~CatalogueLookup() {
  if (builder_.joinable()) builder_.join();
}

void CatalogueLookup::AwaitIndex() {
  if (!builder_.joinable()) return;
  builder_.join();
  if (index_failed_) index_.Clear();
}

CatalogueNames CatalogueLookup::Load(const std::string& catalogue_path) {
  const std::int64_t before = clock_();
  File file(catalogue_path, File::Mode::Read);
  ReadFrom(file, file.Stamp(), catalogue_path, before);
  return CatalogueNames(data_);
}

void CatalogueLookup::ReadFrom(File& file, const FileStamp& stamp,
                               const std::string& catalogue_path, std::int64_t before) {
  AwaitIndex();
  data_.reset();
  index_.Clear();
  index_failed_ = false;
  position_error_.reset();
  ByteBlock bytes = ReadAllBytes(file);
  file.Close();
  // The index is left to the first lookup.
  data_ = ParseCatalogue(std::move(bytes), catalogue_path, true);
  path_ = catalogue_path;
  stamp_ = stamp;
  read_at_ns_ = before;
}

std::optional<std::int32_t> CatalogueLookup::Find(const std::string& catalogue_path,
                                                  const std::string& name,
                                                  const std::optional<FileStamp>& stamp) {
  AwaitIndex();
  if (!data_ || catalogue_path != path_ || !StillAsRead(catalogue_path, stamp)) {
    Read(catalogue_path);
  }
  if (data_->bad_position) {
    if (!position_error_) position_error_ = PositionErrorAt(*data_, *data_->bad_position, path_);
    throw *position_error_;
  }
  const std::optional<std::string> wanted = NameBytesFor(name, data_->utf8);
  const std::optional<std::uint32_t> record =
      wanted ? RecordNamed(*wanted) : std::optional<std::uint32_t>();
  if (!index_.built() && !index_failed_) StartIndex();
  if (!record) return std::nullopt;
  // Every position has been checked.
  return PositionValue(data_->PositionField(*record));
}

std::optional<std::uint32_t> CatalogueLookup::RecordNamed(std::string_view wanted) const {
  return index_.built() ? index_.Find(*data_, wanted) : LastRecordNamed(*data_, wanted);
}

void CatalogueLookup::StartIndex() {
  const auto build = [this, data = data_] {
    try {
      index_.Build(*data);
    } catch (const std::exception&) {
      index_failed_ = true;  // no memory for it
    }
  };
  try {
    builder_ = std::thread(build);
  } catch (const std::system_error&) {
    build();  // no thread to be had
    if (index_failed_) index_.Clear();
  }
}

bool CatalogueLookup::StillAsRead(const std::string& catalogue_path,
                                  const std::optional<FileStamp>& given) {
  const std::int64_t now = clock_();
  const std::optional<FileStamp> stamp = given ? given : StampOf(catalogue_path);
  if (!stamp || *stamp != stamp_) return false;
  if (stamp_.LatestNs() < read_at_ns_ - kRacyWindowNs) return true;
  // Changed within the window of its reading, a file can look the same and be another: its
  // bytes decide. Once they have been compared long enough after its last change, the stamp
  // alone will do.
  File file(catalogue_path, File::Mode::Read);
  if (file.Stamp() != stamp_ || !HoldsBytes(file, data_->bytes.view(), scratch_)) return false;
  read_at_ns_ = now;
  return true;
}

void CatalogueLookup::Read(const std::string& catalogue_path) {
  const std::int64_t before = clock_();
  File file(catalogue_path, File::Mode::Read);
  const FileStamp stamp = file.Stamp();
  if (data_ && catalogue_path == path_ && HoldsBytes(file, data_->bytes.view(), scratch_)) {
    // Touched, copied over by the same bytes, or read just after a change: the reading stands.
    stamp_ = stamp;
    read_at_ns_ = before;
    return;
  }
  ReadFrom(file, stamp, catalogue_path, before);
}

void CatalogueIndex::Clear() {
  entries_.reset();
  starts_.reset();
  group_bits_ = 0;
}

void CatalogueIndex::Build(const CatalogueData& data) {
  Clear();
  const std::size_t records = data.records.size();
  // Each record's entry, with its name's hash in the high half, by region. Room for a region's
  // share and a little more is made once rather than grown a few entries at a time; a region that
  // fills anyway grows as a vector does.
  std::vector<std::vector<std::uint64_t>> regions(kRegions);
  for (std::vector<std::uint64_t>& region : regions) {
    region.reserve(records / kRegions + records / (4 * kRegions) + 8);
  }
  for (std::size_t i = 0; i < records; ++i) {
    const std::uint32_t hash = HashName(data.NameBytes(i));
    regions[hash >> (32 - kRegionBits)].push_back((std::uint64_t{hash} << 32) | (i + 1));
  }
  // About four records a group, and at least one group a region.
  int group_bits = kRegionBits;
  while (group_bits < 32 && (records >> group_bits) > 4) ++group_bits;
  const int in_region_bits = group_bits - kRegionBits;
  const std::size_t groups = std::size_t{1} << group_bits;
  entries_.reset(static_cast<std::uint32_t*>(
      AllocateLarge(std::max<std::size_t>(records, 1) * sizeof(std::uint32_t))));
  starts_.reset(static_cast<std::uint32_t*>(AllocateLarge((groups + 1) * sizeof(std::uint32_t))));
  std::uint32_t* const entries = entries_.get();
  std::uint32_t* const starts = starts_.get();
  starts[groups] = static_cast<std::uint32_t>(records);
  // Each region's entries are counted by group and then put in their groups, while the region
  // sits in the processor's cache.
  std::vector<std::uint32_t> next(std::size_t{1} << in_region_bits);
  const std::uint32_t group_mask = static_cast<std::uint32_t>(next.size() - 1);
  const auto group_of = [&](std::uint64_t entry) {
    return static_cast<std::uint32_t>(entry >> (64 - group_bits)) & group_mask;
  };
  std::uint32_t at = 0;
  for (std::size_t r = 0; r < kRegions; ++r) {
    std::fill(next.begin(), next.end(), 0);
    for (const std::uint64_t entry : regions[r]) ++next[group_of(entry)];
    for (std::size_t g = 0; g < next.size(); ++g) {
      starts[(r << in_region_bits) + g] = at;
      at += std::exchange(next[g], at);
    }
    for (const std::uint64_t entry : regions[r]) {
      entries[next[group_of(entry)]++] = static_cast<std::uint32_t>(entry);
    }
    regions[r] = {};
  }
  group_bits_ = group_bits;
}

std::optional<std::uint32_t> CatalogueIndex::Find(const CatalogueData& data,
                                                  std::string_view name) const {
  if (group_bits_ == 0) return std::nullopt;
  const std::uint32_t hash = HashName(name);
  const std::size_t group = hash >> (32 - group_bits_);
  // Of the records of one name, the last in the file has the largest number. The group's few
  // records are told apart by their names.
  std::uint32_t best = 0;
  const std::uint32_t* const entries = entries_.get();
  for (std::uint32_t e = starts_.get()[group], end = starts_.get()[group + 1]; e < end; ++e) {
    const std::uint32_t entry = entries[e];
    if (entry > best && data.NameBytes(entry - 1) == name) best = entry;
  }
  if (best == 0) return std::nullopt;
  return best - 1;
}

}  // namespace fenwold
