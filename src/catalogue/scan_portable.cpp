// The scan with no vector instructions: word arithmetic and a table, for processors the build
// has no vector implementation for.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/scan.h"
#include "catalogue/scan_common.h"

namespace fenwold::scan {
namespace {

// Classifies a block one byte at a time into the masks JudgeRun works on, while the two field-end
// searches use the shared word search and the lookup table. The functions keep no state, so calls
// may come in any order.
struct PortableBytes {
  static ByteClasses Classes(const char* p, char first) {
    ByteClasses c{};
    for (int i = 0; i < 64; ++i) {
      const char x = p[i];
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (x == ',') c.comma |= bit;
      if (x == '\r') c.cr |= bit;
      if (x == '\n') c.lf |= bit;
      // Below '0' the difference is negative and the cast wraps it past 9: ',' gives 252.
      if (static_cast<unsigned char>(x - '0') <= 9) c.digit |= bit;
      if (IsBlank(x)) c.blank |= bit;
      if (x == '"') c.quote |= bit;
      if (x == first) c.first |= bit;
    }
    return c;
  }
};

}  // namespace

std::size_t FindFieldEnd(std::string_view bytes, std::size_t from) {
  return FindFieldEndByWords(bytes, from);
}

std::uint64_t FieldEndBits(const char* p) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) {
    // Widened to 64 bits before the shift, which goes up to 63.
    bits |= std::uint64_t{IsFieldEnd(p[i])} << i;
  }
  return bits;
}

PlainRun JudgePlainRun(const char* p, std::size_t size, std::size_t start, std::string_view name) {
  return JudgeRun<PortableBytes>(p, size, start, name);
}

}  // namespace fenwold::scan
