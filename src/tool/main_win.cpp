// fenwold-cfg on Windows: the arguments arrive as UTF-16 and are handed on in UTF-8. Output to a
// console is written as UTF-16 with WriteConsoleW, and input typed in one read with ReadConsoleW,
// so names and texts outside ASCII pass whatever the console's code page; output to a pipe or a
// file is the bytes themselves, with no line-break translation, as is input from one (so --raw
// passes every byte unchanged).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings_store.h"
#include "platform/wide_text.h"
#include "text/utf8.h"
#include "tool/cli.h"
#include "tool/process.h"

namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// A standard output or error stream on its handle.
class HandleBuffer : public std::streambuf {
 public:
  explicit HandleBuffer(DWORD which)
      : handle_(::GetStdHandle(which)), console_(IsConsole(handle_)) {
    setp(buffer_, buffer_ + sizeof buffer_);
  }
  ~HandleBuffer() override { sync(); }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain(false)) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Drain(true) ? 0 : -1; }

 private:
  // Writes what the buffer holds. For a console a sequence cut at the buffer's end waits for
  // the rest, unless this is a flush; bytes that are not UTF-8 (an entry's bytes under --raw)
  // show as their Windows-1252 characters.
  bool Drain(bool flush) {
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    std::size_t used = n;
    bool ok = true;
    if (!console_) {
      ok = WriteBytes(pbase(), n);
    } else {
      std::u16string text;
      used = fenwold::AppendFromUtf8OrCp1252(std::string_view(pbase(), n), flush, text);
      ok = WriteConsole(std::wstring(text.begin(), text.end()));
    }
    const std::size_t left = n - used;
    std::memmove(buffer_, pbase() + used, left);
    setp(buffer_, buffer_ + sizeof buffer_);
    pbump(static_cast<int>(left));
    return ok;
  }

  bool WriteBytes(const char* data, std::size_t n) {
    while (n > 0) {
      DWORD put = 0;
      if (!::WriteFile(handle_, data, static_cast<DWORD>(n), &put, nullptr) || put == 0) {
        return false;
      }
      data += put;
      n -= put;
    }
    return true;
  }

  bool WriteConsole(const std::wstring& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      DWORD put = 0;
      const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
      if (!::WriteConsoleW(handle_, text.data() + done, piece, &put, nullptr) || put == 0) {
        return false;
      }
      done += put;
    }
    return true;
  }

  HANDLE handle_;
  bool console_;
  char buffer_[1 << 14];
};

// Standard input from a console, read as UTF-16 with ReadConsoleW and handed on in UTF-8; a line
// that starts with Ctrl+Z ends it, as it does for other console programs.
class ConsoleInputBuffer : public std::streambuf {
 public:
  explicit ConsoleInputBuffer(HANDLE handle) : handle_(handle) {}

 protected:
  int_type underflow() override {
    while (gptr() == egptr()) {
      if (ended_) return traits_type::eof();
      wchar_t wide[4096];
      DWORD got = 0;
      if (!::ReadConsoleW(handle_, wide, 4096, &got, nullptr) || got == 0) {
        ended_ = true;
        continue;
      }
      std::wstring text = pending_ + std::wstring(wide, got);
      pending_.clear();
      if (at_line_start_ && !text.empty() && text.front() == L'\x1A') {
        ended_ = true;
        continue;
      }
      if (const std::size_t stop = text.find(L"\n\x1A"); stop != std::wstring::npos) {
        text.resize(stop + 1);
        ended_ = true;
      }
      if (!ended_ && !text.empty() && fenwold::IsHighSurrogate(text.back())) {
        pending_ = text.back();  // the rest of the pair comes with the next read
        text.pop_back();
      }
      at_line_start_ = !text.empty() ? text.back() == L'\n' : at_line_start_;
      bytes_ = fenwold::Utf8FromWide(text);
      setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
    }
    return traits_type::to_int_type(*gptr());
  }

 private:
  HANDLE handle_;
  std::wstring pending_;
  std::string bytes_;
  bool ended_ = false;
  bool at_line_start_ = true;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  fenwold::PrepareStandardStreams();  // before anything opens a file
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(fenwold::Utf8FromWide(argv[i]));
  // Entry bytes from a pipe or a file must come in unchanged, CR and LF included.
  _setmode(_fileno(stdin), _O_BINARY);
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  ConsoleInputBuffer console_input(input);
  std::istream console_in(&console_input);
  std::istream& in = IsConsole(input) ? console_in : std::cin;

  HandleBuffer out_buffer(STD_OUTPUT_HANDLE);
  HandleBuffer err_buffer(STD_ERROR_HANDLE);
  std::ostream out(&out_buffer);
  std::ostream err(&err_buffer);
  fenwold::UserSettingsStore settings;
  fenwold::SignalDeferral deferral;
  const fenwold::CliEnvironment env{settings, fenwold::ProgramFolder(), &deferral};
  const int status = fenwold::RunCli(args, in, out, err, env);
  err.flush();
  return status;
}
