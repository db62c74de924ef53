// The x86-64 scan's stand-in for the 32-byte judge, where the compiler cannot keep it apart from
// the rest of the program (clang, and GCC on Windows, which does not keep 32-byte values on the
// stack aligned): the 16-byte judge serves.
#include "catalogue/scan_wide.h"

namespace fenwold::scan {

JudgeFn WideJudge() { return nullptr; }

}  // namespace fenwold::scan
