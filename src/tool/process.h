// What the tool needs of its process beyond the standard library: standard streams that are
// surely open, and interrupting signals held back while the archive is written.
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

}  // namespace fenwold
