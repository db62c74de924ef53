// The fixtures that differ on Windows: a digest that reads the whole file in large blocks (all-zero
// blocks cost one scan); no FIFOs; folder permissions that do not keep files out.
#include "support/fixtures.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/path.h"

namespace fenwold::test {

std::string Digest(const std::string& path) {
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  if (!in) return "missing";
  // FNV-1a over (offset, byte) of every non-zero byte, the same digest as on other systems.
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  std::string buf(1 << 20, '\0');
  std::uint64_t at = 0;
  while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
    const auto got = static_cast<std::size_t>(in.gcount());
    if (std::any_of(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got),
                    [](char c) { return c != 0; })) {
      for (std::size_t i = 0; i < got; ++i) {
        if (buf[i] != 0) {
          mix(at + i);
          mix(static_cast<unsigned char>(buf[i]));
        }
      }
    }
    at += got;
  }
  mix(at);
  return std::to_string(h);
}

void SetModifiedTime(const std::string& path, std::int64_t ns) {
  // FileStamp counts nanoseconds from 1970; a FILETIME, 100-nanosecond steps from 1601.
  constexpr std::int64_t kStepsFrom1601To1970 = 116444736000000000;
  const std::uint64_t steps = static_cast<std::uint64_t>(ns / 100 + kStepsFrom1601To1970);
  FILETIME time{static_cast<DWORD>(steps & 0xFFFFFFFFu), static_cast<DWORD>(steps >> 32)};
  const HANDLE file = ::CreateFileW(PathFromUtf8(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  const bool set = file != INVALID_HANDLE_VALUE && ::SetFileTime(file, nullptr, nullptr, &time);
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  if (!set) throw std::runtime_error("cannot set the time of " + path);
}

bool MakeFifo(const std::string&) { return false; }

bool PermissionsBind() { return false; }

}  // namespace fenwold::test
