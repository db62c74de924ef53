// A seam at the operating system's boundary of the file layer: while a SystemCallSeam lives, every
// file opened, written, flushed and renamed through the system is recorded as the system saw it,
// and a write can be made to fail after part of its bytes went out. It records what was really
// asked of the system, not what the file layer's own functions were asked, so a flush or an open
// mode that goes missing on the way down shows.
//
// The interface is the same on every platform; each platform provides it in a file of its own
// (system_calls_posix.cpp, system_calls_win.cpp). A platform without one would give Supported()
// as false, and the tests that need the seam skip there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fenwold::test {

// Which file a call concerns, independent of the name it was reached by and kept over a rename.
struct FileIdentity {
  std::uint64_t device = 0, index = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct SystemCall {
  enum class Kind { Open, Write, Flush, Rename };
  enum class Access { Read, Write, ReadWrite };

  Kind kind = Kind::Open;
  int sequence = 0;   // order among all recorded calls
  std::string path;   // Open: the name given; Rename: the new name; others: the name opened by
  FileIdentity file;  // the file opened, written, flushed or renamed
  bool succeeded = false;
  bool folder = false;  // the file is a folder
  // Open only: the access asked for and whether the open may create or empty the file.
  Access access = Access::Read;
  bool creates = false, truncates = false;
  // Write only: the bytes asked to be written and the 0-based offset.
  std::size_t bytes = 0;
  std::int64_t offset = 0;
};

class SystemCallSeam {
 public:
  // Whether this platform has the seam; a test that needs it skips when it has not.
  static bool Supported();

  // Starts recording; only one seam may live at a time.
  SystemCallSeam();
  ~SystemCallSeam();
  SystemCallSeam(const SystemCallSeam&) = delete;
  SystemCallSeam& operator=(const SystemCallSeam&) = delete;

  // Every call recorded so far, in order.
  std::vector<SystemCall> Calls() const;
  // The calls that concern the file or folder `path` names now (so also those made through
  // another name, or before the file was renamed to it).
  std::vector<SystemCall> CallsOn(const std::string& path) const;

  // Makes the `nth` write (1-based) to the file `path` names now put out only its first `keep`
  // bytes (fewer than it was asked for) and the call for the rest fail with an I/O error, as a
  // device that fails in the middle of a write does. Fires once.
  void FailWritePartway(const std::string& path, int nth, std::size_t keep);
};

}  // namespace fenwold::test
