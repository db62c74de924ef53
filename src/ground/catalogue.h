// The entry catalogue "List.txt": comma-delimited records of an entry name and a 1-based archive
// position, read with the classic sequential-input rules. Each use reads the file afresh.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ground/file.h"

namespace fenwold {

inline constexpr const char* kCatalogueName = "List.txt";

// The catalogue path beside the program: the folder, a separator and "List.txt".
std::string CataloguePath(const std::string& program_folder);

struct CatalogueRecord {
  std::string name;      // code-page bytes, quotes and surrounding spaces removed
  std::string position;  // the field as text
  int line = 0;          // line on which the record starts
};

// A record as views into the catalogue's bytes, valid while they are.
struct CatalogueFields {
  std::string_view name;
  std::string_view position;
  int line = 0;
};

// Sequential reader over the bytes of a catalogue. `file_name` only labels the errors.
class CatalogueReader {
 public:
  CatalogueReader(std::string_view bytes, std::string file_name);

  // The end-of-file test made before each record; blank lines between records are passed over.
  bool AtEnd();
  // Reads one record; raises kErrInputPastEnd when the end of the file cuts it short and
  // kErrInvalidCall for text after a closing quote, each naming the file and the line.
  CatalogueRecord Next();
  // The same without copying the fields: a 100k-record catalogue is read on every selection.
  CatalogueFields NextFields();

 private:
  enum class Sep { Comma, LineEnd, End };
  std::string_view ReadField(Sep& sep);
  [[noreturn]] void Fail(int number, const std::string& what, int line) const;

  std::string_view bytes_;
  std::string file_name_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Parses a position field: an optional sign and decimal digits within the 32-bit signed range.
// Raises kErrTypeMismatch naming the file and line otherwise.
std::int32_t ParsePosition(const CatalogueRecord& record, const std::string& file_name);
std::int32_t ParsePosition(std::string_view position, int line, const std::string& file_name);

// Names as UTF-8 in one buffer: 100k of them are a few allocations, not 100k.
class CatalogueNames {
 public:
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }
  void AppendCp1252(std::string_view name);  // converted to UTF-8
  void ReserveText(std::size_t bytes) { text_.reserve(bytes); }

 private:
  std::string text_;               // the names back to back
  std::vector<std::size_t> ends_;  // where each one ends in text_
};

// Every record's name in file order, as UTF-8 (the position is not looked at).
CatalogueNames ReadCatalogueNames(const std::string& catalogue_path);
// The same as separate strings.
std::vector<std::string> FillFileList(const std::string& catalogue_path);

// The position of the last record whose name equals `name` (UTF-8) exactly, or none. Every
// record's position is read as a 32-bit integer, so a malformed one anywhere is an error.
std::optional<std::int32_t> FindEntryPos(const std::string& catalogue_path,
                                         const std::string& name);

// FindEntryPos for repeated lookups, with the same results and errors. Each lookup reads the
// catalogue afresh; when the bytes read are exactly those of the previous successful lookup, the
// records parsed then answer it, instead of parsing the same bytes again. The editor looks up a
// catalogue of up to a hundred thousand records on every selection.
class CatalogueLookup {
 public:
  CatalogueLookup() = default;
  // The parsed names point into bytes_, so the object stays where it is.
  CatalogueLookup(const CatalogueLookup&) = delete;
  CatalogueLookup& operator=(const CatalogueLookup&) = delete;

  std::optional<std::int32_t> Find(const std::string& catalogue_path, const std::string& name);

 private:
  void Parse(const std::string& catalogue_path);
  // True when the open file holds exactly `expected`, found by reading it to its end.
  bool HoldsBytes(File& file, std::string_view expected);

  bool parsed_ = false;  // bytes_ and positions_ belong to path_
  std::string path_;
  std::string bytes_;    // the catalogue as last parsed
  std::string read_;     // the latest reading, kept so that its memory is reused
  std::string scratch_;  // one block of a reading that is compared with bytes_
  std::unordered_map<std::string_view, std::int32_t> positions_;  // name -> last record's
};

// The whole file as bytes, read in large blocks; raises the file layer's errors. The second form
// reads into `bytes`, reusing its memory.
std::string ReadWholeFile(const std::string& path);
void ReadWholeFile(const std::string& path, std::string& bytes);
void ReadWholeFile(File& file, std::string& bytes);  // from the start of an open file

}  // namespace fenwold
