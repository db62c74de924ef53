// The one error type of the core: a number and a description, raised by the lower layers and
// reported by the command handlers in their own words.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fenwold {

// Error numbers. The low numbers follow the classic run-time error numbers that players and
// modders know from the original tool's messages; the 19xx numbers are this program's own.
enum ErrorNumber : int {
  kErrInvalidCall = 5,  // invalid procedure call or argument
  kErrOverflow = 6,     // a character has no byte in the code page
  kErrOutOfMemory = 7,
  kErrTypeMismatch = 13,  // a catalogue position that is not a 32-bit integer
  kErrFileNotFound = 53,
  kErrDeviceIo = 57,
  kErrDiskFull = 61,
  kErrInputPastEnd = 62,     // a record or a read cut short by the end of a file
  kErrBadRecordNumber = 63,  // a position below 1
  kErrPermissionDenied = 70,
  kErrPathAccess = 75,
  kErrGobNotFound = 1907,      // "Unable to locate fenwold_pc.gob File"
  kErrPastArchiveEnd = 1910,   // an entry write that would lengthen the archive
  kErrArchiveTooShort = 1911,  // an archive that cannot hold the patch regions
  kErrPatchIsArchive = 1912,   // an export target that is the archive itself
  kErrRestoreFailed = 1913,    // a failed write whose old bytes could not be put back
  kErrWrongFileSize = 1914,    // a patch that is not exactly the patch size
  kErrArchiveBusy = 1915,      // another writer holds the archive's lock
  kErrArchiveChanged = 1916,   // the archive was replaced, moved or cut while being written
  kErrJournal = 1917,          // the undo journal cannot be written or read
  kErrUndoRefused = 1918,      // an undo over bytes that have changed since, or nothing to undo
  kErrNotRegularFile = 1919,   // an export target that is a device, FIFO, socket or folder
  kErrInputTooLong = 1920,     // input longer than the archive has room for
  kErrUnsafeState = 1921,      // the journal's folder or file is a link or not the user's own
  kErrCancel = 32755,          // Cancel in a common dialog with CancelError on
};

class Error : public std::runtime_error {
 public:
  Error(int number, std::string description);

  int number() const { return number_; }
  const std::string& description() const { return description_; }

 private:
  int number_;
  std::string description_;
};

// The description a handler shows for whatever ended its command: an Error's description, any
// other exception's own text.
std::string Describe(const std::exception& e);

// Raises the error for a C library error number (errno) met while doing `what` to `path`: the
// program's number for it and a description that names the file, "Permission denied (opening
// 'path': ...)".
[[noreturn]] void ThrowSystemError(int errnum, const std::string& what, const std::string& path);

// The same for an error code of the operating system's own kind: errno on POSIX systems, a Win32
// error code (GetLastError) on Windows, whose description carries the system's text and number.
[[noreturn]] void ThrowOsError(unsigned long code, const std::string& what,
                               const std::string& path);

// The same for an error code from the standard library (std::filesystem).
[[noreturn]] void ThrowSystemError(const std::error_code& code, const std::string& what,
                                   const std::string& path);

}  // namespace fenwold
