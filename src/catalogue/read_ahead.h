// The start-up reading of a catalogue made ahead of the Load that wants it, on a thread of its
// own: the editor starts one before the window system, whose start-up the reading then overlaps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "catalogue/catalogue.h"
#include "platform/file.h"

namespace fenwold {

class CatalogueReadAhead {
 public:
  // What CatalogueLookup::Load reads: the clock just before the stamp was taken, the file's
  // stamp, then its bytes and records (every position checked).
  struct Reading {
    std::int64_t before = 0;
    FileStamp stamp;
    std::shared_ptr<CatalogueData> data;
  };

  // Starts reading the catalogue at `catalogue_path`; the clock is called on the reading's
  // thread. Where no thread is to be had, nothing is read ahead.
  explicit CatalogueReadAhead(std::string catalogue_path,
                              std::function<std::int64_t()> clock = WallClockNs);
  ~CatalogueReadAhead();  // waits for the reading
  CatalogueReadAhead(const CatalogueReadAhead&) = delete;
  CatalogueReadAhead& operator=(const CatalogueReadAhead&) = delete;

  const std::string& path() const { return path_; }
  // Waits for the reading and hands it over, once, when it is of `catalogue_path` and it
  // succeeded. A reading that failed is dropped: the Load that then reads the file meets the
  // failure itself, as the file is by then.
  std::optional<Reading> Take(const std::string& catalogue_path);

 private:
  std::string path_;
  std::function<std::int64_t()> clock_;
  std::optional<Reading> reading_;  // the thread's until it is joined
  std::thread thread_;
};

}  // namespace fenwold
