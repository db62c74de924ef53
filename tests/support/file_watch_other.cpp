// The file watch where the system offers none that tells reading from writing.
#include "support/file_watch.h"

namespace fenwold::test {

FileWatch::FileWatch(const std::string&) {}
FileWatch::~FileWatch() = default;
bool FileWatch::Supported() { return false; }
FileWatch::Seen FileWatch::Take() { return {}; }

}  // namespace fenwold::test
