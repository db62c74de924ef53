// Watches one file for being opened and for being written or opened for writing, so a test can
// tell that an operation only read it. Where the system has no such watch, Supported() is false
// and nothing is ever seen.
#pragma once

#include <string>

namespace fenwold::test {

class FileWatch {
 public:
  explicit FileWatch(const std::string& path);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  static bool Supported();

  struct Seen {
    bool opened = false;
    bool written = false;  // written to, or closed after being opened for writing
  };
  // What happened to the file since the watch began or since the last call.
  Seen Take();

 private:
  int fd_ = -1;
};

}  // namespace fenwold::test
