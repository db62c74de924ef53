// Byte-level file access for the archive, the patch and the catalogue: RAII handles with
// positioned reads and writes, an explicit flush to stable storage, and a seam that lets tests
// make any open, read, write or flush fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fenwold {

enum class FileOp { Open, Read, Write, Flush };

// Called before every file operation; returning true makes that operation fail with EIO as if
// the device had failed. Tests install one; nothing else does.
using FaultHook = std::function<bool(FileOp op, const std::string& path)>;
void SetFaultHook(FaultHook hook);
// The system error number that the hook's failures carry: EIO unless a test sets another (ENOSPC
// for a full disk, say).
void SetFaultErrno(int errnum);
int FaultErrno();

// Number of files open through File right now, for tests that check every path closes its files.
int OpenFileCount();

// The existence test of the archive check: a regular file (symbolic links followed) whose name is
// not hidden. Folders and anything else count as not found. Opens nothing.
bool IsOrdinaryFile(const std::string& path);

// The length of a file by name, raising the file layer's error when it cannot be read.
std::int64_t FileLength(const std::string& path);

// True when both paths name the same file (also through links); false when either is missing.
bool SameFile(const std::string& a, const std::string& b);

// True when anything at all has this name, a dangling symbolic link too.
bool PathExists(const std::string& path);

// The bytes a file's data takes on disk, less than its length for a sparse file; -1 when it
// cannot be told.
std::int64_t AllocatedBytes(const std::string& path);

// Renames `from` to `to`, replacing a file of that name; errors name `to`.
void RenameFile(const std::string& from, const std::string& to);

// Removes a file if it can; a file that cannot be removed stays.
void RemoveFile(const std::string& path) noexcept;

// The path with symbolic links followed, dangling ones included, so that the file a link names is
// the one replaced (or created).
std::string ResolveLinks(const std::string& path);

// Flushes a folder's entries (new, renamed or removed names) to stable storage, or raises.
void SyncFolder(const std::string& folder);

// What tells, without reading it, whether a file may have changed: its identity (device and
// file number), its size, and its modification and change times in nanoseconds. Any write, a
// truncation, a rename over it, a change of its permissions moves at least one of them.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t file_number = 0;  // the inode, or the file index on Windows
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
  // The later of the two times.
  std::int64_t LatestNs() const { return modified_ns > changed_ns ? modified_ns : changed_ns; }
};

// The stamp of the file a path names (links followed); none when it cannot be taken, in which
// case opening the file is what reports why.
std::optional<FileStamp> StampOf(const std::string& path);

// The existence test of IsOrdinaryFile and, when it passes, the stamp of what it found, in one
// look at the file.
std::optional<FileStamp> OrdinaryFileStamp(const std::string& path);

// The wall-clock time in nanoseconds on the clock that file times are taken from.
std::int64_t WallClockNs();

struct OrdinaryOpening;

class File {
 public:
  enum class Mode {
    Read,          // existing file, read only
    ReadWrite,     // existing file, read and write, never truncated or created
    CreateNew,     // a new file that must not exist yet, write only
    OpenOrCreate,  // read and write, created (readable by its owner only) when missing
  };

  File(const std::string& path, Mode mode);
  ~File();
  // The existence test of IsOrdinaryFile and the opening for reading of the file that passes it,
  // in one look at the file where the system allows (see OrdinaryOpening).
  static OrdinaryOpening OpenIfOrdinary(const std::string& path);
  // Opens a regular file (symbolic links followed) for reading, and nothing else: a FIFO, a
  // device, a socket or a folder is refused at once (kErrNotRegularFile, "'PATH' is not a regular
  // file but a FIFO"), never waiting for a FIFO's writer nor reading a device. Hidden names pass.
  static std::unique_ptr<File> OpenRegular(const std::string& path);
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  const std::string& path() const { return path_; }
  std::int64_t Size() const;
  FileStamp Stamp() const;

  // Reads up to n bytes at a 0-based offset; returns how many were read (fewer only at the end).
  std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t n);
  // Reads exactly n bytes or raises "Input past end of file".
  void ReadExactAt(std::int64_t offset, void* buffer, std::size_t n);
  // Writes all n bytes at a 0-based offset or raises.
  void WriteAt(std::int64_t offset, const void* buffer, std::size_t n);
  // Makes the file `length` bytes long; bytes added read as zeros and, where the file system can,
  // take no space on disk (a sparse file).
  void SetLength(std::int64_t length);
  // Flushes written data to stable storage.
  void Sync();
  // The same for the data alone, not the file's times: enough where the length did not change.
  void SyncData();
  // Closes now and reports a failure to close; the destructor closes silently.
  void Close();

  // Cuts the file to `size` bytes. Never used on the archive, whose length never changes.
  void Truncate(std::int64_t size);

  enum class Lock {
    Shared,     // readers: any number at once, none while a writer holds the lock
    Exclusive,  // one writer, and no reader meanwhile
  };
  // Takes the lock on the whole file for this handle, without waiting: false when another handle
  // (of this or another process) holds one that conflicts. Closing the handle releases it. Only
  // programs that ask for the lock are kept out; it does not stop other readers or writers.
  bool TryLock(Lock kind);
  // What kind of lock another handle holds that keeps an exclusive one out: none when that cannot
  // be told (or none is held now).
  std::optional<Lock> LockHeldByOthers() const;

  // The system's handle (a descriptor on POSIX systems, a HANDLE on Windows), for the platform
  // layer's own files; it stays this File's.
  std::intptr_t native_handle() const { return fd_; }
  // Takes over a handle that the platform layer opened, counting it as an open file.
  static std::unique_ptr<File> Adopt(std::string path, std::intptr_t handle);

 private:
  friend class FileContents;
  File(std::string path, std::intptr_t handle);  // takes over a handle opened here

  std::string path_;
  std::intptr_t fd_ = -1;  // a descriptor on POSIX systems, a HANDLE on Windows
};

// What File::OpenIfOrdinary found. A file that passed the test but could not be opened keeps what
// the opening raised (the fault hook's failure included) for the step that reads it, so that the
// failure comes where an opening of its own would have met it, and the hook is asked once.
struct OrdinaryOpening {
  bool ordinary = false;       // the verdict of IsOrdinaryFile
  std::unique_ptr<File> file;  // when ordinary and opened
  std::exception_ptr failure;  // when ordinary and not opened

  // The file opened, or what its opening raised.
  std::unique_ptr<File> Take();
};

// Memory for large reads and the tables made from them, not cleared. On POSIX systems a large
// block is a mapping of its own, given back to the system as soon as it is freed. Raises
// std::bad_alloc when there is none; freed with FreeLarge.
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* block) noexcept;

struct LargeDeleter {
  void operator()(void* block) const noexcept { FreeLarge(block); }
};

template <class T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T))); }
  void deallocate(T* block, std::size_t) noexcept { FreeLarge(block); }
  template <class U>
  bool operator==(const LargeAllocator<U>&) const {
    return true;
  }
};

// Bytes read from a file into memory that is not cleared first: what the file holds is the only
// thing ever written into it.
class ByteBlock {
 public:
  ByteBlock() = default;
  static ByteBlock CopyOf(std::string_view bytes);
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  friend ByteBlock ReadAllBytes(File& file);
  std::unique_ptr<char, LargeDeleter> data_;
  std::size_t size_ = 0;
};

// The whole of an open file from its start, read in one call of the length it has now (then on
// in blocks if it grew meanwhile).
ByteBlock ReadAllBytes(File& file);

// The whole file as bytes; raises the file layer's errors.
std::string ReadWholeFile(const std::string& path);

// The whole of an open file from its start, held for as long as this lives and still there after
// the file is closed: mapped read-only where the system maps the file (a regular file that is not
// empty), so that no byte is copied, else read as ReadAllBytes reads it. A mapped file that
// another program cuts short meanwhile may fault where it was cut on POSIX systems, so this is
// for a reading that ends at once, not for bytes kept.
class FileContents {
 public:
  explicit FileContents(File& file);
  ~FileContents();
  FileContents(const FileContents&) = delete;
  FileContents& operator=(const FileContents&) = delete;

  std::string_view view() const { return view_; }
  bool mapped() const { return mapping_ != nullptr; }

 private:
  // Per platform: the whole of `file` mapped for reading, its length in `size`; null where it
  // cannot be (not a file on disk, an empty one, a file system that does not map).
  static void* Map(File& file, std::size_t& size);
  static void Unmap(void* mapping, std::size_t size);

  ByteBlock read_;  // when not mapped
  void* mapping_ = nullptr;
  std::string_view view_;
};

// A new file that takes the place of `target` only when it is complete: it is written as a
// temporary file in the target's folder, flushed, and renamed over the target by Commit(), which
// then flushes the folder. Until then the target stays as it was; a ReplacingFile destroyed
// without Commit() removes its temporary file. A replaced file keeps its permissions. Errors name
// the target, not the temporary file.
class ReplacingFile {
 public:
  // Raises the file layer's error, naming the target, when an existing target may not be written
  // or the temporary file cannot be made.
  explicit ReplacingFile(const std::string& target_path);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  const std::string& target() const { return target_; }
  void WriteAt(std::int64_t offset, const void* buffer, std::size_t n);
  // Flushes and closes the temporary file, renames it over the target and flushes the folder.
  void Commit();

 private:
  [[noreturn]] void Rethrow(const std::exception& e) const;

  std::string target_;
  std::string temp_path_;
  std::unique_ptr<File> temp_;
  bool committed_ = false;
};

}  // namespace fenwold
