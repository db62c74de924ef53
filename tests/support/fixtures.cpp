#include "support/fixtures.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/path.h"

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

#ifdef _WIN32
constexpr const char* kStateVariable = "LOCALAPPDATA";
void SetVariable(const char* name, const std::string& value) { ::_putenv_s(name, value.c_str()); }
#else
constexpr const char* kStateVariable = "XDG_STATE_HOME";
void SetVariable(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
#endif

}  // namespace

PrivateStateFolder::PrivateStateFolder() {
  const char* before = std::getenv(kStateVariable);
  before_ = before ? before : "";
  SetVariable(kStateVariable, folder_.path());
}

PrivateStateFolder::~PrivateStateFolder() { SetVariable(kStateVariable, before_); }

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "fenwold-test-%012llx",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
    std::error_code ec;
    if (fs::create_directory(base / name, ec)) {
      // The test's own, as the journal's folders must be (whatever the umask).
      fs::permissions(base / name, fs::perms::owner_all, fs::perm_options::replace, ec);
      path_ = Utf8FromPath(base / name);
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder in " + Utf8FromPath(base));
}

namespace {

// Removes `path` and everything below it, each entry once, from a listing taken before any of
// them goes (the library's remove_all, built for Windows and run under Wine, can ask again and
// again for an entry that is already gone). Folders are made writable first, so that a test's
// read-only folder goes too; a read-only file is made writable when it would not go.
void RemoveTree(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || status.type() == fs::file_type::not_found) return;
  if (status.type() == fs::file_type::directory) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    std::vector<fs::path> children;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      children.push_back(it->path());
    }
    for (const fs::path& child : children) RemoveTree(child);
  }
  if (!fs::remove(path, ec) && ec && status.type() != fs::file_type::symlink) {
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
  }
}

}  // namespace

TempDir::~TempDir() {
  const fs::path path = PathFromUtf8(path_);
  // Windows removes no file that a child process that has just ended still holds for a moment:
  // once more a little later.
  for (int attempt = 0; attempt < 20; ++attempt) {
    RemoveTree(path);
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string TempDir::File(std::string_view name) const { return JoinPath(path_, name); }

void MakeSparseFile(const std::string& path, std::int64_t size) {
  {
    std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot make " + path);
  }
  std::error_code ec;
  fs::resize_file(PathFromUtf8(path), static_cast<std::uintmax_t>(size), ec);
  if (ec) throw std::runtime_error("cannot make " + path);
}

void PutBytes(const std::string& path, std::int64_t offset, std::string_view bytes) {
  std::fstream file(PathFromUtf8(path), std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.flush();
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string GetBytes(const std::string& path, std::int64_t offset, std::size_t n) {
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string out(n, '\0');
  in.seekg(offset);
  in.read(out.data(), static_cast<std::streamsize>(n));
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, std::string_view bytes) {
  std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::int64_t SizeOf(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(PathFromUtf8(path), ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(PathFromUtf8(path), ec));
}

bool MakeSymlink(const std::string& target, const std::string& link) {
  std::error_code ec;
  fs::create_symlink(PathFromUtf8(target), PathFromUtf8(link), ec);
  return !ec;
}

std::string AllNonZeroBytes() {
  std::string bytes;
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

}  // namespace fenwold::test
