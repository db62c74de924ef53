// The system call seam on Windows, by the program's import table: the first SystemCallSeam points
// the test program's imports of CreateFileW, WriteFile, FlushFileBuffers, MoveFileExW and
// CloseHandle at the functions here, which pass every call on unchanged to the system's own and
// record what was asked and got. The product's code is not changed for it; it calls the system
// through the same import table as ever. A test program that uses no SystemCallSeam does not link
// this file in, and while no seam lives the functions only pass their calls on.
//
// A rename with MOVEFILE_WRITE_THROUGH returns only once the move is on the disk, the folder's
// entry with it, so it is recorded as the rename followed by a flush of the target's folder: what
// a POSIX system needs an fsync of the folder for.
#include "support/system_calls.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>  // std::lock_guard, std::unique_lock
#include <stdexcept>

namespace fenwold::test {
namespace {

using CreateFileFn = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                     HANDLE);
using WriteFileFn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
using HandleFn = BOOL(WINAPI*)(HANDLE);
using MoveFileFn = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);

// The system's own functions, as the import table held them before it was pointed here.
struct Originals {
  CreateFileFn create_file = nullptr;
  WriteFileFn write_file = nullptr;
  HandleFn flush = nullptr;
  HandleFn close = nullptr;
  MoveFileFn move = nullptr;
};

Originals& System() {
  static Originals originals;
  return originals;
}

struct Handle {
  std::string path;
  FileIdentity file;
  bool folder = false;
};

struct WriteFault {
  bool armed = false;
  FileIdentity file;
  int nth = 0, seen = 0;
  std::size_t keep = 0;
};

// The recorder's lock is the system's own slim lock: a std::mutex here would be winpthreads, which
// is linked into the program and calls CloseHandle and the like through the very imports that
// lead here.
class Lock {
 public:
  void lock() { ::AcquireSRWLockExclusive(&lock_); }
  void unlock() { ::ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};

struct Recorder {
  Lock mutex;
  bool active = false;
  std::vector<SystemCall> calls;
  std::map<HANDLE, Handle> handles;  // the handles opened while recording
  WriteFault fault;
  HANDLE failing = INVALID_HANDLE_VALUE;  // a partial write's handle: its next write fails
};

std::atomic<bool> g_recording{false};

Recorder& TheRecorder() {
  static Recorder* recorder = new Recorder;  // never destroyed: calls may come at exit
  return *recorder;
}

std::string Utf8(const wchar_t* wide) {
  if (wide == nullptr) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<std::size_t>(n - 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring Wide(const std::string& utf8) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
  if (n > 1) ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
  return out;
}

bool IdentityOf(HANDLE handle, FileIdentity& file, bool& folder) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return false;
  file = {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

// The identity of what a name leads to now, asked of the system directly, unrecorded.
bool IdentityOf(const std::wstring& path, FileIdentity& file, bool& folder) {
  const HANDLE handle = System().create_file(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = IdentityOf(handle, file, folder);
  System().close(handle);
  return known;
}

Handle HandleOf(Recorder& r, HANDLE handle) {
  const auto it = r.handles.find(handle);
  if (it != r.handles.end()) return it->second;
  Handle known;
  IdentityOf(handle, known.file, known.folder);
  return known;
}

void Add(Recorder& r, SystemCall call) {
  call.sequence = static_cast<int>(r.calls.size());
  r.calls.push_back(std::move(call));
}

HANDLE WINAPI RecordedCreateFile(LPCWSTR path, DWORD access, DWORD share,
                                 LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                 HANDLE model) {
  const HANDLE handle =
      System().create_file(path, access, share, security, disposition, flags, model);
  if (!g_recording.load(std::memory_order_relaxed)) return handle;
  // A handle that may touch neither data nor length (a file's identity, attributes or final
  // name asked for) is what a stat() is on POSIX systems, and is not an open of the file.
  constexpr DWORD kDataAccess = GENERIC_READ | GENERIC_WRITE | GENERIC_ALL | FILE_READ_DATA |
                                FILE_WRITE_DATA | FILE_APPEND_DATA;
  if ((access & kDataAccess) == 0 && disposition == OPEN_EXISTING) return handle;
  const DWORD saved_error = ::GetLastError();
  Recorder& r = TheRecorder();
  try {
    std::lock_guard lock(r.mutex);
    if (r.active) {
      SystemCall call;
      call.kind = SystemCall::Kind::Open;
      call.path = Utf8(path);
      call.succeeded = handle != INVALID_HANDLE_VALUE;
      const bool reads = (access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
      const bool writes =
          (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
      call.access = writes ? (reads ? SystemCall::Access::ReadWrite : SystemCall::Access::Write)
                           : SystemCall::Access::Read;
      call.creates =
          disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
      call.truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
      if (call.succeeded) {
        IdentityOf(handle, call.file, call.folder);
        r.handles[handle] = Handle{call.path, call.file, call.folder};
      } else {
        IdentityOf(std::wstring(path), call.file, call.folder);
      }
      Add(r, std::move(call));
    }
  } catch (...) {
    // Out of memory while recording: the call itself has been made and stands.
  }
  ::SetLastError(saved_error);
  return handle;
}

BOOL WINAPI RecordedWriteFile(HANDLE handle, LPCVOID buffer, DWORD n, LPDWORD put,
                              LPOVERLAPPED at) {
  if (!g_recording.load(std::memory_order_relaxed)) {
    return System().write_file(handle, buffer, n, put, at);
  }
  Recorder& r = TheRecorder();
  std::unique_lock lock(r.mutex);
  if (!r.active) {
    lock.unlock();
    return System().write_file(handle, buffer, n, put, at);
  }
  const Handle known = HandleOf(r, handle);
  SystemCall call;
  call.kind = SystemCall::Kind::Write;
  call.path = known.path;
  call.file = known.file;
  call.folder = known.folder;
  call.bytes = n;
  call.offset = at ? static_cast<std::int64_t>((static_cast<std::uint64_t>(at->OffsetHigh) << 32) |
                                               at->Offset)
                   : 0;

  DWORD allowed = n;
  bool cut_short = false;
  if (r.failing == handle) {
    r.failing = INVALID_HANDLE_VALUE;
    allowed = 0;
    cut_short = true;
  } else if (r.fault.armed && r.fault.file == known.file && ++r.fault.seen == r.fault.nth) {
    r.fault.armed = false;
    allowed = static_cast<DWORD>(std::min<std::size_t>(r.fault.keep, n > 0 ? n - 1 : 0));
    cut_short = true;
  }
  BOOL ok = FALSE;
  DWORD error = ERROR_WRITE_FAULT;
  if (put) *put = 0;
  if (!cut_short || allowed > 0) {
    ok = System().write_file(handle, buffer, allowed, put, at);
    error = ::GetLastError();
    if (cut_short && ok && put && *put > 0) r.failing = handle;  // the call for the rest fails
  }
  call.succeeded = ok != FALSE;
  try {
    Add(r, std::move(call));
  } catch (...) {
  }
  ::SetLastError(ok ? ERROR_SUCCESS : error);
  return ok;
}

BOOL WINAPI RecordedFlush(HANDLE handle) {
  const BOOL ok = System().flush(handle);
  if (!g_recording.load(std::memory_order_relaxed)) return ok;
  const DWORD saved_error = ::GetLastError();
  Recorder& r = TheRecorder();
  try {
    std::lock_guard lock(r.mutex);
    if (r.active) {
      const Handle known = HandleOf(r, handle);
      SystemCall call;
      call.kind = SystemCall::Kind::Flush;
      call.path = known.path;
      call.file = known.file;
      call.folder = known.folder;
      call.succeeded = ok != FALSE;
      Add(r, std::move(call));
    }
  } catch (...) {
  }
  ::SetLastError(saved_error);
  return ok;
}

// A handle value is used again once closed, so what was known of it goes before the close.
BOOL WINAPI RecordedClose(HANDLE handle) {
  if (g_recording.load(std::memory_order_relaxed)) {
    Recorder& r = TheRecorder();
    std::lock_guard lock(r.mutex);
    r.handles.erase(handle);
    if (r.failing == handle) r.failing = INVALID_HANDLE_VALUE;
  }
  return System().close(handle);
}

BOOL WINAPI RecordedMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (!g_recording.load(std::memory_order_relaxed)) return System().move(from, to, flags);
  FileIdentity file;
  bool folder = false;
  const bool known = IdentityOf(std::wstring(from), file, folder);
  const BOOL ok = System().move(from, to, flags);
  const DWORD saved_error = ::GetLastError();
  Recorder& r = TheRecorder();
  try {
    std::lock_guard lock(r.mutex);
    if (r.active) {
      SystemCall call;
      call.kind = SystemCall::Kind::Rename;
      call.path = Utf8(to);
      if (known) {
        call.file = file;
        call.folder = folder;
      }
      call.succeeded = ok != FALSE;
      Add(r, std::move(call));
      if (ok && (flags & MOVEFILE_WRITE_THROUGH)) {
        std::wstring parent(to);
        const std::size_t slash = parent.find_last_of(L"\\/");
        parent = slash == std::wstring::npos ? L"." : parent.substr(0, slash);
        SystemCall flush;
        flush.kind = SystemCall::Kind::Flush;
        flush.path = Utf8(parent.c_str());
        flush.succeeded = IdentityOf(parent, flush.file, flush.folder);
        Add(r, std::move(flush));
      }
    }
  } catch (...) {
  }
  ::SetLastError(saved_error);
  return ok;
}

// The import table slot through which this program calls `function` of `dll`.
void** ImportSlot(const char* dll, const char* function) {
  auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return nullptr;
  for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       entry->Name != 0; ++entry) {
    if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
    if (entry->OriginalFirstThunk == 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* by_name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) == 0) {
        return reinterpret_cast<void**>(&slots->u1.Function);
      }
    }
  }
  return nullptr;
}

template <typename Fn>
void PointImport(const char* function, Fn hook, Fn& original) {
  void** slot = ImportSlot("kernel32.dll", function);
  if (slot == nullptr) throw std::runtime_error(std::string("no import of ") + function);
  original = reinterpret_cast<Fn>(*slot);
  DWORD old = 0;
  ::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
  *slot = reinterpret_cast<void*>(hook);
  ::VirtualProtect(slot, sizeof *slot, old, &old);
}

// Once per program: each import's system function is kept, then the import pointed here for good.
void InstallOnce() {
  static const bool installed = [] {
    Originals& system = System();
    PointImport<CreateFileFn>("CreateFileW", &RecordedCreateFile, system.create_file);
    PointImport<WriteFileFn>("WriteFile", &RecordedWriteFile, system.write_file);
    PointImport<HandleFn>("FlushFileBuffers", &RecordedFlush, system.flush);
    PointImport<HandleFn>("CloseHandle", &RecordedClose, system.close);
    PointImport<MoveFileFn>("MoveFileExW", &RecordedMove, system.move);
    return true;
  }();
  (void)installed;
}

}  // namespace

bool SystemCallSeam::Supported() { return true; }

SystemCallSeam::SystemCallSeam() {
  InstallOnce();
  Recorder& r = TheRecorder();
  std::lock_guard lock(r.mutex);
  if (r.active) throw std::logic_error("only one SystemCallSeam may live at a time");
  r.active = true;
  r.calls.clear();
  r.handles.clear();
  r.fault = WriteFault{};
  r.failing = INVALID_HANDLE_VALUE;
  g_recording = true;
}

SystemCallSeam::~SystemCallSeam() {
  Recorder& r = TheRecorder();
  std::lock_guard lock(r.mutex);
  g_recording = false;
  r.active = false;
  r.fault = WriteFault{};
  r.failing = INVALID_HANDLE_VALUE;
}

std::vector<SystemCall> SystemCallSeam::Calls() const {
  Recorder& r = TheRecorder();
  std::lock_guard lock(r.mutex);
  return r.calls;
}

std::vector<SystemCall> SystemCallSeam::CallsOn(const std::string& path) const {
  FileIdentity file;
  bool folder = false;
  if (!IdentityOf(Wide(path), file, folder)) return {};
  std::vector<SystemCall> found;
  for (const SystemCall& call : Calls()) {
    if (call.file == file) found.push_back(call);
  }
  return found;
}

void SystemCallSeam::FailWritePartway(const std::string& path, int nth, std::size_t keep) {
  FileIdentity file;
  bool folder = false;
  if (!IdentityOf(Wide(path), file, folder)) throw std::invalid_argument("no file " + path);
  Recorder& r = TheRecorder();
  std::lock_guard lock(r.mutex);
  r.fault = WriteFault{true, file, nth, 0, keep};
}

}  // namespace fenwold::test
