// The user's state folder on Windows: under %LOCALAPPDATA%, whose access is the user's own. A
// junction or link anywhere on the way from there is refused, so nothing planted can send the
// journal's writes elsewhere.
#include "platform/user_state.h"

#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/error.h"
#include "platform/file_internal.h"
#include "platform/path.h"
#include "platform/wide_text.h"

namespace fenwold {
namespace {

[[noreturn]] void Refuse(const std::string& what) { throw Error(kErrUnsafeState, what); }

// The variable's value in UTF-8; empty when it is not set.
std::string Variable(const wchar_t* name) {
  const DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (n <= 1) return {};
  std::wstring value(n, L'\0');
  value.resize(::GetEnvironmentVariableW(name, value.data(), n));
  return Utf8FromWide(value);
}

DWORD AttributesOf(const std::string& path) {
  return ::GetFileAttributesW(Win32Path(path).c_str());
}

std::string Joined(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
  return folder + "\\" + name;
}

}  // namespace

std::string UserStateFolder() {
  const std::string local = Variable(L"LOCALAPPDATA");
  if (local.empty()) {
    Refuse("There is no folder for the undo journal: %LOCALAPPDATA% is not set");
  }
  return Joined(local, "Fenwold");
}

long CurrentProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

PrivateFolder::PrivateFolder(const std::string& path, bool create) : path_(path) {
  while (path_.size() > 3 && (path_.back() == '\\' || path_.back() == '/')) path_.pop_back();
  // The folder and those above it are checked up to %LOCALAPPDATA% (above which lie the user's
  // profile and the system's folders), or up to the drive for a folder elsewhere.
  const std::string local = Variable(L"LOCALAPPDATA");
  const std::filesystem::path checked = PathFromUtf8(path_);
  std::vector<std::string> chain;
  for (std::filesystem::path at = checked; at.has_relative_path(); at = at.parent_path()) {
    chain.push_back(Utf8FromPath(at));
    if (!local.empty() && SameFile(chain.back(), local)) break;
  }
  if (create) {
    std::error_code ec;
    std::filesystem::create_directories(checked, ec);
    if (ec) ThrowSystemError(ec, "making the folder", path_);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const DWORD attributes = AttributesOf(*it);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (!create) return;  // no such folder: nothing is kept yet
      ThrowOsError(::GetLastError(), "opening", *it);
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      Refuse("The folder '" + *it + "' on the way to the undo journal is a junction or a link");
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      Refuse("'" + *it + "', on the way to the undo journal, is not a folder");
    }
  }
  handle_ = 0;
}

PrivateFolder::~PrivateFolder() = default;

std::string PrivateFolder::PathOf(const std::string& name) const { return Joined(path_, name); }

std::unique_ptr<File> PrivateFolder::Open(const std::string& name, File::Mode mode) const {
  const std::string path = PathOf(name);
  if (!exists()) ThrowSystemError(ENOENT, "opening", path);
  const DWORD attributes = AttributesOf(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    Refuse("The undo journal's file '" + path + "' is a link");
  }
  auto file = std::make_unique<File>(path, mode);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(reinterpret_cast<HANDLE>(file->native_handle()), &info)) {
    ThrowOsError(::GetLastError(), "reading the identity of", path);
  }
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
    Refuse("The undo journal's file '" + path + "' is not a regular file");
  }
  if (info.nNumberOfLinks != 1) {
    Refuse("The undo journal's file '" + path + "' has " + std::to_string(info.nNumberOfLinks) +
           " names (a hard link); it must have only its own");
  }
  return file;
}

bool PrivateFolder::Has(const std::string& name) const {
  return exists() && AttributesOf(PathOf(name)) != INVALID_FILE_ATTRIBUTES;
}

void PrivateFolder::Rename(const std::string& from, const std::string& to) const {
  RenameFile(PathOf(from), PathOf(to));
}

void PrivateFolder::Remove(const std::string& name) const noexcept { RemoveFile(PathOf(name)); }

void PrivateFolder::Sync() const { SyncFolder(path_); }

}  // namespace fenwold
