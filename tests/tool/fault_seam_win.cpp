// "stop" on Windows, which has no stopped state for a process: it is held instead.
#include "fault_seam.h"

namespace fenwold::test {

void StopForTest() { HoldForever(); }

}  // namespace fenwold::test
