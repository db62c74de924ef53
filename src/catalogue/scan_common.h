// What the scan's implementations share: the word arithmetic that finishes a search for a field's
// end, and the judging of a run of plain records from the classes of its bytes, the one body each
// implementation compiles with its own way of classifying 64 bytes. Included only by the scan's
// implementation files.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "catalogue/scan.h"

namespace fenwold::scan {

// FindFieldEnd from `i` on: eight bytes at a time with word arithmetic, then the bytes of the
// word that has an end, or of what is left, one by one.
inline std::size_t FindFieldEndByWords(std::string_view bytes, std::size_t i) {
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
  while (i < bytes.size() && !IsFieldEnd(bytes[i])) ++i;
  return i;
}

// Whether the name.size() bytes at p (one at least) are `name`. Names that share a first byte
// and a length mostly differ near their ends (numbered names), so the last eight bytes, or the
// last byte of a shorter name, are compared first.
inline bool NameAt(const char* p, std::string_view name) {
  const std::size_t n = name.size();
  if (n >= sizeof(std::uint64_t)) {
    std::uint64_t have, want;
    std::memcpy(&have, p + n - sizeof have, sizeof have);
    std::memcpy(&want, name.data() + n - sizeof want, sizeof want);
    if (have != want) return false;
  } else if (p[n - 1] != name[n - 1]) {
    return false;
  }
  return std::memcmp(p, name.data(), n) == 0;
}

// The bytes of 64 that matter to a run of plain records, one bit each in order from the lowest.
struct ByteClasses {
  std::uint64_t comma, cr, lf, digit, blank, quote;
  std::uint64_t first;  // equal to the byte asked for
};

// Judges the bytes from `start`, the start of a record, a block of 64 at a time from the classes
// of its bytes, up to the first that no run of plain records can hold. Adding a one after each
// comma to the digits carries it through the digits that follow to the first byte that is not
// one: in a run of plain records, those bytes are exactly the line ends (a CR, or an LF not after
// a CR), and the digits passed are the positions. Whatever else no plain record has (an empty
// position or one of ten digits, a blank before a comma, a record that starts with a quote, a
// blank, a comma or a line end) ends the run too, in the record that holds it. Each block's masks
// take the last bits of the block before where they look back.
// `Bytes::Classes(p, first)` gives the classes of the 64 bytes at p.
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
        if (at + name.size() < size && p[at + name.size()] == ',' && NameAt(p + at, name)) {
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

}  // namespace fenwold::scan
