// The 32-byte judge of plain runs, for x86-64 processors with AVX2, chosen when the program runs.
// Only its own functions are compiled for those instructions (GCC's target attribute), so nothing
// that the rest of the program shares with them can need them.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/scan.h"
#include "catalogue/scan_common.h"
#include "catalogue/scan_wide.h"

// Instantiates the shared JudgeRun with a classifier that reads each 64-byte block as two 32-byte
// halves and joins their compare results into 64-bit masks. The judge leaves here only as the
// pointer WideJudge returns, so control reaches it through the caller that holds that pointer. No
// state is kept between calls: what one block passes to the next lives inside JudgeRun.
#define FENWOLD_AVX2_TARGET "avx2,bmi,bmi2,lzcnt,popcnt"

namespace fenwold::scan {
namespace {

struct Avx2Bytes {
  // The cast to 32 unsigned bits comes before the widening because movemask returns an int: with
  // only byte 31 set it is 0x80000000, which would sign-extend and mark all of `hi` as well.
  __attribute__((target(FENWOLD_AVX2_TARGET))) static std::uint64_t Bits(__m256i lo, __m256i hi) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(lo))} |
           (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))} << 32);
  }
  __attribute__((target(FENWOLD_AVX2_TARGET))) static __m256i Eq(__m256i v, char c) {
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
  }
  __attribute__((target(FENWOLD_AVX2_TARGET))) static ByteClasses Classes(const char* p,
                                                                          char first) {
    // Unaligned loads, as blocks are counted from a record's start, which can be at any address.
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i comma_x = Eq(x, ','), comma_y = Eq(y, ',');
    const __m256i cr_x = Eq(x, '\r'), cr_y = Eq(y, '\r');
    const __m256i lf_x = Eq(x, '\n'), lf_y = Eq(y, '\n');
    const __m256i blank_x = _mm256_or_si256(Eq(x, ' '), Eq(x, '\t'));
    const __m256i blank_y = _mm256_or_si256(Eq(y, ' '), Eq(y, '\t'));
    // The subtraction wraps, so a byte below '0' becomes large: '7' gives 7, ':' gives 10 and ','
    // gives 252. AVX2 has no unsigned byte compare; instead, the minimum with 9 equals the value
    // only for 0 to 9.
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

__attribute__((target(FENWOLD_AVX2_TARGET), flatten)) PlainRun JudgeRunAvx2(const char* p,
                                                                            std::size_t size,
                                                                            std::size_t start,
                                                                            std::string_view name) {
  return JudgeRun<Avx2Bytes>(p, size, start, name);
}

}  // namespace

JudgeFn WideJudge() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
      __builtin_cpu_supports("popcnt")) {
    return JudgeRunAvx2;
  }
  // Null makes JudgePlainRun settle on its 16-byte judge.
  return nullptr;
}

}  // namespace fenwold::scan
