// File stamps, the wall clock and memory for large reads on Windows.
#include "platform/stamp_win.h"

#include <windows.h>

#include <cstdlib>
#include <new>
#include <string>

#include "platform/file.h"
#include "platform/wide_text.h"

namespace fenwold {
namespace {

// File times and the clock alike count 100-nanosecond steps from 1601; in nanoseconds they are
// counted from 1970, as on POSIX systems, so that they fit in 64 bits.
constexpr std::int64_t kStepsFrom1601To1970 = 116444736000000000;
std::int64_t Nanoseconds(std::int64_t steps) { return (steps - kStepsFrom1601To1970) * 100; }

}  // namespace

FileStamp StampOfHandle(void* handle) {
  FileStamp stamp;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  if (::GetFileInformationByHandle(handle, &info) &&
      ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    stamp.device = info.dwVolumeSerialNumber;
    stamp.file_number = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    stamp.size =
        static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    stamp.modified_ns = Nanoseconds(basic.LastWriteTime.QuadPart);
    stamp.changed_ns = Nanoseconds(basic.ChangeTime.QuadPart);
  }
  return stamp;
}

std::optional<FileStamp> StampOf(const std::string& path) {
  const HANDLE handle = ::CreateFileW(Win32Path(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ordinary = ::GetFileInformationByHandle(handle, &info) &&
                        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  const FileStamp stamp = StampOfHandle(handle);
  ::CloseHandle(handle);
  if (!ordinary) return std::nullopt;
  return stamp;
}

std::optional<FileStamp> OrdinaryFileStamp(const std::string& path) {
  // The existence test's rule: folders, hidden and system files count as not found.
  const DWORD attributes = ::GetFileAttributesW(Win32Path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) {
    return std::nullopt;
  }
  return StampOf(path);
}

std::int64_t WallClockNs() {
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  return Nanoseconds(
      static_cast<std::int64_t>((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime));
}

void* AllocateLarge(std::size_t bytes) {
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void FreeLarge(void* block) noexcept { std::free(block); }

}  // namespace fenwold
