// What the journal and the lock need of the file layer on Windows: a file's identity, its lock,
// cutting it short, flushing its data, the per-user state folder and the process id.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ground/error.h"
#include "ground/file.h"

namespace fenwold {
namespace {

HANDLE AsHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// The C library's number for the last Windows error, for the messages of ThrowSystemError.
int LastErrno() {
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

FileId IdOf(HANDLE handle, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) {
    ThrowSystemError(LastErrno(), "reading the identity of", path);
  }
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Windows locks are mandatory, so the lock is taken on one byte far past any data: it keeps
// other writers that ask for it out and never stands in the way of a reader.
constexpr std::uint64_t kLockOffset = std::uint64_t{1} << 62;

}  // namespace

void File::Truncate(std::int64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  if (!::SetFileInformationByHandle(AsHandle(static_cast<std::intptr_t>(fd_)), FileEndOfFileInfo,
                                    &end, sizeof end)) {
    ThrowSystemError(LastErrno(), "cutting short", path_);
  }
}

FileId File::Id() const { return IdOf(AsHandle(static_cast<std::intptr_t>(fd_)), path_); }

bool File::TryLock() {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(kLockOffset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
  if (::LockFileEx(AsHandle(static_cast<std::intptr_t>(fd_)),
                   LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    return true;
  }
  if (::GetLastError() == ERROR_LOCK_VIOLATION) return false;
  ThrowSystemError(LastErrno(), "locking", path_);
}

void File::SyncData() { Sync(); }

FileId FileIdOf(const std::string& path) {
  const HANDLE handle = ::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    ThrowSystemError(LastErrno(), "reading the identity of", path);
  try {
    const FileId id = IdOf(handle, path);
    ::CloseHandle(handle);
    return id;
  } catch (...) {
    ::CloseHandle(handle);
    throw;
  }
}

// NTFS keeps its folders in its own journal; a folder cannot be flushed by an ordinary user.
void SyncFolder(const std::string&) {}

std::string UserStateFolder() {
  for (const char* name : {"LOCALAPPDATA", "APPDATA"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return std::string(value) + "\\Fenwold";
  }
  return "Fenwold";
}

long CurrentProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

}  // namespace fenwold
