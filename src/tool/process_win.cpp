// The tool's process on Windows: the console's own handling of Ctrl+C stays, since the journal
// rolls back a write that it cuts short; the standard streams are the console's.
#include "tool/process.h"

namespace fenwold {

void PrepareStandardStreams() {}
void SignalDeferral::Enter() { ++depth_; }
void SignalDeferral::Leave() {
  if (depth_ > 0) --depth_;
}

}  // namespace fenwold
