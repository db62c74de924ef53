// "stop" on POSIX systems: the process stops as a stop signal stops it.
#include "fault_seam.h"

#include <signal.h>

namespace fenwold::test {

void StopForTest() { ::raise(SIGSTOP); }

}  // namespace fenwold::test
