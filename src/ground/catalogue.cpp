#include "ground/catalogue.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "ground/codepage.h"
#include "ground/error.h"
#include "ground/file.h"
#include "ground/utf8.h"

namespace fenwold {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The bytes that end an unquoted field, looked up rather than compared one by one.
constexpr std::array<bool, 256> MakeFieldEnds() {
  std::array<bool, 256> ends{};
  ends[static_cast<unsigned char>(',')] = true;
  ends[static_cast<unsigned char>('\r')] = true;
  ends[static_cast<unsigned char>('\n')] = true;
  return ends;
}
constexpr std::array<bool, 256> kFieldEnds = MakeFieldEnds();

// The first byte at or after `from` that ends an unquoted field, or the end. Eight bytes are
// tested at a time for a comma, a CR or an LF; the bytes of the word that has one are then
// looked at one by one.
std::size_t FindFieldEnd(std::string_view bytes, std::size_t from) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const auto holds = [](std::uint64_t word, unsigned char c) {
    const std::uint64_t x = word ^ (kOnes * c);
    return (x - kOnes) & ~x & kHighs;  // non-zero exactly when some byte of x is zero
  };
  std::size_t i = from;
  for (; i + sizeof(std::uint64_t) <= bytes.size(); i += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if (holds(word, ',') | holds(word, '\r') | holds(word, '\n')) break;
  }
  while (i < bytes.size() && !kFieldEnds[static_cast<unsigned char>(bytes[i])]) ++i;
  return i;
}

}  // namespace

std::string CataloguePath(const std::string& program_folder) {
  if (program_folder.empty()) return kCatalogueName;
  if (program_folder.back() == '/') return program_folder + kCatalogueName;
  return program_folder + "/" + kCatalogueName;
}

std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

void ReadWholeFile(const std::string& path, std::string& bytes) {
  File file(path, File::Mode::Read);
  ReadWholeFile(file, bytes);
}

void ReadWholeFile(File& file, std::string& bytes) {
  // One read of the length the file has now; one byte more notices a file that grew, which is
  // then read on in blocks to its end.
  constexpr std::size_t kBlock = 1 << 16;
  std::size_t want = static_cast<std::size_t>(file.Size()) + 1;
  std::size_t offset = 0;
  for (;;) {
    bytes.resize(offset + want);
    const std::size_t got =
        file.ReadAt(static_cast<std::int64_t>(offset), bytes.data() + offset, want);
    offset += got;
    if (got < want) break;
    want = kBlock;
  }
  bytes.resize(offset);
}

CatalogueReader::CatalogueReader(std::string_view bytes, std::string file_name)
    : bytes_(bytes), file_name_(std::move(file_name)) {}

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
    pos_ = FindFieldEnd(bytes_, pos_);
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

std::int32_t ParsePosition(const CatalogueRecord& record, const std::string& file_name) {
  return ParsePosition(record.position, record.line, file_name);
}

std::int32_t ParsePosition(std::string_view text, int line, const std::string& file_name) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  std::int32_t value = 0;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  const bool signed_twice = first != text.data() && first != last && *first == '-';
  if (first == last || signed_twice || ec != std::errc() || ptr != last) {
    throw Error(kErrTypeMismatch, "Type mismatch: the position \"" + ToUtf8(DecodeCp1252(text)) +
                                      "\" in '" + file_name + "' at line " + std::to_string(line) +
                                      " is not a whole number from -2147483648 to 2147483647");
  }
  return value;
}

void CatalogueNames::AppendCp1252(std::string_view name) {
  AppendCp1252AsUtf8(text_, name);
  ends_.push_back(text_.size());
}

CatalogueNames ReadCatalogueNames(const std::string& catalogue_path) {
  const std::string bytes = ReadWholeFile(catalogue_path);
  CatalogueReader reader(bytes, catalogue_path);
  CatalogueNames names;
  names.ReserveText(bytes.size());  // enough unless many names hold bytes above 0x7F
  while (!reader.AtEnd()) names.AppendCp1252(reader.NextFields().name);
  return names;
}

std::vector<std::string> FillFileList(const std::string& catalogue_path) {
  const CatalogueNames names = ReadCatalogueNames(catalogue_path);
  std::vector<std::string> list;
  list.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) list.emplace_back(names[i]);
  return list;
}

std::optional<std::int32_t> FindEntryPos(const std::string& catalogue_path,
                                         const std::string& name) {
  // Compare in code-page bytes: decoding is one-to-one, so equal bytes mean equal names.
  std::optional<std::string> wanted;
  try {
    wanted = EncodeCp1252(FromUtf8(name));
  } catch (const Error&) {
    // A name outside the code page matches no record, but the file is still read through.
  }
  const std::string bytes = ReadWholeFile(catalogue_path);
  CatalogueReader reader(bytes, catalogue_path);
  std::optional<std::int32_t> result;
  while (!reader.AtEnd()) {
    const CatalogueFields record = reader.NextFields();
    const std::int32_t position = ParsePosition(record.position, record.line, catalogue_path);
    if (wanted && record.name == *wanted) result = position;
  }
  return result;
}

std::optional<std::int32_t> CatalogueLookup::Find(const std::string& catalogue_path,
                                                  const std::string& name) {
  std::optional<std::string> wanted;
  try {
    wanted = EncodeCp1252(FromUtf8(name));
  } catch (const Error&) {
    // A name outside the code page matches no record, but the file is still read through.
  }
  bool changed = false;
  {
    File file(catalogue_path, File::Mode::Read);
    changed = !parsed_ || catalogue_path != path_ || !HoldsBytes(file, bytes_);
    if (changed) ReadWholeFile(file, read_);
  }
  if (changed) Parse(catalogue_path);
  if (!wanted) return std::nullopt;
  const auto found = positions_.find(*wanted);
  if (found == positions_.end()) return std::nullopt;
  return found->second;
}

bool CatalogueLookup::HoldsBytes(File& file, std::string_view expected) {
  if (file.Size() != static_cast<std::int64_t>(expected.size())) return false;
  // Read in blocks that stay in the processor's cache, each compared at once with the bytes it
  // should hold, rather than copying the whole file out and comparing it afterwards. The read
  // of the last block asks for one byte more, which must find the file's end.
  constexpr std::size_t kBlock = 1 << 18;
  scratch_.resize(kBlock + 1);
  std::size_t offset = 0;
  for (;;) {
    const std::size_t left = expected.size() - offset;
    const std::size_t want = left > kBlock ? kBlock : left + 1;
    const std::size_t got = file.ReadAt(static_cast<std::int64_t>(offset), scratch_.data(), want);
    if (got > left || std::memcmp(scratch_.data(), expected.data() + offset, got) != 0) {
      return false;
    }
    offset += got;
    if (got < want) return offset == expected.size();
  }
}

void CatalogueLookup::Parse(const std::string& catalogue_path) {
  parsed_ = false;
  positions_.clear();
  bytes_.swap(read_);
  path_ = catalogue_path;
  CatalogueReader reader(bytes_, catalogue_path);
  while (!reader.AtEnd()) {
    const CatalogueFields record = reader.NextFields();
    // The later record of a name wins.
    positions_.insert_or_assign(record.name,
                                ParsePosition(record.position, record.line, catalogue_path));
  }
  parsed_ = true;
}

}  // namespace fenwold
