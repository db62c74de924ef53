#include "bench_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

#include "catalogue/catalogue.h"
#include "commands/editor.h"
#include "patch/regions.h"

namespace fenwold::bench {
namespace {

// The entries sit between patch regions A/B and C, away from both; the 1 MB one where earlier
// figures had it.
constexpr std::int32_t kEntryPositions[] = {0x09000001, 0x09100001, 0x08000001, 0x0A000001};
// Other records point into a stretch of holes: their entries read as empty.
constexpr std::int32_t kSmallEntryBase = 0x04000001;
constexpr std::int32_t kSmallEntryStride = 64;
constexpr std::int64_t kArchiveSize = kMinArchiveSize + 4096;
// One record in this many has a quoted name with a comma in it.
constexpr int kQuotedEvery = 50;

const char* const kTopics[] = {"Graphics", "Sound",    "Controls", "Network",
                               "Language", "Gameplay", "Camera",   "Interface"};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Lines of a typical settings file: a section header now and then, key=value pairs between.
std::string ConfigText(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 64);
  for (int line = 0; text.size() < bytes; ++line) {
    if (line % 24 == 0) {
      text +=
          std::string("[") + kTopics[(line / 24) % 8] + " " + std::to_string(line / 24) + "]\r\n";
    } else {
      text += std::string("Option") + std::to_string(line % 24) +
              "Value=" + std::to_string(line * 37 % 10007) + " ; default " +
              std::to_string(line % 7) + "\r\n";
    }
  }
  text.resize(bytes);
  if (text.back() == '\r') text.back() = ' ';  // no lone CR where the cut falls
  return text;
}

std::string EntryName(std::size_t bytes) { return "Entry of " + BytesLabel(bytes); }

// The last records name the entries, the 1 MB one last. The first record, of another name, is
// the 1 KB entry's too: the record farthest from the catalogue's end.
constexpr std::size_t kNamedLast[] = {1000, 100000, 8000000, 1000000};
constexpr std::size_t kNamedFirst = 1000;

class Made {
 public:
  // A process started by a benchmark with FENWOLD_BENCH_FIXTURE set uses its parent's files and
  // makes none of its own, nor holds the entries' bytes in memory.
  Made() {
    if (const char* parent = std::getenv(kFixtureVariable)) {
      root_ = parent;
      owner_ = false;
    } else {
      std::string pattern =
          (std::filesystem::temp_directory_path() / "fenwold-bench-XXXXXX").string();
      if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
      root_ = pattern;
    }
    archive_ = root_ + "/fenwold_pc.gob";
    for (std::size_t i = 0; i < std::size(kEntrySizes); ++i) {
      Entry& entry = entries_[kEntrySizes[i]];
      entry.name = EntryName(kEntrySizes[i]);
      entry.position = kEntryPositions[i];
      if (owner_) entry.bytes = ConfigText(kEntrySizes[i]);
    }
    for (const int records : kRecordCounts) MakeCatalogue(records);
    if (!owner_) return;

    const int fd = ::open(archive_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = fd >= 0 && ::ftruncate(fd, kArchiveSize) == 0;
    for (const auto& [bytes, entry] : entries_) {
      const std::string stored = entry.bytes + std::string(1, '\0');
      ok = ok && ::pwrite(fd, stored.data(), stored.size(), entry.position - 1) ==
                     static_cast<ssize_t>(stored.size());
    }
    if (fd >= 0) ::close(fd);
    if (!ok) throw std::runtime_error("cannot make " + archive_);
    ::setenv(kFixtureVariable, root_.c_str(), 1);  // for the children
    // Old enough to be trusted by its stamp, as a user's catalogue is.
    std::this_thread::sleep_for(
        std::chrono::nanoseconds(CatalogueLookup::kRacyWindowNs + 200'000'000));
  }
  ~Made() {
    std::error_code ec;
    if (owner_) std::filesystem::remove_all(root_, ec);
  }

  const Fixture& fixture(int records) const { return fixtures_.at(records); }
  const Entry& entry(std::size_t bytes) const { return entries_.at(bytes); }
  const std::string& root() const { return root_; }

 private:
  void MakeCatalogue(int records) {
    Fixture& fixture = fixtures_[records];
    fixture.records = records;
    fixture.folder = root_ + "/records-" + std::to_string(records);
    fixture.catalogue = fixture.folder + "/" + kCatalogueName;
    fixture.archive = archive_;
    fixture.last_name = entries_.at(kEntryBytes).name;
    fixture.last_position = entries_.at(kEntryBytes).position;
    if (!owner_) return;
    std::filesystem::create_directories(fixture.folder);

    const int plain = records - static_cast<int>(std::size(kNamedLast));
    std::string catalogue;
    catalogue.reserve(static_cast<std::size_t>(records) * 36);
    for (int i = 0; i < plain; ++i) {
      const std::int32_t position =
          i == 0 ? entries_.at(kNamedFirst).position : kSmallEntryBase + i * kSmallEntryStride;
      if (i % kQuotedEvery == 0) {
        catalogue +=
            "\"Controls, Player " + std::to_string(i) + "\"," + std::to_string(position) + "\r\n";
      } else {
        catalogue += std::string(kTopics[i % 8]) + " Settings " + std::to_string(1000000 + i) +
                     "," + std::to_string(position) + "\r\n";
      }
    }
    for (const std::size_t bytes : kNamedLast) {
      const Entry& entry = entries_.at(bytes);
      catalogue += entry.name + "," + std::to_string(entry.position) + "\r\n";
    }
    WriteFile(fixture.catalogue, catalogue);
  }

  static constexpr const char* kFixtureVariable = "FENWOLD_BENCH_FIXTURE";
  std::string root_;
  bool owner_ = true;
  std::string archive_;
  std::map<int, Fixture> fixtures_;
  std::map<std::size_t, Entry> entries_;
};

const Made& TheMade() {
  static const Made made;
  return made;
}

}  // namespace

int Fixture::RowOfEntry(std::size_t bytes) const {
  const auto at = std::find(std::begin(kNamedLast), std::end(kNamedLast), bytes);
  return records - static_cast<int>(std::end(kNamedLast) - at);
}

const Fixture& FixtureOf(int records) { return TheMade().fixture(records); }
const Entry& EntryOf(std::size_t bytes) { return TheMade().entry(bytes); }

const std::string& PrivateConfigFolder() {
  static const std::string folder = TheMade().root() + "/config";
  static const bool made = std::filesystem::create_directories(folder) || true;
  (void)made;
  return folder;
}

MsgAnswer MemoryView::Message(const std::string&, MsgIcon, MsgButtons, const std::string&) {
  ++messages;
  return MsgAnswer::Ok;
}

void MemoryView::SetEntryText(std::u16string t) {
  text = std::move(t);
  editor->RefreshStatus();
}

std::string MemoryView::ListText() const {
  if (index < 0) return {};
  const auto row = static_cast<std::size_t>(index);
  return row < names.size() ? names[row] : extra[row - names.size()];
}

bool MemoryView::SelectName(const std::string& name) {
  for (std::size_t row = names.size(); row-- > 0;) {
    if (names[row] == name) {
      index = static_cast<int>(row);
      return true;
    }
  }
  return false;
}

long PeakRssKib() {
  std::unique_ptr<FILE, int (*)(FILE*)> status(std::fopen("/proc/self/status", "r"), std::fclose);
  if (!status) return -1;
  char line[256];
  while (std::fgets(line, sizeof line, status.get())) {
    long kib = 0;
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) return kib;
  }
  return -1;
}

std::string RecordsLabel(int records) {
  if (records >= 1000000) return std::to_string(records / 1000000) + "M";
  return std::to_string(records / 1000) + "k";
}

std::string BytesLabel(std::size_t bytes) {
  if (bytes >= 1000000) return std::to_string(bytes / 1000000) + " MB";
  return std::to_string(bytes / 1000) + " KB";
}

}  // namespace fenwold::bench
