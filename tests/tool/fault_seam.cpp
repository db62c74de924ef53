// The process tests' fault seam, the same on every platform but for what "stop" does to the
// process (fault_seam_posix.cpp, fault_seam_win.cpp).
#include "fault_seam.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/file.h"
#include "platform/path.h"

namespace fenwold::test {

void HoldForever() {
  const char* mark = std::getenv("FENWOLD_TEST_HOLD_MARK");
  if (mark != nullptr && mark[0] != '\0') {
    std::ofstream(PathFromUtf8(mark)) << "held\n";
  }
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void InstallTestFaultFromEnvironment() {
  const char* setting = std::getenv("FENWOLD_TEST_FAULT");
  if (setting == nullptr || setting[0] == '\0') return;
  std::istringstream fields(setting);
  std::string op_name, action, suffix;
  int nth = 0;
  fields >> op_name >> nth >> action >> suffix;
  FileOp op = FileOp::Write;
  if (op_name == "open") op = FileOp::Open;
  if (op_name == "read") op = FileOp::Read;
  if (op_name == "flush") op = FileOp::Flush;
  if (action == "enospc") SetFaultErrno(ENOSPC);
  auto seen = std::make_shared<int>(0);
  SetFaultHook([=](FileOp o, const std::string& path) {
    if (o != op || path.size() < suffix.size() ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0 || ++*seen != nth) {
      return false;
    }
    if (action == "hold") HoldForever();
    if (action != "stop") return true;
    StopForTest();
    return false;
  });
}

namespace {

// Before main(): the program's own code is unchanged, and opens no file before this has run. The
// hook and the error number it sets are kept in function-local and constant-initialised storage
// of the file layer, so the order of static initialisation does not matter.
[[maybe_unused]] const bool kInstalled = (InstallTestFaultFromEnvironment(), true);

}  // namespace
}  // namespace fenwold::test
