#include "support/fixtures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fenwold::test {
namespace {

// The programs also look for "List.txt" in the user's configuration folder: every test program
// gets a private, empty one, so that no test ever finds a real user's catalogue. Likewise the
// undo journals in the per-user state folder: a private one, never the user's; child processes
// inherit both.
struct PrivateConfigFolder {
  PrivateConfigFolder() {
#ifdef _WIN32
    ::_putenv_s("APPDATA", folder.path().c_str());
    ::_putenv_s("LOCALAPPDATA", state.path().c_str());
#else
    ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
#endif
  }
  TempDir folder;
  TempDir state;
};
const PrivateConfigFolder g_private_config_folder;

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "fenwold-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void MakeSparseFile(const std::string& path, std::int64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::ftruncate(fd, size) != 0) throw std::runtime_error("cannot make " + path);
  ::close(fd);
}

void PutBytes(const std::string& path, std::int64_t offset, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  if (fd < 0 ||
      ::pwrite(fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("cannot write " + path);
  }
  ::close(fd);
}

std::string GetBytes(const std::string& path, std::int64_t offset, std::size_t n) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  std::string out(n, '\0');
  const ssize_t got = ::pread(fd, out.data(), n, offset);
  ::close(fd);
  out.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return out;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::int64_t SizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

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

std::string AllNonZeroBytes() {
  std::string bytes;
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

}  // namespace fenwold::test
