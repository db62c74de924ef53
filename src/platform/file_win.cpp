// The file layer on Windows: UTF-8 paths as UTF-16 (long ones with the \\?\ prefix), handles from
// CreateFileW with sharing chosen per mode, positioned reads and writes, FlushFileBuffers, and the
// replace of a finished file by MoveFileExW with write-through.
#include "platform/file.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/error.h"
#include "platform/file_internal.h"
#include "platform/path.h"
#include "platform/stamp_win.h"
#include "platform/wide_text.h"

namespace fenwold {

using file_internal::CheckFault;
using file_internal::CountClosed;
using file_internal::CountOpened;

namespace {

HANDLE AsHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// The largest piece one ReadFile or WriteFile call is given.
constexpr std::size_t kMaxPiece = 1u << 30;

OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return at;
}

// A handle for asking about a file (its identity, length, final name), links followed; it takes
// no access to the data and shares everything, so it never stands in another program's way.
class InfoHandle {
 public:
  explicit InfoHandle(const std::string& path)
      : handle_(::CreateFileW(Win32Path(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  ~InfoHandle() {
    if (ok()) ::CloseHandle(handle_);
  }
  InfoHandle(const InfoHandle&) = delete;
  InfoHandle& operator=(const InfoHandle&) = delete;

  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  bool Info(BY_HANDLE_FILE_INFORMATION& info) const {
    return ok() && ::GetFileInformationByHandle(handle_, &info) != 0;
  }

 private:
  HANDLE handle_;
};

DWORD Attributes(const std::string& path) {
  if (path.empty()) return INVALID_FILE_ATTRIBUTES;
  try {
    return ::GetFileAttributesW(Win32Path(path).c_str());
  } catch (const Error&) {
    return INVALID_FILE_ATTRIBUTES;
  }
}

}  // namespace

bool IsOrdinaryFile(const std::string& path) {
  DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A link or junction: what counts is what it leads to.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!InfoHandle(path).Info(info)) return false;
    attributes = info.dwFileAttributes;
  }
  constexpr DWORD kNotOrdinary = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
  return (attributes & kNotOrdinary) == 0;
}

std::int64_t FileLength(const std::string& path) {
  const InfoHandle file(path);
  LARGE_INTEGER size{};
  if (!file.ok() || !::GetFileSizeEx(file.get(), &size)) {
    ThrowOsError(::GetLastError(), "reading the length of", path);
  }
  return static_cast<std::int64_t>(size.QuadPart);
}

bool SameFile(const std::string& a, const std::string& b) {
  // The volume's serial number and the file's index name one file however it is reached: another
  // spelling, an 8.3 name, a hard link, a junction or a symbolic link.
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  if (!InfoHandle(a).Info(ia) || !InfoHandle(b).Info(ib)) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool PathExists(const std::string& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

std::int64_t AllocatedBytes(const std::string& path) {
  const InfoHandle file(path);
  FILE_STANDARD_INFO info{};
  if (!file.ok() ||
      !::GetFileInformationByHandleEx(file.get(), FileStandardInfo, &info, sizeof info)) {
    return -1;
  }
  return static_cast<std::int64_t>(info.AllocationSize.QuadPart);
}

void RenameFile(const std::string& from, const std::string& to) {
  if (!::MoveFileExW(Win32Path(from).c_str(), Win32Path(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ThrowOsError(::GetLastError(), "replacing", to);
  }
}

void RemoveFile(const std::string& path) noexcept {
  try {
    ::DeleteFileW(Win32Path(path).c_str());
  } catch (const Error&) {
    // A name that has no UTF-16 form names no file to remove.
  }
}

// NTFS keeps its folders' entries in its own journal, and a rename here is written through
// (MOVEFILE_WRITE_THROUGH) before it returns, so there is nothing left to flush; an ordinary user
// could not open a folder for flushing anyway. Only the tests' fault applies.
void SyncFolder(const std::string& folder) { CheckFault(FileOp::Flush, folder, "flushing"); }

std::string ResolveLinks(const std::string& path) {
  // Only a link is resolved; any other path stays as the user spelt it. A dangling link cannot be
  // followed here and is replaced itself.
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return path;
  }
  const InfoHandle file(path);
  if (!file.ok()) return path;
  std::wstring final_path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(file.get(), final_path.data(),
                                                static_cast<DWORD>(final_path.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return path;
    if (n < final_path.size()) {
      final_path.resize(n);
      break;
    }
    final_path.resize(n + 1);
  }
  if (final_path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    final_path = L"\\\\" + final_path.substr(8);
  } else if (final_path.rfind(L"\\\\?\\", 0) == 0) {
    final_path = final_path.substr(4);
  }
  return Utf8FromWide(final_path);
}

File::File(const std::string& path, Mode mode) : path_(path) {
  CheckFault(FileOp::Open, path, "opening");
  // Every handle shares reading, writing and renaming, as files are shared on POSIX systems:
  // viewing works while the game has the archive open, two writers of this program meet at the
  // journal's lock (File::TryLock) and wait there, and the journal may rotate a file it holds. A
  // program that holds the archive without sharing writing makes an open for writing fail here,
  // with a sharing violation, before any byte changes.
  DWORD access = GENERIC_READ;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case Mode::Read:
      break;
    case Mode::ReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
    case Mode::CreateNew:
      access = GENERIC_WRITE;
      disposition = CREATE_NEW;
      break;
    case Mode::OpenOrCreate:
      access = GENERIC_READ | GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      break;
  }
  const std::wstring wide = Win32Path(path);
  if (mode != Mode::CreateNew) {
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ThrowSystemError(EISDIR, "opening", path);
    }
  }
  const HANDLE handle = ::CreateFileW(wide.c_str(), access, share, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowOsError(::GetLastError(), "opening", path);
  fd_ = reinterpret_cast<std::intptr_t>(handle);
  CountOpened();
}

std::unique_ptr<File> File::OpenRegular(const std::string& path) {
  // Opening a folder is refused by the opening itself; a pipe's opening never waits.
  auto file = std::make_unique<File>(path, Mode::Read);
  const DWORD type = ::GetFileType(reinterpret_cast<HANDLE>(file->fd_));
  if (type != FILE_TYPE_DISK) {
    file.reset();
    throw Error(kErrNotRegularFile, "'" + path + "' is not a regular file but " +
                                        (type == FILE_TYPE_PIPE ? "a pipe" : "a device"));
  }
  return file;
}

OrdinaryOpening File::OpenIfOrdinary(const std::string& path) {
  // The attributes the test needs come from a directory lookup, before the file is opened.
  OrdinaryOpening found;
  found.ordinary = IsOrdinaryFile(path);
  if (!found.ordinary) return found;
  try {
    found.file = std::make_unique<File>(path, Mode::Read);
  } catch (...) {
    found.failure = std::current_exception();
  }
  return found;
}

File::~File() {
  if (fd_ != -1) {
    ::CloseHandle(AsHandle(fd_));
    CountClosed();
  }
}

FileStamp File::Stamp() const { return StampOfHandle(AsHandle(fd_)); }

std::int64_t File::Size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(AsHandle(fd_), &size)) {
    ThrowOsError(::GetLastError(), "reading the length of", path_);
  }
  return static_cast<std::int64_t>(size.QuadPart);
}

std::size_t File::ReadAt(std::int64_t offset, void* buffer, std::size_t n) {
  CheckFault(FileOp::Read, path_, "reading");
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    OVERLAPPED at = At(offset + static_cast<std::int64_t>(done));
    DWORD got = 0;
    const DWORD piece = static_cast<DWORD>(std::min(n - done, kMaxPiece));
    if (!::ReadFile(AsHandle(fd_), out + done, piece, &got, &at)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      ThrowOsError(error, "reading", path_);
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

void* FileContents::Map(File& file, std::size_t& size) {
  const HANDLE handle = AsHandle(file.fd_);
  LARGE_INTEGER length{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &length) ||
      length.QuadPart <= 0 ||
      static_cast<std::uint64_t>(length.QuadPart) > std::numeric_limits<std::size_t>::max()) {
    return nullptr;
  }
  size = static_cast<std::size_t>(length.QuadPart);
  // Of the length just taken: a file cut shorter meanwhile cannot be mapped so, and is read.
  const HANDLE section = ::CreateFileMappingW(
      handle, nullptr, PAGE_READONLY, static_cast<DWORD>(length.QuadPart >> 32),
      static_cast<DWORD>(length.QuadPart & 0xFFFFFFFF), nullptr);
  if (section == nullptr) return nullptr;
  void* const mapping = ::MapViewOfFile(section, FILE_MAP_READ, 0, 0, size);
  ::CloseHandle(section);  // the view keeps it
  return mapping;
}

void FileContents::Unmap(void* mapping, std::size_t) { ::UnmapViewOfFile(mapping); }

void File::WriteAt(std::int64_t offset, const void* buffer, std::size_t n) {
  CheckFault(FileOp::Write, path_, "writing");
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    OVERLAPPED at = At(offset + static_cast<std::int64_t>(done));
    DWORD put = 0;
    const DWORD piece = static_cast<DWORD>(std::min(n - done, kMaxPiece));
    if (!::WriteFile(AsHandle(fd_), in + done, piece, &put, &at)) {
      ThrowOsError(::GetLastError(), "writing", path_);
    }
    if (put == 0) ThrowSystemError(EIO, "writing", path_);
    done += put;
  }
}

void File::SetLength(std::int64_t length) {
  // Marked sparse first, so that the bytes added take no space; a file system without sparse
  // files simply says no, and the file is lengthened all the same.
  DWORD returned = 0;
  ::DeviceIoControl(AsHandle(fd_), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = length;
  if (!::SetFileInformationByHandle(AsHandle(fd_), FileEndOfFileInfo, &end, sizeof end)) {
    ThrowOsError(::GetLastError(), "sizing", path_);
  }
}

void File::Sync() {
  CheckFault(FileOp::Flush, path_, "flushing");
  if (!::FlushFileBuffers(AsHandle(fd_))) ThrowOsError(::GetLastError(), "flushing", path_);
}

void File::SyncData() { Sync(); }

void File::Truncate(std::int64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  if (!::SetFileInformationByHandle(AsHandle(fd_), FileEndOfFileInfo, &end, sizeof end)) {
    ThrowOsError(::GetLastError(), "cutting short", path_);
  }
}

bool File::TryLock(Lock kind) {
  // Windows locks are mandatory, so the lock is taken on one byte far past any data: it keeps
  // out only those who ask for it, and never stands in the way of a read or a write of the data.
  constexpr std::uint64_t kLockOffset = std::uint64_t{1} << 62;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(kLockOffset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
  const DWORD flags =
      LOCKFILE_FAIL_IMMEDIATELY | (kind == Lock::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (::LockFileEx(AsHandle(fd_), flags, 0, 1, 0, &at)) return true;
  if (::GetLastError() == ERROR_LOCK_VIOLATION) return false;
  ThrowOsError(::GetLastError(), "locking", path_);
}

// Windows does not say what kind of lock another handle holds.
std::optional<File::Lock> File::LockHeldByOthers() const { return std::nullopt; }

void File::Close() {
  if (fd_ == -1) return;
  const HANDLE handle = AsHandle(fd_);
  fd_ = -1;
  CountClosed();
  if (!::CloseHandle(handle)) ThrowOsError(::GetLastError(), "closing", path_);
}

namespace file_internal {

void CheckReplaceable(const std::string& target) {
  const DWORD attributes = Attributes(target);
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // Replacing a device or a folder with a regular file would destroy it.
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  bool device = (attributes & FILE_ATTRIBUTE_DEVICE) != 0;
  if (!folder && !device) {
    const InfoHandle file(target);
    device = file.ok() && ::GetFileType(file.get()) != FILE_TYPE_DISK;
  }
  if (folder || device) {
    throw Error(kErrNotRegularFile,
                "'" + target + "' is not a regular file but " + (folder ? "a folder" : "a device") +
                    "; a patch is exported only into a regular file. Nothing was written");
  }
  // An existing target that may not be written stays as it is, as opening it for output would:
  // read-only, or held by another program that does not share writing.
  if (attributes & FILE_ATTRIBUTE_READONLY) ThrowOsError(ERROR_ACCESS_DENIED, "opening", target);
  const HANDLE probe = ::CreateFileW(Win32Path(target).c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) ThrowOsError(::GetLastError(), "opening", target);
  ::CloseHandle(probe);
}

// Access denied on making a new file in the folder is taken as the folder's refusal.
bool FolderRefusesWriting(const std::string&) { return true; }

void FinishTemporary(File& temp, const std::string& temp_path, const std::string& target) {
  temp.Close();
  // A replaced file keeps its attributes (hidden, archive and the like).
  const DWORD attributes = Attributes(target);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    constexpr DWORD kKept = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD kept = attributes & kKept;
    ::SetFileAttributesW(Win32Path(temp_path).c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL);
  }
}

}  // namespace file_internal

}  // namespace fenwold
