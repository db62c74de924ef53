// Child processes on POSIX systems, for the tests that stop, signal or kill the tool.
#pragma once

#include <sys/types.h>

#include "support/process.h"

namespace fenwold::test {

// Starts the child without waiting for it; -1 when it cannot be started.
pid_t SpawnChild(const ChildProcess& child);

}  // namespace fenwold::test
