#include "catalogue/lookup.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/read_ahead.h"
#include "catalogue/reader.h"
#include "platform/error.h"
#include "platform/file.h"

namespace fenwold {

namespace {

// True when the open file holds exactly `expected`, found by reading it to its end in blocks that
// stay in the processor's cache, each compared at once. The read of the last block asks for one
// byte more, which must find the file's end.
bool HoldsBytes(File& file, std::string_view expected, std::string& scratch) {
  if (file.Size() != static_cast<std::int64_t>(expected.size())) return false;
  constexpr std::size_t kBlock = 1 << 18;
  if (scratch.size() < kBlock + 1) scratch.resize(kBlock + 1);
  std::size_t offset = 0;
  for (;;) {
    const std::size_t left = expected.size() - offset;
    const std::size_t want = left > kBlock ? kBlock : left + 1;
    const std::size_t got = file.ReadAt(static_cast<std::int64_t>(offset), scratch.data(), want);
    if (got > left || std::memcmp(scratch.data(), expected.data() + offset, got) != 0) {
      return false;
    }
    offset += got;
    if (got < want) return offset == expected.size();
  }
}

// The last of records [from, to) whose name is the bytes `name`, found by a pass from the end,
// where the last of a name is met first. A name's length is compared before its bytes. Gives up,
// with none, once `stop` is set.
std::optional<std::uint32_t> LastNamedIn(const CatalogueData& data, std::string_view name,
                                         std::size_t from, std::size_t to,
                                         const std::atomic<bool>* stop = nullptr) {
  const CatalogueData::Record* const records = data.records.data();
  const char* const bytes = data.bytes.data();
  constexpr std::size_t kStopEvery = 1 << 14;  // records between two looks at `stop`
  for (std::size_t i = to; i-- > from;) {
    if (records[i].name_size == name.size() &&
        std::memcmp(bytes + records[i].name_offset, name.data(), name.size()) == 0) {
      return static_cast<std::uint32_t>(i);
    }
    if (stop && i % kStopEvery == 0 && stop->load(std::memory_order_relaxed)) break;
  }
  return std::nullopt;
}

// The last record whose name is the bytes `name`, without an index. The last eighth of the
// records is passed over first, here; a large catalogue's other records, should they be needed,
// are cut into parts passed over at once, each on a thread of its own but the last, which runs
// here: one processor alone reads the records more slowly than the memory gives them. The part
// nearest the end that holds the name gives the record, and the parts before it give up.
std::optional<std::uint32_t> LastRecordNamed(const CatalogueData& data, std::string_view name) {
  const std::size_t records = data.records.size();
  constexpr std::size_t kLeastPart = std::size_t{1} << 17;  // a thread's start is worth that many
  constexpr std::size_t kMostParts = 4;
  const std::size_t rest = records - records / 8;
  if (rest < 2 * kLeastPart) return LastNamedIn(data, name, 0, records);
  if (const std::optional<std::uint32_t> found = LastNamedIn(data, name, rest, records)) {
    return found;
  }
  static const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t parts = std::min({rest / kLeastPart, kMostParts, processors});
  if (parts == 1) return LastNamedIn(data, name, 0, rest);
  std::vector<std::optional<std::uint32_t>> found(parts);
  // stops[p]: a part after part p has found the name.
  std::vector<std::atomic<bool>> stops(parts);
  const auto pass = [&](std::size_t part) {
    found[part] =
        LastNamedIn(data, name, rest * part / parts, rest * (part + 1) / parts, &stops[part]);
    if (found[part]) {
      for (std::size_t before = 0; before < part; ++before) stops[before] = true;
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(parts - 1);
  for (std::size_t part = 0; part + 1 < parts; ++part) {
    try {
      threads.emplace_back(pass, part);
    } catch (const std::system_error&) {
      pass(part);  // no thread to be had
    }
  }
  pass(parts - 1);
  for (std::thread& thread : threads) thread.join();
  for (std::size_t part = parts; part-- > 0;) {
    if (found[part]) return found[part];
  }
  return std::nullopt;
}

}  // namespace

CatalogueLookup::CatalogueLookup(std::function<std::int64_t()> clock) : clock_(std::move(clock)) {}

CatalogueLookup::~CatalogueLookup() {
  if (builder_.joinable()) builder_.join();
}

void CatalogueLookup::AwaitIndex() {
  if (!builder_.joinable()) return;
  builder_.join();
  if (index_failed_) index_.Clear();
}

CatalogueNames CatalogueLookup::Load(const std::string& catalogue_path) {
  const std::int64_t before = clock_();
  File file(catalogue_path, File::Mode::Read);
  ReadFrom(file, file.Stamp(), catalogue_path, before);
  return CatalogueNames(data_);
}

CatalogueNames CatalogueLookup::Load(const std::string& catalogue_path, CatalogueReadAhead& ahead) {
  std::optional<CatalogueReadAhead::Reading> read = ahead.Take(catalogue_path);
  if (!read) return Load(catalogue_path);
  AwaitIndex();
  index_.Clear();
  index_failed_ = false;
  position_error_.reset();
  data_ = std::move(read->data);
  path_ = catalogue_path;
  stamp_ = read->stamp;
  read_at_ns_ = read->before;
  return CatalogueNames(data_);
}

void CatalogueLookup::ReadFrom(File& file, const FileStamp& stamp,
                               const std::string& catalogue_path, std::int64_t before) {
  AwaitIndex();
  data_.reset();
  index_.Clear();
  index_failed_ = false;
  position_error_.reset();
  ByteBlock bytes = ReadAllBytes(file);
  file.Close();
  // The index is left to the first lookup.
  data_ = ParseCatalogue(std::move(bytes), catalogue_path, true);
  path_ = catalogue_path;
  stamp_ = stamp;
  read_at_ns_ = before;
}

std::optional<std::int32_t> CatalogueLookup::Find(const std::string& catalogue_path,
                                                  const std::string& name,
                                                  const std::optional<FileStamp>& stamp) {
  AwaitIndex();
  if (!data_ || catalogue_path != path_ || !StillAsRead(catalogue_path, stamp)) {
    Read(catalogue_path);
  }
  if (data_->bad_position) {
    if (!position_error_) position_error_ = PositionErrorAt(*data_, *data_->bad_position, path_);
    throw *position_error_;
  }
  const std::optional<std::string> wanted = NameBytesFor(name, data_->utf8);
  const std::optional<std::uint32_t> record =
      wanted ? RecordNamed(*wanted) : std::optional<std::uint32_t>();
  if (!index_.built() && !index_failed_) StartIndex();
  if (!record) return std::nullopt;
  // Every position has been checked.
  return PositionValue(data_->PositionField(*record));
}

std::optional<std::uint32_t> CatalogueLookup::RecordNamed(std::string_view wanted) const {
  return index_.built() ? index_.Find(*data_, wanted) : LastRecordNamed(*data_, wanted);
}

void CatalogueLookup::StartIndex() {
  const auto build = [this, data = data_] {
    try {
      index_.Build(*data);
    } catch (const std::exception&) {
      index_failed_ = true;  // no memory for it
    }
  };
  try {
    builder_ = std::thread(build);
  } catch (const std::system_error&) {
    build();  // no thread to be had
    if (index_failed_) index_.Clear();
  }
}

bool CatalogueLookup::StillAsRead(const std::string& catalogue_path,
                                  const std::optional<FileStamp>& given) {
  const std::int64_t now = clock_();
  const std::optional<FileStamp> stamp = given ? given : StampOf(catalogue_path);
  if (!stamp || *stamp != stamp_) return false;
  if (stamp_.LatestNs() < read_at_ns_ - kRacyWindowNs) return true;
  // Changed within the window of its reading, a file can look the same and be another: its
  // bytes decide. Once they have been compared long enough after its last change, the stamp
  // alone will do.
  File file(catalogue_path, File::Mode::Read);
  if (file.Stamp() != stamp_ || !HoldsBytes(file, data_->bytes.view(), scratch_)) return false;
  read_at_ns_ = now;
  return true;
}

void CatalogueLookup::Read(const std::string& catalogue_path) {
  const std::int64_t before = clock_();
  File file(catalogue_path, File::Mode::Read);
  const FileStamp stamp = file.Stamp();
  if (data_ && catalogue_path == path_ && HoldsBytes(file, data_->bytes.view(), scratch_)) {
    // Touched, copied over by the same bytes, or read just after a change: the reading stands.
    stamp_ = stamp;
    read_at_ns_ = before;
    return;
  }
  ReadFrom(file, stamp, catalogue_path, before);
}

}  // namespace fenwold
