// What tells one file from every other, whatever path leads to it, and what of that survives a
// disk attached again under another device number: the undo journal names an archive by it and
// checks, before it writes on its own, that a record was made for the file in hand.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace fenwold {

struct FileIdentity {
  // The device the file is on now (st_dev; the volume serial number on Windows). It can change
  // when the same disk is attached again, so it only tells two files apart at one moment.
  std::uint64_t device = 0;
  // The file system itself, kept across attachments where the system keeps it (f_fsid, which the
  // usual Linux file systems derive from their UUID; the volume serial number on Windows); 0 when
  // there is none.
  std::uint64_t file_system = 0;
  // The file's number on its file system (the inode; the 128-bit file id on Windows).
  std::uint64_t index_high = 0;
  std::uint64_t index_low = 0;
  // When the file was made, in nanoseconds since 1970 (statx's birth time); 0 where the file
  // system does not keep it, and on Windows, whose file ids are not reused. A file made anew in
  // the place of another that had the same number has another birth time.
  std::int64_t birth_ns = 0;

  // The same file now: device and number (what names a file at one moment).
  bool SameFileAs(const FileIdentity& other) const {
    return device == other.device && index_high == other.index_high && index_low == other.index_low;
  }
  bool operator==(const FileIdentity&) const = default;
};

// The identity of an open file.
FileIdentity IdentityOf(const File& file);
// The identity of the file a path names (links followed); raises the file layer's error when
// there is none.
FileIdentity IdentityOf(const std::string& path);
// Whether the path names that file now (links followed): its device and number, in one look.
bool NamesFile(const std::string& path, const FileIdentity& file);

}  // namespace fenwold
