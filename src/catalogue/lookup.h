// The editor's catalogue lookup: the catalogue read once into memory, looked up on every
// selection as the file is then, with the index of names made on a thread of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "catalogue/data.h"
#include "catalogue/index.h"
#include "platform/error.h"
#include "platform/file.h"

namespace fenwold {

class CatalogueReadAhead;

// The editor's catalogue: read whole once at start-up, where the names for the list come from,
// then looked up on every selection with the results and errors of FindEntryPos on the file as it
// is then. A lookup takes the file's stamp (its identity, size and times) and reads the file again
// only when the stamp differs from the one of the last reading. A file whose times are too close
// to when it was read could change again within the same clock tick without changing its stamp,
// so its content is compared with the bytes read before, until the stamp is old enough to be
// trusted (as git treats "racily clean" index entries).
//
// Every position is checked as the file is read (a bad one is an error of every lookup, as ever).
// A reading's first lookup finds its record by a pass over the records from the end, where the
// last of a name is met first, and then has the name -> record index made on a thread of its own,
// which later lookups use, waiting for it if they come before it is done. So the start-up does
// little more than the list needs. Should the index find no memory, the lookups go on passing
// over the records.
class CatalogueLookup {
 public:
  // The clock gives the wall-clock time in nanoseconds; tests may move it.
  explicit CatalogueLookup(std::function<std::int64_t()> clock = WallClockNs);
  ~CatalogueLookup();
  CatalogueLookup(const CatalogueLookup&) = delete;
  CatalogueLookup& operator=(const CatalogueLookup&) = delete;

  // The start-up reading: the names for the list. Raises the reader's errors (not those of
  // positions, which the list does not look at, unless one comes before an unreadable record).
  CatalogueNames Load(const std::string& catalogue_path);
  // The same, taking the reading made ahead when it is of this path and succeeded, as if this
  // Load had run when that reading did (read_ahead.h).
  CatalogueNames Load(const std::string& catalogue_path, CatalogueReadAhead& ahead);
  // `stamp`, when given, is the file's stamp taken just before by the caller (who looked for the
  // file anyway), so that the lookup need not take it again.
  std::optional<std::int32_t> Find(const std::string& catalogue_path, const std::string& name,
                                   const std::optional<FileStamp>& stamp = std::nullopt);

  // How close to its reading a file's time must be for its stamp to be distrusted: more than
  // the coarsest file-time granularity in use (two seconds on FAT) and the kernel's clock tick.
  static constexpr std::int64_t kRacyWindowNs = 3'000'000'000;

 private:
  // Reads the open file, whose stamp is `stamp`, as the catalogue at `catalogue_path`, dropping
  // what was read before; `before` is the clock just before the stamp was taken.
  void ReadFrom(File& file, const FileStamp& stamp, const std::string& catalogue_path,
                std::int64_t before);
  void Read(const std::string& catalogue_path);
  bool StillAsRead(const std::string& catalogue_path, const std::optional<FileStamp>& stamp);
  // The last record named `wanted` in data_, from the index once it is made.
  std::optional<std::uint32_t> RecordNamed(std::string_view wanted) const;
  // Has the index of data_ made on the builder's thread, or here when no thread is to be had.
  void StartIndex();
  // Waits for the builder, if one runs; drops its index when it could not be made.
  void AwaitIndex();

  std::function<std::int64_t()> clock_;
  std::string path_;
  std::shared_ptr<const CatalogueData> data_;  // none until a reading succeeds
  FileStamp stamp_;                            // of the file as data_ was read
  std::int64_t read_at_ns_ = 0;                // the clock just before the stamp was taken
  std::optional<Error> position_error_;        // of data_'s bad position, once a lookup has met it
  CatalogueIndex index_;                       // of data_
  bool index_failed_ = false;  // no memory for data_'s index: the lookups pass over the records
  std::string scratch_;        // one block of a reading compared with data_
  // Makes index_ of data_. While it runs, it alone touches index_ and index_failed_, and data_ is
  // read only; joining it hands them back.
  std::thread builder_;
};

}  // namespace fenwold
