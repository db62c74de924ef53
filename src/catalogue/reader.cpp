#include "catalogue/reader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

#include "catalogue/scan.h"
#include "platform/error.h"
#include "text/codepage.h"
#include "text/utf8.h"

namespace fenwold {
namespace {

using scan::IsBlank;
using scan::IsFieldEnd;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// True when the n bytes at p (1 to 9 of them) are all decimal digits; the eight bytes at p, and
// the ninth for n = 9, must be there. The eight are tested at once: a digit exclusive-or '0' is 0
// to 9, and adding 0x76 to a byte below 0x80 sets its high bit exactly when it is 10 or more.
bool PlainDigits(const char* p, std::size_t n) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  std::uint64_t keep = ~std::uint64_t{0};
  if (n < 8) {
    keep = std::endian::native == std::endian::little ? (std::uint64_t{1} << (8 * n)) - 1
                                                      : ~(keep >> (8 * n));
  }
  const std::uint64_t x = (word ^ 0x3030303030303030) & keep;
  if (((x + 0x7676767676767676) | x) & 0x8080808080808080) return false;
  return n < 9 || static_cast<unsigned char>(p[8] - '0') <= 9;
}

}  // namespace

// The value of a position field: an optional sign and decimal digits within the 32-bit signed
// range, or none. The common field of up to nine digits is read without from_chars.
std::optional<std::int32_t> PositionValue(std::string_view text) {
  if (!text.empty() && text.size() <= 9) {
    std::uint32_t value = 0;
    bool digits = true;
    for (const char c : text) {
      const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(c) - '0');
      if (digit > 9) {
        digits = false;
        break;
      }
      value = value * 10 + digit;
    }
    if (digits) return static_cast<std::int32_t>(value);
  }
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  std::int32_t value = 0;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  const bool signed_twice = first != text.data() && first != last && *first == '-';
  if (first == last || signed_twice || ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

// Whether PositionValue finds a value, without making it: a field of up to nine digits is one
// whatever they are, and its digits are tested independently of each other.
bool IsPosition(std::string_view text) {
  if (!text.empty() && text.size() <= 9) {
    bool digits = true;
    for (const char c : text) digits &= static_cast<unsigned char>(c) - 48u <= 9u;
    if (digits) return true;
  }
  return PositionValue(text).has_value();
}

Error PositionError(std::string_view text, int line, const std::string& file_name) {
  return Error(kErrTypeMismatch, "Type mismatch: the position \"" + ToUtf8(DecodeCp1252(text)) +
                                     "\" in '" + file_name + "' at line " + std::to_string(line) +
                                     " is not a whole number from -2147483648 to 2147483647");
}

CatalogueReader::CatalogueReader(std::string_view bytes, std::string file_name, int first_line)
    : bytes_(bytes),
      file_name_(std::move(file_name)),
      line_(first_line),
      plain_end_(bytes.size()) {}

void CatalogueReader::Fail(int number, const std::string& what, int line) const {
  throw Error(number, what + " in '" + file_name_ + "' at line " + std::to_string(line));
}

bool CatalogueReader::AtEnd() {
  while (pos_ < bytes_.size()) {
    const char c = bytes_[pos_];
    if (IsBlank(c)) {
      ++pos_;
    } else if (c == '\r') {
      ++pos_;
      if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
      ++line_;
    } else if (c == '\n') {
      ++pos_;
      ++line_;
    } else {
      return false;
    }
  }
  return true;
}

std::string_view CatalogueReader::ReadField(Sep& sep) {
  while (pos_ < bytes_.size() && IsBlank(bytes_[pos_])) ++pos_;
  std::string_view value;
  if (pos_ < bytes_.size() && bytes_[pos_] == '"') {
    const int start_line = line_;
    const std::size_t close = bytes_.find('"', pos_ + 1);
    if (close == std::string_view::npos) {
      Fail(kErrInputPastEnd, "Input past end of file: a quoted field is not closed", start_line);
    }
    value = bytes_.substr(pos_ + 1, close - pos_ - 1);
    for (std::size_t i = pos_ + 1; i < close; ++i) {
      if (bytes_[i] == '\n' || (bytes_[i] == '\r' && (i + 1 >= close || bytes_[i + 1] != '\n')))
        ++line_;
    }
    pos_ = close + 1;
    while (pos_ < bytes_.size() && IsBlank(bytes_[pos_])) ++pos_;
    if (pos_ < bytes_.size() && bytes_[pos_] != ',' && !IsLineEnd(bytes_[pos_])) {
      Fail(kErrInvalidCall, "Invalid record: text after a closing double quote", line_);
    }
  } else {
    const std::size_t start = pos_;
    pos_ = scan::FindFieldEnd(bytes_, pos_);
    std::size_t end = pos_;
    while (end > start && IsBlank(bytes_[end - 1])) --end;
    value = bytes_.substr(start, end - start);
  }
  if (pos_ >= bytes_.size()) {
    sep = Sep::End;
  } else if (bytes_[pos_] == ',') {
    ++pos_;
    sep = Sep::Comma;
  } else {
    if (bytes_[pos_] == '\r' && pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
    sep = Sep::LineEnd;
  }
  return value;
}

CatalogueRecord CatalogueReader::Next() {
  const CatalogueFields fields = NextFields();
  return CatalogueRecord{std::string(fields.name), std::string(fields.position), fields.line};
}

CatalogueFields CatalogueReader::NextFields() {
  CatalogueFields record;
  record.line = line_;
  Sep sep = Sep::End;
  record.name = ReadField(sep);
  if (sep == Sep::End || (sep == Sep::LineEnd && AtEnd())) {
    Fail(kErrInputPastEnd, "Input past end of file: the record has no position", record.line);
  }
  record.position = ReadField(sep);
  return record;
}

std::size_t CatalogueReader::NextPlain(CatalogueFields* out, std::size_t max) {
  // The bytes that end fields are found 64 at a time; a plain record has three of them (comma,
  // CR, LF) or two, and anything else it meets stops the run. The first byte of a record must not
  // open a quote or be a blank; a comma, CR or LF there is the first end found.
  const char* const p = bytes_.data();
  const std::size_t size = plain_end_;
  constexpr std::size_t kNone = ~std::size_t{0};
  std::size_t count = 0;
  std::size_t start = pos_;   // of the record being read
  std::size_t comma = kNone;  // its comma, once found
  const auto plain_start = [&](std::size_t at) {
    return at < size && p[at] != '"' && !IsBlank(p[at]);
  };
  const auto stop = [&] {
    pos_ = start;
    return count;
  };
  if (max == 0 || !plain_start(start)) return 0;
  for (std::size_t block = start; block + 64 <= size; block += 64) {
    for (std::uint64_t ends = scan::FieldEndBits(p + block); ends != 0; ends &= ends - 1) {
      const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(ends));
      if (at < start) continue;  // the LF of the last record's CR LF
      if (comma == kNone) {
        if (p[at] != ',' || at == start || IsBlank(p[at - 1])) return stop();
        comma = at;
        continue;
      }
      const std::size_t digits = at - comma - 1;
      if (p[at] == ',' || digits - 1 >= 9 || comma + 10 > size ||
          !PlainDigits(p + comma + 1, digits)) {
        return stop();
      }
      std::size_t next = at + 1;
      if (p[at] == '\r') {
        if (next == size) return stop();  // its LF may follow in more bytes
        if (p[next] == '\n') ++next;
      }
      out[count++] = {std::string_view(p + start, comma - start),
                      std::string_view(p + comma + 1, digits), line_++};
      start = next;
      comma = kNone;
      if (count == max || !plain_start(start)) return stop();
    }
  }
  return stop();
}

std::optional<CatalogueFields> CatalogueReader::SkipPlain(std::string_view name) {
  const char* const p = bytes_.data();
  const std::size_t start = pos_;
  if (start >= bytes_.size() || p[start] == '"' || IsBlank(p[start]) || IsFieldEnd(p[start])) {
    return std::nullopt;
  }
  // A name that no plain record can have is looked for in none of them.
  const bool plain_name = !name.empty() && name.front() != '"' && !IsBlank(name.front()) &&
                          !IsBlank(name.back()) &&
                          std::none_of(name.begin(), name.end(), IsFieldEnd);
  scan::PlainRun run =
      scan::JudgePlainRun(p, plain_end_, start, plain_name ? name : std::string_view());
  if (run.starts == 0) return std::nullopt;
  // The records before the last start are whole and plain. That one is left to the other readers,
  // and with it a match there, the only one that can be at or after it.
  if (run.match != scan::PlainRun::kNone && run.match >= run.last_start) {
    run.match = run.earlier;
    run.match_index = run.earlier_index;
  }
  const int first_line = line_;
  pos_ = run.last_start;
  line_ += static_cast<int>(run.starts - 1);
  if (run.match == scan::PlainRun::kNone) return std::nullopt;
  const std::size_t digits = run.match + name.size() + 1;
  std::size_t end = digits;
  while (static_cast<unsigned char>(p[end] - '0') <= 9) ++end;
  return CatalogueFields{std::string_view(p + run.match, name.size()),
                         std::string_view(p + digits, end - digits),
                         first_line + static_cast<int>(run.match_index)};
}

std::int32_t ParsePosition(const CatalogueRecord& record, const std::string& file_name) {
  return ParsePosition(record.position, record.line, file_name);
}

std::int32_t ParsePosition(std::string_view text, int line, const std::string& file_name) {
  if (const std::optional<std::int32_t> value = PositionValue(text)) return *value;
  throw PositionError(text, line, file_name);
}

}  // namespace fenwold
