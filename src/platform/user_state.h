// The per-user state that is neither settings nor documents (the undo journal), and the folder
// that holds it: a folder of this user's own, reached without following a link that anyone else
// could have planted, whose files are opened refusing links and checked to be the user's own
// regular files with one name each. Anything else is refused, and nothing is written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file.h"

namespace fenwold {

// $XDG_STATE_HOME/Fenwold, else ~/.local/state/Fenwold with the home folder taken from $HOME or,
// when that is not set, from the password database; %LOCALAPPDATA%\Fenwold on Windows. Raises
// kErrUnsafeState when there is no such folder to be had (never a shared folder such as /tmp).
std::string UserStateFolder();

// This process's id, for messages that name who holds a lock.
long CurrentProcessId();

class PrivateFolder {
 public:
  // Opens the folder `path`, making it and the folders above it that are missing (for their owner
  // only) when `create` is true. Every folder on the way must belong to the user or the system
  // and be writable by no one else (a shared folder with the sticky bit, such as /tmp, only when
  // what lies in it is the user's own); a symbolic link on the way is followed only where no one
  // else could have put it. The folder itself must be the user's own, not a link, and writable by
  // no one else. Raises kErrUnsafeState naming what is wrong; without `create`, a missing folder
  // is no error (exists() tells).
  PrivateFolder(const std::string& path, bool create);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  bool exists() const { return handle_ != -1; }
  const std::string& path() const { return path_; }
  std::string PathOf(const std::string& name) const;

  // Opens a file of the folder as File does (Mode::OpenOrCreate makes it readable by its owner
  // only), refusing (kErrUnsafeState) a symbolic link, anything but a regular file, a file with
  // more than one name and one that is not the user's own. A missing file raises the file
  // layer's "not found" error.
  std::unique_ptr<File> Open(const std::string& name, File::Mode mode) const;
  // Whether anything has this name in the folder, a link included.
  bool Has(const std::string& name) const;
  // Renames within the folder, replacing a file of the new name.
  void Rename(const std::string& from, const std::string& to) const;
  void Remove(const std::string& name) const noexcept;
  // Flushes the folder's names (a new, renamed or removed file) to stable storage.
  void Sync() const;

 private:
  std::string path_;
  std::intptr_t handle_ = -1;  // the folder, opened (POSIX); 0 for an existing one (Windows)
};

}  // namespace fenwold
