// What the journal and the lock need of the file layer on Windows: a file's identity, its lock,
// cutting it short, flushing its data, the per-user state folder and the process id.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/waiting.h"
#include "platform/wide_text.h"

namespace fenwold {
namespace {

HANDLE AsHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// The variable's value in UTF-8; empty when it is not set.
std::string Variable(const wchar_t* name) {
  const DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (n <= 1) return {};
  std::wstring value(n, L'\0');
  value.resize(::GetEnvironmentVariableW(name, value.data(), n));
  return Utf8FromWide(value);
}

FileId IdOf(HANDLE handle, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) {
    ThrowOsError(::GetLastError(), "reading the identity of", path);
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
    ThrowOsError(::GetLastError(), "cutting short", path_);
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
  if (::GetLastError() == ERROR_LOCK_VIOLATION) {
    WhileWaiting();  // the window paints while its writer waits for its turn
    return false;
  }
  ThrowOsError(::GetLastError(), "locking", path_);
}

void File::SyncData() { Sync(); }

FileId FileIdOf(const std::string& path) {
  const HANDLE handle = ::CreateFileW(Win32Path(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    ThrowOsError(::GetLastError(), "reading the identity of", path);
  try {
    const FileId id = IdOf(handle, path);
    ::CloseHandle(handle);
    return id;
  } catch (...) {
    ::CloseHandle(handle);
    throw;
  }
}

std::string UserStateFolder() {
  for (const wchar_t* name : {L"LOCALAPPDATA", L"APPDATA"}) {
    const std::string value = Variable(name);
    if (!value.empty()) return value + "\\Fenwold";
  }
  return "Fenwold";
}

long CurrentProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

}  // namespace fenwold
