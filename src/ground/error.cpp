/*
 * Maps system failures to an Error with one of the project's numbers and a text of the form "kind
 * (what 'path': system message)"; an errno value that no case names stays a path/file access
 * error.
 */
#include "ground/error.h"

#include <cerrno>
#include <cstring>

namespace fenwold {

Error::Error(int number, std::string description)
    : std::runtime_error(description), number_(number), description_(std::move(description)) {}

void ThrowSystemError(int errnum, const std::string& what, const std::string& path) {
  int number = kErrPathAccess;
  const char* kind = "Path/File access error";
  switch (errnum) {
    case ENOENT:
    case ENOTDIR:
      number = kErrFileNotFound;
      kind = "File not found";
      break;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      number = kErrPermissionDenied;
      kind = "Permission denied";
      break;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      number = kErrDiskFull;
      kind = "Disk full";
      break;
    case EIO:
      number = kErrDeviceIo;
      kind = "Device I/O error";
      break;
    default:
      break;
  }
  throw Error(number,
              std::string(kind) + " (" + what + " '" + path + "': " + std::strerror(errnum) + ")");
}

void ThrowSystemError(const std::error_code& code, const std::string& what,
                      const std::string& path) {
  // Only the generic category is known to hold errno values, which the switch above understands; a
  // code of another category keeps its raw value for ThrowOsError, since the same number can mean
  // something else there.
  if (code.category() == std::generic_category()) ThrowSystemError(code.value(), what, path);
  ThrowOsError(static_cast<unsigned long>(code.value()), what, path);
}

}  // namespace fenwold
