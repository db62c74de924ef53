#include "bench_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "ground/catalogue.h"
#include "patch/regions.h"

namespace fenwold::bench {
namespace {

// The big entry sits between patch regions A/B and C, away from both.
constexpr std::int32_t kBigEntryPosition = 0x08000001;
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

class Made {
 public:
  Made() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fenwold-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    fixture_.folder = pattern;
    fixture_.catalogue = fixture_.folder + "/" + kCatalogueName;
    fixture_.archive = fixture_.folder + "/fenwold_pc.gob";

    std::string catalogue;
    catalogue.reserve(std::size_t{kCatalogueRecords} * 40);
    fixture_.names.reserve(kCatalogueRecords);
    for (int i = 0; i < kCatalogueRecords; ++i) {
      const bool last = i + 1 == kCatalogueRecords;
      const std::int32_t position =
          last ? kBigEntryPosition : kSmallEntryBase + i * kSmallEntryStride;
      std::string name = std::string(kTopics[i % 8]) + " Settings " + std::to_string(100000 + i);
      if (!last && i % kQuotedEvery == 0) {
        name = "Controls, Player " + std::to_string(i);
        catalogue += "\"" + name + "\"," + std::to_string(position) + "\r\n";
      } else {
        catalogue += name + "," + std::to_string(position) + "\r\n";
      }
      if (last) {
        fixture_.last_name = name;
        fixture_.last_position = position;
      }
      fixture_.names.push_back(std::move(name));
    }
    WriteFile(fixture_.catalogue, catalogue);

    fixture_.entry = ConfigText(kEntryBytes);
    const int fd = ::open(fixture_.archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string stored = fixture_.entry + std::string(1, '\0');
    const bool ok = fd >= 0 && ::ftruncate(fd, kArchiveSize) == 0 &&
                    ::pwrite(fd, stored.data(), stored.size(), kBigEntryPosition - 1) ==
                        static_cast<ssize_t>(stored.size());
    if (fd >= 0) ::close(fd);
    if (!ok) throw std::runtime_error("cannot make " + fixture_.archive);
  }
  ~Made() {
    std::error_code ec;
    std::filesystem::remove_all(fixture_.folder, ec);
  }
  const Fixture& fixture() const { return fixture_; }

 private:
  Fixture fixture_;
};

}  // namespace

const Fixture& SharedFixture() {
  static const Made made;
  return made.fixture();
}

const std::string& PrivateConfigFolder() {
  static const std::string folder = SharedFixture().folder + "/config";
  static const bool made = std::filesystem::create_directories(folder) || true;
  (void)made;
  return folder;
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

}  // namespace fenwold::bench
