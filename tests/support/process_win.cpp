#include "support/process.h"

#include <windows.h>

#include <cstdio>
#include <random>

namespace fenwold::test {
namespace {

std::wstring Wide(const std::string& utf8) {
  // MultiByteToWideChar fails for a length of zero, so empty text is answered here. With an
  // explicit length, n counts no terminator.
  if (utf8.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

// One argument quoted so that the C run-time's parser gives it back unchanged.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  // An empty argument must still be quoted, or it would vanish from the line. Backslashes alone
  // need no quoting, as they are special only before a quote.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, n backslashes become 2n+1: x\"y holds one, so three go out and then the
    // quote, which the parser reads as one backslash and a literal quote. Before other characters
    // they keep their number.
    if (c == L'"')
      line.append(backslashes * 2 + 1, L'\\');
    else
      line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

HANDLE Open(const std::string& path, bool write) {
  // TRUE makes the handle inheritable; without it the child could not use the handle as a standard
  // stream.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(Wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Errors with which Wine's own start of a process fails now and then on a loaded machine
// (ERROR_INTERNAL_ERROR among them), for no fault of the program or of the call: the start is
// tried once more. A program that is missing, or not a program, fails with another error.
bool StartMayBeRetried(DWORD error) {
  switch (error) {
    case ERROR_INTERNAL_ERROR:       // 1359
    case ERROR_NOT_ENOUGH_MEMORY:    // 8
    case ERROR_OUTOFMEMORY:          // 14
    case ERROR_NO_SYSTEM_RESOURCES:  // 1450
    case ERROR_COMMITMENT_LIMIT:     // 1455
    case ERROR_TIMEOUT:              // 1460
      return true;
    default:
      return false;
  }
}

enum class Start { Started, Failed, FailedMayRetry };

// Starts the child without waiting for it.
Start TryStartChild(const ChildProcess& child, PROCESS_INFORMATION& process, bool last_try) {
  std::wstring line;
  AppendQuoted(line, Wide(child.program));
  for (const std::string& arg : child.args) {
    line += L' ';
    AppendQuoted(line, Wide(arg));
  }

  // This process's variables, with the child's own set or replaced (names compared without
  // regard to case, as Windows does).
  std::wstring block;
  if (wchar_t* env = ::GetEnvironmentStringsW()) {
    for (const wchar_t* e = env; *e; e += wcslen(e) + 1) {
      const std::wstring entry = e;
      bool replaced = false;
      for (const auto& [name, value] : child.environment) {
        const std::wstring prefix = Wide(name) + L"=";
        replaced = replaced || (entry.size() >= prefix.size() &&
                                _wcsnicmp(entry.c_str(), prefix.c_str(), prefix.size()) == 0);
      }
      if (!replaced) block += entry + L'\0';
    }
    ::FreeEnvironmentStringsW(env);
  }
  for (const auto& [name, value] : child.environment) {
    block += Wide(name) + L"=" + Wide(value) + L'\0';
  }
  block += L'\0';

  const HANDLE in = Open(child.stdin_path, false);
  const HANDLE out = child.close_stdout ? nullptr : Open(child.stdout_path, true);
  const HANDLE err = Open(child.stderr_path, true);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  process = PROCESS_INFORMATION{};
  const std::wstring cwd = Wide(child.cwd);
  const BOOL started =
      in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
      ::CreateProcessW(Wide(child.program).c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(),
                       cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
  const DWORD error = ::GetLastError();
  for (HANDLE h : {in, out, err}) {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) ::CloseHandle(h);
  }
  if (started) {
    ::CloseHandle(process.hThread);
    return Start::Started;
  }
  const bool in_create =
      in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE;
  const bool retry = in_create && !last_try && StartMayBeRetried(error);
  // Said where the test's own output goes, so that a failed start is not taken for the tool's.
  std::fprintf(stderr, "cannot start %s (%s, Windows error %lu)%s\n", child.program.c_str(),
               in == INVALID_HANDLE_VALUE    ? "opening its input"
               : out == INVALID_HANDLE_VALUE ? "opening its output"
               : err == INVALID_HANDLE_VALUE ? "opening its error output"
                                             : "CreateProcess",
               static_cast<unsigned long>(error),
               retry ? "; the system's own failure to start a process: trying once more" : "");
  return retry ? Start::FailedMayRetry : Start::Failed;
}

// Starts the child without waiting for it; false when it cannot be started. A start that the
// system itself failed is tried a second time, and the log says so.
bool StartChild(const ChildProcess& child, PROCESS_INFORMATION& process) {
  const Start first = TryStartChild(child, process, false);
  if (first != Start::FailedMayRetry) return first == Start::Started;
  ::Sleep(100);
  const bool started = TryStartChild(child, process, true) == Start::Started;
  if (started) std::fprintf(stderr, "%s started at the second try\n", child.program.c_str());
  return started;
}

}  // namespace

int RunChild(const ChildProcess& child) {
  // A child whose system libraries the system could not set up (STATUS_DLL_INIT_FAILED) ended
  // before any of its own code ran: that, too, is the system's failure to start it, and it is
  // started once more.
  constexpr DWORD kDllInitFailed = 0xC0000142;
  DWORD status = 0;
  BOOL got = FALSE;
  for (int attempt = 0; attempt < 2; ++attempt) {
    PROCESS_INFORMATION process{};
    if (!StartChild(child, process)) return -1;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    got = ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hProcess);
    if (!got || status != kDllInitFailed || attempt > 0) break;
    std::fprintf(stderr,
                 "%s could not be set up by the system (exit code 0x%lx): trying once more\n",
                 child.program.c_str(), static_cast<unsigned long>(status));
  }
  if (!got || status > 255) {
    std::fprintf(stderr, "%s ended abnormally (exit code 0x%lx)\n", child.program.c_str(),
                 static_cast<unsigned long>(got ? status : 0xFFFFFFFFul));
    return -1;
  }
  return static_cast<int>(status);
}

RunningChild::RunningChild(const ChildProcess& child) {
  PROCESS_INFORMATION process{};
  // On failure handle_ stays 0 and id_ stays -1, so started() is false and KillHard does nothing.
  if (!StartChild(child, process)) return;
  handle_ = reinterpret_cast<std::intptr_t>(process.hProcess);
  id_ = static_cast<long>(process.dwProcessId);
}

RunningChild::~RunningChild() { KillHard(); }

void RunningChild::KillHard() {
  // Also makes a second call harmless, such as the destructor's after an explicit KillHard, when
  // the handle is already closed.
  if (id_ <= 0) return;
  const HANDLE process = reinterpret_cast<HANDLE>(handle_);
  ::TerminateProcess(process, 137);
  ::WaitForSingleObject(process, INFINITE);
  ::CloseHandle(process);
  handle_ = 0;
  id_ = -1;
}

PrivateSettings::PrivateSettings(const std::string& folder) : folder_(folder) {
  std::random_device seed;
  // Two random numbers keep tests that run at the same time from sharing a key.
  root_ = "Software\\Fenwold tests\\settings-" + std::to_string(seed()) + std::to_string(seed());
}

// Results are ignored, so a key that was never made is no error.
PrivateSettings::~PrivateSettings() {
  ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide(root_).c_str());
  ::RegDeleteKeyW(HKEY_CURRENT_USER, Wide(root_).c_str());
}

std::vector<std::pair<std::string, std::string>> PrivateSettings::Environment() const {
  return {
      {"FENWOLD_SETTINGS_KEY", root_}, {"APPDATA", folder_}, {"LOCALAPPDATA", folder_ + "\\state"}};
}

std::string ProgramFileName(const std::string& name) { return name + ".exe"; }

}  // namespace fenwold::test
