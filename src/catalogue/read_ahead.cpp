/*
 * Reads and parses a catalogue on a thread started at construction, and gives the result away at
 * most once, after joining that thread.
 */
#include "catalogue/read_ahead.h"

#include <exception>
#include <system_error>
#include <utility>

namespace fenwold {

CatalogueReadAhead::CatalogueReadAhead(std::string catalogue_path,
                                       std::function<std::int64_t()> clock)
    : path_(std::move(catalogue_path)), clock_(std::move(clock)) {
  try {
    thread_ = std::thread([this] {
      try {
        Reading reading;
        // Taken before the stamp and the bytes, since a later time could let StillAsRead trust the
        // stamp of a file changed while being read.
        reading.before = clock_();
        File file(path_, File::Mode::Read);
        reading.stamp = file.Stamp();
        ByteBlock bytes = ReadAllBytes(file);
        file.Close();
        reading.data = ParseCatalogue(std::move(bytes), path_, true);
        // Set last, so a throw from any step above leaves no reading.
        reading_ = std::move(reading);
      } catch (const std::exception&) {
        // Dropped: the Load reads the file itself.
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: the Load reads the file itself.
  }
}

CatalogueReadAhead::~CatalogueReadAhead() {
  // Destroying a joinable std::thread would end the program, and the thread uses this object's
  // members.
  if (thread_.joinable()) thread_.join();
}

std::optional<CatalogueReadAhead::Reading> CatalogueReadAhead::Take(
    const std::string& catalogue_path) {
  // No lock guards reading_; this join makes the thread's write visible here.
  if (thread_.joinable()) thread_.join();
  if (catalogue_path != path_) return std::nullopt;
  return std::exchange(reading_, std::nullopt);
}

}  // namespace fenwold
