// File identities on Windows: the volume's serial number and the file's 128-bit id (ReFS needs
// all 128 bits; NTFS fills the low 64, whose top 16 bits count how often its place in the file
// table was reused, so that a file made anew in the place of another never has its id). The
// creation time is not taken: any program may set it (copying tools keep the original's), and
// Wine gives the change time for it, which every write moves.
#include "platform/file_identity.h"

#include <windows.h>

#include <cstring>

#include "platform/error.h"
#include "platform/wide_text.h"

namespace fenwold {
namespace {

FileIdentity IdentityOfHandle(HANDLE handle, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) {
    ThrowOsError(::GetLastError(), "reading the identity of", path);
  }
  FileIdentity id;
  id.device = info.dwVolumeSerialNumber;
  id.file_system = info.dwVolumeSerialNumber;
  id.index_low = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  FILE_ID_INFO wide{};
  if (::GetFileInformationByHandleEx(handle, FileIdInfo, &wide, sizeof wide)) {
    id.device = id.file_system = wide.VolumeSerialNumber;
    static_assert(sizeof wide.FileId.Identifier == 16);
    std::memcpy(&id.index_low, wide.FileId.Identifier, 8);
    std::memcpy(&id.index_high, wide.FileId.Identifier + 8, 8);
  }
  return id;
}

}  // namespace

FileIdentity IdentityOf(const File& file) {
  return IdentityOfHandle(reinterpret_cast<HANDLE>(file.native_handle()), file.path());
}

FileIdentity IdentityOf(const std::string& path) {
  const HANDLE handle = ::CreateFileW(Win32Path(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    ThrowOsError(::GetLastError(), "reading the identity of", path);
  }
  try {
    const FileIdentity id = IdentityOfHandle(handle, path);
    ::CloseHandle(handle);
    return id;
  } catch (...) {
    ::CloseHandle(handle);
    throw;
  }
}

bool NamesFile(const std::string& path, const FileIdentity& file) {
  try {
    return IdentityOf(path).SameFileAs(file);
  } catch (const Error&) {
    return false;
  }
}

}  // namespace fenwold
