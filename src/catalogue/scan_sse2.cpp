// The scan with SSE2, which every x86-64 processor has: sixteen bytes compared at a time. Runs of
// plain records are judged with 32-byte vectors instead where the processor has them.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/scan.h"
#include "catalogue/scan_common.h"
#include "catalogue/scan_wide.h"

namespace fenwold::scan {
namespace {

// The bytes of the 16 at p that end an unquoted field, one bit each.
int FieldEndMask(const char* p) {
  // Loads from any address, since callers pass offsets that follow the records and not 16-byte
  // boundaries.
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(',')),
                                                 _mm_cmpeq_epi8(block, _mm_set1_epi8('\r'))),
                                    _mm_cmpeq_epi8(block, _mm_set1_epi8('\n')));
  return _mm_movemask_epi8(ends);
}

struct Sse2Bytes {
  static std::uint64_t Bits(__m128i v, int at) {
    // `at` is the offset of the 16 bytes in their block, up to 48, so the mask is widened to 64
    // bits before it is shifted into place.
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(v))} << at;
  }
  static ByteClasses Classes(const char* p, char first) {
    ByteClasses c{};
    for (int i = 0; i < 64; i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i comma = _mm_cmpeq_epi8(x, _mm_set1_epi8(','));
      const __m128i cr = _mm_cmpeq_epi8(x, _mm_set1_epi8('\r'));
      const __m128i lf = _mm_cmpeq_epi8(x, _mm_set1_epi8('\n'));
      // Wraps for bytes below '0', so that one unsigned test covers both ends of the range: '9'
      // gives 9 and passes the minimum with 9 unchanged, while ':' gives 10 and '/' gives 255,
      // which it alters.
      const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8('0'));
      const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')),
                                         _mm_cmpeq_epi8(x, _mm_set1_epi8('\t')));
      c.comma |= Bits(comma, i);
      c.cr |= Bits(cr, i);
      c.lf |= Bits(lf, i);
      c.digit |= Bits(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d), i);
      c.blank |= Bits(blank, i);
      c.quote |= Bits(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), i);
      // With no name to look for, `first` is a zero byte and JudgeRun leaves this mask unread.
      c.first |= Bits(_mm_cmpeq_epi8(x, _mm_set1_epi8(first)), i);
    }
    return c;
  }
};

PlainRun JudgeRunSse2(const char* p, std::size_t size, std::size_t start, std::string_view name) {
  return JudgeRun<Sse2Bytes>(p, size, start, name);
}

}  // namespace

std::size_t FindFieldEnd(std::string_view bytes, std::size_t from) {
  std::size_t i = from;
  for (; i + 16 <= bytes.size(); i += 16) {
    // The lowest set bit is the earliest byte: for "ab,1" and a CR the mask has bits 2 and 4, and
    // the result is i + 2. A zero mask must not reach __builtin_ctz, whose result is then
    // undefined.
    if (const int found = FieldEndMask(bytes.data() + i)) return i + __builtin_ctz(found);
  }
  // Fewer than 16 bytes are left, too few for another load within `bytes`; the word search
  // finishes them and gives the end of `bytes` if none ends a field.
  return FindFieldEndByWords(bytes, i);
}

std::uint64_t FieldEndBits(const char* p) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; i += 16) {
    bits |= std::uint64_t{static_cast<std::uint16_t>(FieldEndMask(p + i))} << i;
  }
  return bits;
}

PlainRun JudgePlainRun(const char* p, std::size_t size, std::size_t start, std::string_view name) {
  // Chosen on the first call and kept, so the processor is asked once; the language makes this
  // initialisation safe when several threads make that first call together.
  static const JudgeFn judge = [] {
    const JudgeFn wide = WideJudge();
    return wide ? wide : JudgeRunSse2;
  }();
  return judge(p, size, start, name);
}

}  // namespace fenwold::scan
