// The file handling around a patch transfer: every check before the first byte is written, a
// flush before success is reported, and no half-written file left behind on failure.
#pragma once

#include <memory>
#include <string>

#include "editor/file.h"

namespace fenwold {

inline constexpr const char* kWrongFileSizeText = "Wrong file size";

// Export to a temporary file beside the target that replaces the target only once complete.
class PatchExport {
 public:
  // Opens the archive for reading and checks that it holds every region and that the target is
  // not the archive itself (also through a link).
  PatchExport(const std::string& gob_path, const std::string& target_path);
  ~PatchExport();  // removes a temporary file that was not committed

  // Creates the temporary file, copies the regions into it and flushes it.
  void Transfer();
  // Closes the files and renames the temporary file over the target.
  void Commit();

 private:
  std::unique_ptr<File> archive_;
  std::string target_;  // with links resolved, so the file the link names is replaced
  std::string temp_path_;
  std::unique_ptr<File> temp_;
  bool committed_ = false;
};

// Import: the whole patch is read and the archive's current region bytes are kept before the
// first write, so a failed write puts them back.
class PatchImport {
 public:
  // Opens the archive for reading and writing and checks its length, then reads the whole patch
  // and checks that it is exactly the patch size.
  PatchImport(const std::string& patch_path, const std::string& gob_path);

  // Writes the patch into the archive and flushes it; restores the old bytes on failure.
  void Transfer();
  // Closes the archive, reporting a failure to close.
  void Close();

 private:
  std::unique_ptr<File> archive_;
  std::string patch_;
};

}  // namespace fenwold
