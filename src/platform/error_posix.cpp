// Operating-system errors on POSIX systems, where the system's own codes are errno values.
#include "platform/error.h"

namespace fenwold {

void ThrowOsError(unsigned long code, const std::string& what, const std::string& path) {
  ThrowSystemError(static_cast<int>(code), what, path);
}

}  // namespace fenwold
