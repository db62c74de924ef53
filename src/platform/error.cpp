/*
 * Turns system error codes into Error exceptions in two steps: a switch folds the many errno
 * values into the program's few numbers, then ThrowFileError picks the wording for that number and
 * adds the action, the path and the system's reason. EROFS, for example, becomes number 70 with
 * the permission wording.
 */
#include "platform/error.h"

#include <cerrno>
#include <cstring>

#include "platform/error_internal.h"
#include "wording/texts.h"

namespace fenwold {

namespace error_internal {

void ThrowFileError(int number, const std::string& what, const std::string& path,
                    const std::string& reason) {
  // Stays in place for kErrPathAccess and for numbers without a case of their own.
  const char* kind = kPathAccessText;
  switch (number) {
    case kErrFileNotFound:
      kind = kFileNotFoundText;
      break;
    case kErrPermissionDenied:
      kind = kPermissionDeniedText;
      break;
    case kErrDiskFull:
      kind = kDiskFullText;
      break;
    case kErrDeviceIo:
      kind = kDeviceIoText;
      break;
    default:
      break;
  }
  throw Error(number, std::string(kind) + " (" + what + " '" + path + "': " + reason + ")");
}

}  // namespace error_internal

// The base class is initialized before the members, so it copies description before the move
// empties it.
Error::Error(int number, std::string description)
    : std::runtime_error(description), number_(number), description_(std::move(description)) {}

std::string Describe(const std::exception& e) {
  if (const auto* error = dynamic_cast<const Error*>(&e)) return error->description();
  return e.what();
}

void ThrowSystemError(int errnum, const std::string& what, const std::string& path) {
  int number = kErrPathAccess;
  switch (errnum) {
    case ENOENT:
    // A path that runs through a plain file as if it were a folder counts as not found.
    case ENOTDIR:
      number = kErrFileNotFound;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      number = kErrPermissionDenied;
      break;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      number = kErrDiskFull;
      break;
    case EIO:
      number = kErrDeviceIo;
      break;
    default:
      break;
  }
  error_internal::ThrowFileError(number, what, path, std::strerror(errnum));
}

void ThrowSystemError(const std::error_code& code, const std::string& what,
                      const std::string& path) {
  // Codes of the generic category are errno values on every platform; others go to the platform's
  // own mapping. The call does not return, so no else is needed.
  if (code.category() == std::generic_category()) ThrowSystemError(code.value(), what, path);
  ThrowOsError(static_cast<unsigned long>(code.value()), what, path);
}

}  // namespace fenwold
