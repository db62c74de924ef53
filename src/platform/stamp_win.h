// For the Windows file layer: the stamp of an open file handle, so that File::Stamp() in
// file_win.cpp is `return StampOfHandle(handle);`.
#pragma once

#include "platform/file.h"

namespace fenwold {

FileStamp StampOfHandle(void* handle);

}  // namespace fenwold
