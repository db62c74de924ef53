// What the file layer's platform files share and no caller sees: the test seam's check, the count
// of open files, the temporaries of ReplacingFile, and the few steps of ReplacingFile that differ
// per platform.
#pragma once

#include <string>

#include "platform/file.h"

namespace fenwold::file_internal {

// Raises the fault hook's failure, as doing `what` to `path`, when the hook says `op` fails.
void CheckFault(FileOp op, const std::string& path, const char* what);

// Kept by File as it opens and closes handles, for OpenFileCount.
void CountOpened();
void CountClosed();

// The folder that holds `path`, "." for a bare name.
std::string FolderOf(const std::string& path);

// Temporary files of an export start with this, so that those a killed export left behind are
// recognised and, once a day old, removed.
inline constexpr const char* kTempPrefix = ".fenwold-tmp-";
void RemoveStaleTemporaries(const std::string& folder);

// Per platform. Raises the error for an existing target that is no regular file or may not be
// written; a missing target passes.
void CheckReplaceable(const std::string& target);
// Per platform. Whether a permission failure on making a temporary in `folder` is the folder's.
bool FolderRefusesWriting(const std::string& folder);
// Per platform. Gives the flushed temporary the target's permissions or attributes and closes it.
void FinishTemporary(File& temp, const std::string& temp_path, const std::string& target);

}  // namespace fenwold::file_internal
