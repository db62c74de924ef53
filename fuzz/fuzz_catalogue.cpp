// Arbitrary bytes as the entry catalogue, read in memory the way both readers read the file: the
// list fill (names only, decoded for display) and the lookup (every position parsed).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "check.h"
#include "platform/error.h"
#include "text/codepage.h"
#include "text/utf8.h"

namespace {

using fenwold::CatalogueReader;
using fenwold::CatalogueRecord;
using fenwold::Error;
using fenwold::fuzz::Require;
using fenwold::fuzz::Violation;

constexpr const char* kFileName = "List.txt";

// The lines of the input, line ends excluded: CRLF, a lone CR and a lone LF each end a line, and
// text after the last line end is one more line. Empty input has no line at all.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.push_back(bytes.substr(start, i - start));
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

// The line number an error names: the digits after the last "' at line " (the file name's closing
// quote comes first, so a field quoted earlier in the description cannot be taken for it).
std::int64_t StatedLine(const Error& error) {
  const std::string& text = error.description();
  const std::string marker = std::string("'") + kFileName + "' at line ";
  const std::size_t at = text.rfind(marker);
  if (at == std::string::npos) Violation("an error names the file and a line", text);
  std::size_t i = at + marker.size();
  std::int64_t line = 0;
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 12; ++i, ++digits) {
    line = line * 10 + (text[i] - '0');
  }
  Require(digits > 0, "an error's line is a number", text);
  return line;
}

void CheckErrorLine(const Error& error, std::size_t line_count, int last_record_line) {
  const std::int64_t line = StatedLine(error);
  Require(line >= 1 && line <= static_cast<std::int64_t>(line_count),
          "an error names a line of the input", error.description());
  Require(line >= last_record_line, "an error is not on a line before the records read",
          error.description());
}

// A position as a plain decimal reading would take it: optional sign, digits only, in range.
std::optional<std::int32_t> ExpectedPosition(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  constexpr std::int64_t kBeyond = std::int64_t{1} << 40;  // caps long digit runs
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > kBeyond) value = kBeyond;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// Every record starts on the line it reports: the name up to its first line end (a quoted name
// may run on) stands on that line.
void CheckRecordLine(const CatalogueRecord& record, const std::vector<std::string_view>& lines) {
  Require(record.line >= 1 && static_cast<std::size_t>(record.line) <= lines.size(),
          "a record's line is a line of the input");
  const std::string_view name = record.name;
  const std::string_view head = name.substr(0, name.find_first_of("\r\n"));
  Require(lines[record.line - 1].find(head) != std::string_view::npos,
          "a record's name stands on the record's line", name);
}

// A second reading of the record rules, kept deliberately plain: it works on byte offsets and
// takes every line number from a table made up front, so a line counted wrongly while the reader
// moves through quotes, blank lines or CRLF shows up as a difference.
struct ModelOutcome {
  std::vector<CatalogueRecord> records;
  int error_number = 0;  // 0: read to the end
  int error_line = 0;
};

ModelOutcome ReadModel(std::string_view b) {
  std::vector<int> line_of(b.size() + 1, 1);
  for (std::size_t i = 0; i < b.size(); ++i) {
    const bool ends_line =
        b[i] == '\n' || (b[i] == '\r' && (i + 1 >= b.size() || b[i + 1] != '\n'));
    line_of[i + 1] = line_of[i] + (ends_line ? 1 : 0);
  }
  auto blank = [&](std::size_t i) { return i < b.size() && (b[i] == ' ' || b[i] == '\t'); };
  auto line_end = [&](std::size_t i) { return i < b.size() && (b[i] == '\r' || b[i] == '\n'); };
  auto skip_space = [&](std::size_t& i, bool lines_too) {
    while (blank(i) || (lines_too && line_end(i))) ++i;
  };

  ModelOutcome out;
  auto fail = [&](int number, std::size_t at) {
    out.error_number = number;
    out.error_line = line_of[at];
  };
  enum class Sep { Comma, LineEnd, End };
  // Reads a field at i; false when it fails.
  auto field = [&](std::size_t& i, std::string& value, Sep& sep) {
    skip_space(i, false);
    if (i < b.size() && b[i] == '"') {
      const std::size_t close = b.find('"', i + 1);
      if (close == std::string_view::npos) {
        fail(fenwold::kErrInputPastEnd, i);
        return false;
      }
      value.assign(b.substr(i + 1, close - i - 1));
      i = close + 1;
      skip_space(i, false);
      if (i < b.size() && b[i] != ',' && !line_end(i)) {
        fail(fenwold::kErrInvalidCall, i);
        return false;
      }
    } else {
      const std::size_t start = i;
      while (i < b.size() && b[i] != ',' && !line_end(i)) ++i;
      std::size_t end = i;
      while (end > start && blank(end - 1)) --end;
      value.assign(b.substr(start, end - start));
    }
    if (i >= b.size()) {
      sep = Sep::End;
    } else if (b[i] == ',') {
      sep = Sep::Comma;
      ++i;
    } else {
      sep = Sep::LineEnd;
      i += (b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n') ? 2 : 1;
    }
    return true;
  };

  std::size_t i = 0;
  for (;;) {
    skip_space(i, true);
    if (i >= b.size()) return out;
    CatalogueRecord record;
    record.line = line_of[i];
    Sep sep = Sep::End;
    if (!field(i, record.name, sep)) return out;
    // A name ending its line takes the position from the next line that is not blank.
    if (sep == Sep::LineEnd) skip_space(i, true);
    if (sep == Sep::End || (sep == Sep::LineEnd && i >= b.size())) {
      out.error_number = fenwold::kErrInputPastEnd;
      out.error_line = record.line;
      return out;
    }
    if (!field(i, record.position, sep)) return out;
    out.records.push_back(std::move(record));
  }
}

struct Reading {
  std::vector<CatalogueRecord> records;
  std::vector<std::string> names;       // list fill: the names as shown
  std::vector<std::int32_t> positions;  // lookup: the parsed positions
  std::optional<Error> error;
};

// One pass of a reader over the bytes; `lookup` parses every position as the lookup does.
Reading Read(std::string_view bytes, bool lookup, const std::vector<std::string_view>& lines) {
  Reading reading;
  CatalogueReader reader(bytes, kFileName);
  try {
    while (!reader.AtEnd()) {
      // Every record consumes at least one byte, so more records than bytes means a stuck reader.
      Require(reading.records.size() < bytes.size(), "the reader makes progress");
      CatalogueRecord record = reader.Next();
      CheckRecordLine(record, lines);
      Require(reading.records.empty() || record.line >= reading.records.back().line,
              "record lines do not decrease");
      if (lookup) {
        const std::optional<std::int32_t> expected = ExpectedPosition(record.position);
        try {
          const std::int32_t position = fenwold::ParsePosition(record, kFileName);
          Require(expected.has_value() && *expected == position,
                  "a position parses to its decimal value", record.position);
          reading.positions.push_back(position);
        } catch (const Error& error) {
          Require(!expected.has_value(), "a decimal position in range is accepted",
                  record.position);
          Require(error.number() == fenwold::kErrTypeMismatch, "a bad position is a type mismatch",
                  error.description());
          Require(StatedLine(error) == record.line, "a bad position names its record's line",
                  error.description());
          throw;
        }
      } else {
        reading.names.push_back(fenwold::ToUtf8(fenwold::DecodeCp1252(record.name)));
      }
      reading.records.push_back(std::move(record));
    }
  } catch (const Error& error) {
    const int last_line = reading.records.empty() ? 1 : reading.records.back().line;
    CheckErrorLine(error, lines.size(), last_line);
    reading.error = error;
  }
  return reading;
}

bool SameRecord(const CatalogueRecord& a, const CatalogueRecord& b) {
  return a.name == b.name && a.position == b.position && a.line == b.line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> lines = SplitLines(bytes);

  const Reading list = Read(bytes, false, lines);
  const Reading lookup = Read(bytes, true, lines);

  Require(list.names.size() == list.records.size(), "the list holds one name per record");
  // The names as the editor's list gets them, straight from the catalogue's bytes (a catalogue
  // with a byte-order mark is read as UTF-8 there, which this model does not do).
  if (!bytes.starts_with(fenwold::kUtf8Mark)) try {
      const fenwold::CatalogueNames packed(
          fenwold::ParseCatalogue(fenwold::ByteBlock::CopyOf(bytes), kFileName, false));
      Require(!list.error, "the list's names fail where the list fill fails");
      Require(packed.size() == list.names.size(), "the packed list holds every name");
      for (std::size_t i = 0; i < list.names.size(); ++i) {
        Require(packed[i] == list.names[i], "a packed name is the name as shown", list.names[i]);
      }
    } catch (const Error& error) {
      Require(list.error && list.error->description() == error.description(),
              "the list's names fail as the list fill does", error.description());
    }
  if (list.error) {
    const int number = list.error->number();
    Require(number == fenwold::kErrInputPastEnd || number == fenwold::kErrInvalidCall,
            "a malformed record is input past end or an invalid record", list.error->description());
  }

  // Both readers share the record rules; the lookup can only stop earlier, at a bad position.
  Require(lookup.records.size() <= list.records.size(), "the lookup reads no extra records");
  for (std::size_t i = 0; i < lookup.records.size(); ++i) {
    Require(SameRecord(lookup.records[i], list.records[i]), "both readers read the same records");
  }
  if (!lookup.error) {
    Require(!list.error, "the list fill fails where the lookup succeeds",
            list.error ? list.error->description() : "");
    Require(lookup.records.size() == list.records.size(), "both readers see every record");
  } else if (lookup.error->number() != fenwold::kErrTypeMismatch) {
    Require(list.error && list.error->number() == lookup.error->number() &&
                list.error->description() == lookup.error->description(),
            "both readers fail the same way on a malformed record", lookup.error->description());
    Require(lookup.records.size() == list.records.size(), "both readers stop at the same record");
  }

  const ModelOutcome model = ReadModel(bytes);
  Require(model.records.size() == list.records.size(), "the reader agrees with the model");
  for (std::size_t i = 0; i < model.records.size(); ++i) {
    Require(SameRecord(model.records[i], list.records[i]), "the reader agrees with the model",
            list.records[i].name);
  }
  Require(model.error_number == (list.error ? list.error->number() : 0),
          "the reader fails where the model fails", list.error ? list.error->description() : "");
  if (list.error) {
    Require(StatedLine(*list.error) == model.error_line, "an error names the model's line",
            list.error->description());
  }

  // The tool's scan, which passes over plain records whole blocks at a time, finds what the
  // record-by-record lookup finds: the last record of each name tried, or its first error.
  std::vector<std::optional<std::string>> tried = {std::nullopt, std::string("\x01"
                                                                             "absent")};
  for (std::size_t i = 0; i < lookup.records.size() && tried.size() < 8; i += 1 + i / 2) {
    tried.push_back(lookup.records[i].name);
  }
  if (!lookup.records.empty()) tried.push_back(lookup.records.back().name);
  for (const std::optional<std::string>& name : tried) {
    std::optional<std::int32_t> expected;
    for (std::size_t i = 0; name && i < lookup.records.size(); ++i) {
      if (lookup.records[i].name == *name) expected = lookup.positions[i];
    }
    try {
      const std::optional<std::int32_t> found = fenwold::FindLastPosition(bytes, name, kFileName);
      Require(!lookup.error, "the scan fails where the lookup fails",
              lookup.error ? lookup.error->description() : "");
      Require(found == expected, "the scan finds the lookup's last record", name.value_or(""));
    } catch (const Error& error) {
      Require(lookup.error && lookup.error->description() == error.description(),
              "the scan fails as the lookup does", error.description());
    }
    // Cut into parts read as if a record began at each, and joined, it is the same reading.
    for (const std::size_t parts : {2, 3, 5, 8}) {
      try {
        const std::optional<std::int32_t> found =
            fenwold::FindLastPositionInParts(bytes, name, kFileName, parts, false);
        Require(!lookup.error, "the reading in parts fails where the lookup fails",
                lookup.error ? lookup.error->description() : "");
        Require(found == expected, "the reading in parts finds the lookup's last record",
                name.value_or(""));
      } catch (const Error& error) {
        Require(lookup.error && lookup.error->number() == error.number() &&
                    lookup.error->description() == error.description(),
                "the reading in parts fails as the lookup does", error.description());
      }
    }
  }

  // The lookup compares the wanted name, converted back from the list's text, with record bytes.
  for (std::size_t i = 0; i < list.names.size(); ++i) {
    try {
      Require(fenwold::EncodeCp1252(fenwold::FromUtf8(list.names[i])) == list.records[i].name,
              "a listed name converts back to its record's bytes", list.records[i].name);
    } catch (const Error& error) {
      Violation("a listed name converts back without an error", error.description());
    }
  }
  return 0;
}
