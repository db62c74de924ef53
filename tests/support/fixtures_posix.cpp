// The fixtures that differ on POSIX systems: a digest that reads only the data regions of a sparse
// file (SEEK_DATA/SEEK_HOLE), FIFOs, and whether the tests run as root.
#include "support/fixtures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace fenwold::test {

std::string Digest(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return "missing";
  struct stat st {};
  ::fstat(fd, &st);
  // FNV-1a over (offset, byte) of every non-zero byte, walking only the data regions.
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  std::string buf(1 << 16, '\0');
  off_t pos = 0;
  while (pos < st.st_size) {
    off_t data = ::lseek(fd, pos, SEEK_DATA);
    if (data < 0) break;
    off_t hole = ::lseek(fd, data, SEEK_HOLE);
    for (off_t at = data; at < hole;) {
      const ssize_t got = ::pread(fd, buf.data(), std::min<off_t>(buf.size(), hole - at), at);
      if (got <= 0) break;
      for (ssize_t i = 0; i < got; ++i) {
        if (buf[i] != 0) {
          mix(static_cast<std::uint64_t>(at + i));
          mix(static_cast<unsigned char>(buf[i]));
        }
      }
      at += got;
    }
    pos = hole;
  }
  ::close(fd);
  mix(static_cast<std::uint64_t>(st.st_size));
  return std::to_string(h);
}

void SetModifiedTime(const std::string& path, std::int64_t ns) {
  const struct timespec times[2] = {
      {0, UTIME_OMIT}, {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    throw std::runtime_error("cannot set the time of " + path);
  }
}

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

bool PermissionsBind() { return ::geteuid() != 0; }

}  // namespace fenwold::test
