// The fixtures that differ on Windows: a digest that reads the whole file in large blocks (all-zero
// blocks cost one scan); no FIFOs; folder permissions that do not keep files out.
#include "support/fixtures.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "ground/path.h"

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

bool MakeFifo(const std::string&) { return false; }

bool PermissionsBind() { return false; }

}  // namespace fenwold::test
