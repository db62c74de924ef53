// What the tool needs of its process beyond the standard library: standard streams that are
// surely open, interrupting signals held back while the archive is written, and a fault that the
// process tests can set from outside.
#pragma once

#include "archive/archive_writer.h"

namespace fenwold {

// Gives a closed standard stream a harmless stand-in before any file is opened, so that a file
// the tool opens can never take the place of standard output. A closed standard output gets one
// that refuses every write, so the tool still learns that its output went nowhere.
void PrepareStandardStreams();

// Holds back the signals that would end the tool (interrupt, terminate, hang-up) while the
// archive is written or put back. One that came meanwhile takes effect on the last Leave(), after
// a line on standard error: the tool then ends as that signal ends a program.
class SignalDeferral : public CriticalSection {
 public:
  void Enter() override;
  void Leave() override;

 private:
  int depth_ = 0;
};

// For the process tests: FENWOLD_TEST_FAULT="OP N ACTION NAME" makes the N-th OP (open, read,
// write, flush) on a file whose name ends in NAME fail with EIO ("eio") or ENOSPC ("enospc"), or
// holds the process just before it, so that a test can kill it at that point: "hold" creates the
// file FENWOLD_TEST_HOLD_MARK names and then waits for ever (on every platform); "stop" stops the
// process as a stop signal does, where there is one, and holds it elsewhere.
void InstallTestFaultFromEnvironment();

// The two ways of holding the process for a test.
[[noreturn]] void HoldForever();
void StopForTest();

}  // namespace fenwold
