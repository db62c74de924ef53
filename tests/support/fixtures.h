// Test fixtures: a private temporary folder, sparse archives and byte-level file helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fenwold::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // A name inside the folder, joined with the platform's separator.
  std::string File(std::string_view name) const;

 private:
  std::string path_;
};

// Creates (or truncates) a sparse file of `size` zero bytes.
void MakeSparseFile(const std::string& path, std::int64_t size);
// Writes bytes at a 0-based offset of an existing file without changing its length otherwise.
void PutBytes(const std::string& path, std::int64_t offset, std::string_view bytes);
std::string GetBytes(const std::string& path, std::int64_t offset, std::size_t n);
std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, std::string_view bytes);
std::int64_t SizeOf(const std::string& path);
bool Exists(const std::string& path);

// Makes a symbolic link at `link` holding `target`; false where tests may not make one (Windows,
// where it takes a privilege), and the test is then skipped with kNoSymlinks as the reason.
bool MakeSymlink(const std::string& target, const std::string& link);
inline constexpr const char* kNoSymlinks =
    "symbolic links cannot be made here (on Windows they need a privilege)";

// Sets a file's modification time to `ns`, counted as FileStamp::modified_ns counts it; its
// change time is the system's to set.
void SetModifiedTime(const std::string& path, std::int64_t ns);

// Makes a FIFO; false where the system has none (Windows).
bool MakeFifo(const std::string& path);

// Whether a folder's permissions keep this test run from making files in it: not for root, not
// on Windows (where a folder's read-only attribute means nothing of the kind).
bool PermissionsBind();

// A digest of a whole (possibly sparse, large) file, for "byte-identical" checks: compares the
// data regions only, so a 600 MB sparse file is hashed in moments.
std::string Digest(const std::string& path);

// Every byte value 1..255 once, in order.
std::string AllNonZeroBytes();

// Points the per-user state folder (the undo journals) at a fresh folder of its own while it
// lives, so that a test meets no journal another test left: where a file's id is its number
// alone (Windows under Wine), an archive can get the number of an earlier test's deleted one.
class PrivateStateFolder {
 public:
  PrivateStateFolder();
  ~PrivateStateFolder();
  PrivateStateFolder(const PrivateStateFolder&) = delete;
  PrivateStateFolder& operator=(const PrivateStateFolder&) = delete;

 private:
  TempDir folder_;
  std::string before_;
};

}  // namespace fenwold::test
