// The fault that the process tests set from outside, in the test build of fenwold-cfg only
// (fenwold-cfg-test: the program with this seam linked in). The installed program has none.
#pragma once

namespace fenwold::test {

// FENWOLD_TEST_FAULT="OP N ACTION NAME" makes the N-th OP (open, read, write, flush) on a file
// whose name ends in NAME fail with EIO ("eio") or ENOSPC ("enospc"), or holds the process just
// before it, so that a test can kill it at that point: "hold" creates the file
// FENWOLD_TEST_HOLD_MARK names and then waits for ever (on every platform); "stop" stops the
// process as a stop signal does, where there is one, and holds it elsewhere. Installed before
// main() runs.
void InstallTestFaultFromEnvironment();

// The two ways of holding the process.
[[noreturn]] void HoldForever();
void StopForTest();  // per platform

}  // namespace fenwold::test
