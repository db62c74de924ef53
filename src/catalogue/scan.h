// The vector scan under the catalogue's reading: finding the bytes that end unquoted fields, and
// judging whole runs of plain records at once. One implementation for each instruction set, the
// build choosing which (CMakeLists.txt); every one gives the same results.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fenwold::scan {

// The bytes that end an unquoted field (a comma, a CR, an LF), looked up rather than compared one
// by one.
inline constexpr std::array<bool, 256> kFieldEnds = [] {
  std::array<bool, 256> ends{};
  ends[static_cast<unsigned char>(',')] = true;
  ends[static_cast<unsigned char>('\r')] = true;
  ends[static_cast<unsigned char>('\n')] = true;
  return ends;
}();
inline bool IsFieldEnd(char c) { return kFieldEnds[static_cast<unsigned char>(c)]; }
// The blanks that are passed over around fields.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The first byte at or after `from` that ends an unquoted field (a comma, a CR or an LF), or the
// end of `bytes`.
std::size_t FindFieldEnd(std::string_view bytes, std::size_t from);

// One bit for each of the 64 bytes at p, in order from the lowest bit, set where the byte ends an
// unquoted field. The 64 bytes must be there.
std::uint64_t FieldEndBits(const char* p);

// What JudgePlainRun found: the records that start in the blocks it judged (the first included)
// and the last of those starts, whose record may go on past them; the last record named as
// asked, and the one before it, as offsets and counts of the starts before them.
struct PlainRun {
  static constexpr std::size_t kNone = ~std::size_t{0};
  std::size_t starts = 0;
  std::size_t last_start = 0;
  std::size_t match = kNone;
  std::size_t match_index = 0;
  std::size_t earlier = kNone;
  std::size_t earlier_index = 0;
};

// Judges the `size` bytes at p from `start`, the start of a record, a block of 64 at a time, up
// to the first block that holds a byte no run of plain records can hold there (a plain record: an
// unquoted name without blanks at its ends, a comma, one to nine decimal digits and a line end).
// Only whole blocks are judged. `name`, when not empty, is looked for at each record start before
// the first bad byte, followed by a comma.
PlainRun JudgePlainRun(const char* p, std::size_t size, std::size_t start, std::string_view name);

}  // namespace fenwold::scan
