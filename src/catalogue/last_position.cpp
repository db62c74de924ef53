// FindLastPosition: the last record of a name, every record read by the forward rules, the file
// cut into parts read at once where it is large enough to be worth the threads.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/reader.h"
#include "catalogue/scan.h"
#include "platform/error.h"

namespace fenwold {
namespace {

// What the reading of one part gave.
struct PartReading {
  std::size_t stop = 0;  // where it stopped, between two records (an offset into the records)
  int lines = 0;         // the line ends it passed
  std::optional<std::int32_t> found;  // the last match's position
  std::exception_ptr error;           // what it raised, if anything: then nothing else holds
};

// Reads the records from `from`, taken to stand between two records on line `line`, by the
// forward rules, up to the first place between records at or past `until` (or the end). Plain
// records are passed over whole blocks at a time, their positions valid; the reader stops for a
// record of another form, which the full rules read, near `until` and near the end.
PartReading ReadPart(std::string_view records, std::size_t from, std::size_t until, int line,
                     const std::optional<std::string>& wanted, const std::string& file_name) {
  const std::string_view target = wanted ? std::string_view(*wanted) : std::string_view();
  const std::size_t limit = until - std::min(from, until);
  PartReading part;
  try {
    CatalogueReader reader(records.substr(from), file_name, line);
    reader.LimitPlain(limit);
    std::array<CatalogueFields, 64> batch;  // plain records that the skipping left
    for (;;) {
      if (reader.offset() >= limit) break;
      if (const std::optional<CatalogueFields> found = reader.SkipPlain(target)) {
        part.found = ParsePosition(found->position, found->line, file_name);
      }
      const std::size_t plain = reader.NextPlain(batch.data(), batch.size());
      for (std::size_t i = 0; i < plain; ++i) {
        if (wanted && batch[i].name == target) {
          part.found = ParsePosition(batch[i].position, batch[i].line, file_name);
        }
      }
      if (plain == batch.size()) continue;
      if (reader.offset() >= limit) break;
      // The blank lines between two records are passed over; past `until`, the reading stops.
      if (reader.AtEnd() || reader.offset() >= limit) break;
      const CatalogueFields record = reader.NextFields();
      const std::int32_t position = ParsePosition(record.position, record.line, file_name);
      if (wanted && record.name == target) part.found = position;
    }
    part.stop = from + reader.offset();
    part.lines = reader.line() - line;
  } catch (...) {
    // Nothing escapes a part's reading, on a thread of its own or not.
    part.error = std::current_exception();
  }
  return part;
}

bool IsBlankOrLineEnd(char c) { return scan::IsBlank(c) || c == '\r' || c == '\n'; }

// Where the parts begin: the first at 0, each other at the first line start at or after its share
// of the bytes whose first byte is neither a blank nor a line end (where a reading between records
// stops no sooner), and the end of the records last. Fewer parts where lines are too long.
std::vector<std::size_t> PartStarts(std::string_view records, std::size_t parts) {
  std::vector<std::size_t> starts = {0};
  for (std::size_t k = 1; k < parts; ++k) {
    std::size_t at = std::max(records.size() / parts * k, starts.back() + 1);
    for (;;) {
      const std::size_t end = records.find_first_of("\r\n", at);
      if (end == std::string_view::npos) {
        at = records.size();
        break;
      }
      at = end +
           (records[end] == '\r' && end + 1 < records.size() && records[end + 1] == '\n' ? 2 : 1);
      if (at >= records.size() || !IsBlankOrLineEnd(records[at])) break;
    }
    if (at >= records.size()) break;
    starts.push_back(at);
  }
  starts.push_back(records.size());
  return starts;
}

// The least share of a part: a thread's start is worth reading that many bytes.
constexpr std::size_t kLeastPart = std::size_t{1} << 20;
constexpr std::size_t kMostParts = 8;

}  // namespace

std::optional<std::int32_t> FindLastPositionInParts(std::string_view records,
                                                    const std::optional<std::string>& wanted,
                                                    const std::string& file_name, std::size_t parts,
                                                    bool threads) {
  const std::vector<std::size_t> starts = PartStarts(records, std::max<std::size_t>(parts, 1));
  const std::size_t count = starts.size() - 1;
  // Each part but the first is read as if a record began where it starts, on its own line 1.
  std::vector<PartReading> guessed(count);
  const auto guess = [&](std::size_t k) {
    guessed[k] = ReadPart(records, starts[k], starts[k + 1], 1, wanted, file_name);
  };
  std::vector<std::thread> running;
  running.reserve(count);  // no room to be made while they run
  for (std::size_t k = 1; k < count; ++k) {
    if (threads) {
      try {
        running.emplace_back(guess, k);
        continue;
      } catch (const std::system_error&) {
        // no thread to be had: read here
      }
    }
    guess(k);
  }
  PartReading first = ReadPart(records, 0, starts[1], 1, wanted, file_name);
  for (std::thread& thread : running) thread.join();

  // The reading from the start, joined part by part.
  std::optional<std::int32_t> result;
  std::size_t at = 0;  // where it stands, between two records
  int line = 1;        // and on which line
  for (std::size_t k = 0; k < count; ++k) {
    PartReading part;
    if (k == 0) {
      part = std::move(first);
    } else if (at == starts[k] && !guessed[k].error) {
      part = std::move(guessed[k]);  // its lines counted from its start, as they are here
    } else {
      // Stopped elsewhere than this part's start (a record ran on past it), or the guess raised
      // an error, whose line counts from the part's start: read the part from where the reading
      // stands, on its line.
      part = ReadPart(records, at, starts[k + 1], line, wanted, file_name);
    }
    if (part.error) std::rethrow_exception(part.error);
    if (part.found) result = part.found;
    at = part.stop;
    line += part.lines;
  }
  return result;
}

std::optional<std::int32_t> FindLastPosition(std::string_view records,
                                             const std::optional<std::string>& wanted,
                                             const std::string& file_name) {
  static const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t parts = std::min({records.size() / kLeastPart, kMostParts, processors});
  return FindLastPositionInParts(records, wanted, file_name, parts);
}

}  // namespace fenwold
