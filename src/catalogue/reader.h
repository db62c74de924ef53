// The catalogue's record rules: comma-delimited records of an entry name and a 1-based archive
// position, read with the classic sequential-input rules, and the rule of a position field.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace fenwold {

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
  // `first_line` is the line number of the first byte, for bytes that continue a file.
  CatalogueReader(std::string_view bytes, std::string file_name, int first_line = 1);

  // The end-of-file test made before each record; blank lines between records are passed over.
  bool AtEnd();
  // Reads one record; raises kErrInputPastEnd when the end of the file cuts it short and
  // kErrInvalidCall for text after a closing quote, each naming the file and the line.
  CatalogueRecord Next();
  // The same without copying the fields.
  CatalogueFields NextFields();
  // Reads on over the records of the plain form nearly every record has, up to `max` of them
  // into `out`, and returns how many: an unquoted name without blanks at its ends, a comma, one
  // to nine decimal digits (so a valid position) and a line end. Stops before the first record
  // of any other form, and some bytes before the end, for NextFields to read on; the records and
  // lines are those NextFields would give.
  std::size_t NextPlain(CatalogueFields* out, std::size_t max);
  // Passes over plain records as NextPlain reads them without giving them out, judging whole
  // blocks of 64 bytes at once, and gives the last of them whose name is `name` (the bytes), if
  // any. Stops before the first record of any other form, and before the last record that starts
  // in the blocks judged, which may go on past them: sooner than NextPlain at times. The lines
  // are those NextFields would give.
  std::optional<CatalogueFields> SkipPlain(std::string_view name);

  // Has NextPlain and SkipPlain take no byte at or past `offset` into a record, as if the bytes
  // ended there; NextFields still reads each record whole. A reading that is to stop near an
  // offset so passes over no more than it must.
  void LimitPlain(std::size_t offset) { plain_end_ = std::min(offset, bytes_.size()); }

  // Where the reading stands: the offset of the next byte and its line.
  std::size_t offset() const { return pos_; }
  int line() const { return line_; }

 private:
  enum class Sep { Comma, LineEnd, End };
  std::string_view ReadField(Sep& sep);
  [[noreturn]] void Fail(int number, const std::string& what, int line) const;

  std::string_view bytes_;
  std::string file_name_;
  std::size_t pos_ = 0;
  int line_ = 1;
  std::size_t plain_end_;  // see LimitPlain
};

// Parses a position field: an optional sign and decimal digits within the 32-bit signed range.
// Raises kErrTypeMismatch naming the file and line otherwise.
std::int32_t ParsePosition(const CatalogueRecord& record, const std::string& file_name);
std::int32_t ParsePosition(std::string_view position, int line, const std::string& file_name);

// The value of a position field: an optional sign and decimal digits within the 32-bit signed
// range, or none.
std::optional<std::int32_t> PositionValue(std::string_view text);
// Whether PositionValue finds a value, without making it.
bool IsPosition(std::string_view text);
// The error ParsePosition raises for the field `text` of the record on `line`.
Error PositionError(std::string_view text, int line, const std::string& file_name);

}  // namespace fenwold
