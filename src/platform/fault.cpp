// The error the test seam's failures carry, shared by every platform's file layer.
#include <atomic>
#include <cerrno>

#include "platform/file.h"

namespace fenwold {
namespace {

std::atomic<int> g_fault_errno{EIO};

}  // namespace

void SetFaultErrno(int errnum) { g_fault_errno = errnum; }

int FaultErrno() { return g_fault_errno.load(); }

}  // namespace fenwold
