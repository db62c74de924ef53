// The system call seam where the platform has none yet: tests that need it skip.
#include <stdexcept>

#include "support/system_calls.h"

namespace fenwold::test {

bool SystemCallSeam::Supported() { return false; }
SystemCallSeam::SystemCallSeam() {
  throw std::logic_error("this platform has no system call seam; check Supported() first");
}
SystemCallSeam::~SystemCallSeam() = default;
std::vector<SystemCall> SystemCallSeam::Calls() const { return {}; }
std::vector<SystemCall> SystemCallSeam::CallsOn(const std::string&) const { return {}; }
void SystemCallSeam::FailWritePartway(const std::string&, int, std::size_t) {}

}  // namespace fenwold::test
