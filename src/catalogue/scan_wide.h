// The judging of plain runs with 32-byte vectors, which the x86-64 scan uses where the build has
// it (scan_avx2.cpp) and the processor can run it (scan_no_avx2.cpp stands in elsewhere).
#pragma once

#include "catalogue/scan.h"

namespace fenwold::scan {

using JudgeFn = PlainRun (*)(const char*, std::size_t, std::size_t, std::string_view);

// The wide judge, or none when this build or this processor has no wide one.
JudgeFn WideJudge();

}  // namespace fenwold::scan
