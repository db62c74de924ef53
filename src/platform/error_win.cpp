// Operating-system errors on Windows: Win32 error codes mapped onto the program's error numbers,
// described with the system's own text (FormatMessageW, in UTF-8) and the code.
#include "platform/error.h"

#include <windows.h>

#include "platform/error_internal.h"
#include "platform/wide_text.h"

namespace fenwold {
namespace {

// Gives the system's message for a code as one line ending in the number: "Access is denied." with
// its line break becomes "Access is denied (Windows error 5)".
std::string SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  // With the allocate flag the function stores the address of its own buffer through the cast
  // pointer, so the text is copied out before LocalFree. Inserts are ignored because no arguments
  // are passed for them.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n > 0 && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) ::LocalFree(buffer);
  // The final full stop goes too, since the number follows in parentheses.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  // A long text comes broken into lines; a message is one line.
  for (wchar_t& c : text) {
    if (c == L'\r' || c == L'\n') c = L' ';
  }
  // A carriage return and line feed have become two spaces; one of each pair is erased until no
  // pair is left.
  for (std::size_t at; (at = text.find(L"  ")) != std::wstring::npos;) text.erase(at, 1);
  const std::string number = "Windows error " + std::to_string(code);
  // A code the system has no text for is still reported by its number.
  return text.empty() ? number : Utf8FromWide(text) + " (" + number + ")";
}

}  // namespace

void ThrowOsError(unsigned long code, const std::string& what, const std::string& path) {
  int number = kErrPathAccess;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      number = kErrFileNotFound;
      break;
    case ERROR_ACCESS_DENIED:
    // A file that another process holds open or locked is reported as permission denied, like a
    // refused access.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_USER_MAPPED_FILE:
      number = kErrPermissionDenied;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      number = kErrDiskFull;
      break;
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      number = kErrDeviceIo;
      break;
    // Codes not listed keep kErrPathAccess, and their own text and number still reach the message.
    default:
      break;
  }
  error_internal::ThrowFileError(number, what, path, SystemText(static_cast<DWORD>(code)));
}

}  // namespace fenwold
