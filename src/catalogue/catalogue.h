// The entry catalogue "List.txt": comma-delimited records of an entry name and a 1-based archive
// position, read with the classic sequential-input rules.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"

namespace fenwold {

class CatalogueReadAhead;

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
};

// Parses a position field: an optional sign and decimal digits within the 32-bit signed range.
// Raises kErrTypeMismatch naming the file and line otherwise.
std::int32_t ParsePosition(const CatalogueRecord& record, const std::string& file_name);
std::int32_t ParsePosition(std::string_view position, int line, const std::string& file_name);

// A UTF-8 byte-order mark. A catalogue that starts with one (as some editors save it) is read
// as UTF-8 with the mark skipped; any other is read in the code page.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The catalogue as read once: its bytes in one block, and each record as the places of its name
// and of its position field in them. Shared by the list, which shows the names, and the lookup.
struct CatalogueData {
  struct Record {
    std::uint32_t name_offset;  // into bytes
    std::uint32_t name_size;
    std::uint32_t position_offset;  // the position field as text, not yet checked
    std::uint32_t position_size;
  };
  ByteBlock bytes;
  std::vector<Record, LargeAllocator<Record>> records;
  // For the lookup's reading: the first record whose position is not a 32-bit integer.
  std::optional<std::size_t> bad_position;
  bool utf8 = false;  // the bytes began with kUtf8Mark

  std::string_view NameBytes(std::size_t i) const {
    return std::string_view(bytes.data() + records[i].name_offset, records[i].name_size);
  }
  std::string_view PositionField(std::size_t i) const {
    return std::string_view(bytes.data() + records[i].position_offset, records[i].position_size);
  }
};

// The names of a catalogue in file order, straight from its bytes: no string is made per name.
// Copies share the bytes.
class CatalogueNames {
 public:
  CatalogueNames() = default;
  explicit CatalogueNames(std::shared_ptr<const CatalogueData> data) : data_(std::move(data)) {}

  std::size_t size() const { return data_ ? data_->records.size() : 0; }
  bool empty() const { return size() == 0; }
  // The name as UTF-8.
  std::string operator[](std::size_t i) const;
  // The name's bytes as the file holds them: in the code page, or UTF-8 when utf8().
  std::string_view Bytes(std::size_t i) const { return data_->NameBytes(i); }
  bool utf8() const { return data_ && data_->utf8; }

 private:
  std::shared_ptr<const CatalogueData> data_;
};

// What the lookups need of a catalogue beyond its records: name -> the last record of that name.
// Each record has an entry, 1 + the record's index, kept grouped by the top bits of its name's
// hash (about four records a group), with where each group starts, so that a lookup reads one
// place in the starts and compares the names of one small group.
class CatalogueIndex {
 public:
  void Clear();
  // Enters every name. Raises only for want of memory.
  void Build(const CatalogueData& data);
  bool built() const { return group_bits_ != 0; }
  // The last record named `name`, or none.
  std::optional<std::uint32_t> Find(const CatalogueData& data, std::string_view name) const;

 private:
  // The entries are first sorted by the top bits of the hash into regions small enough for the
  // processor's cache, then each region into its groups.
  static constexpr int kRegionBits = 8;
  static constexpr std::size_t kRegions = std::size_t{1} << kRegionBits;

  std::unique_ptr<std::uint32_t, LargeDeleter> entries_;
  std::unique_ptr<std::uint32_t, LargeDeleter> starts_;  // of each group, and the end
  int group_bits_ = 0;                                   // 0: no index made
};

// Reads the records of catalogue bytes (a leading byte-order mark skipped). Raises the reader's
// errors for a record that cannot be read. `for_lookup`: every position is checked, the first bad
// one kept in bad_position; of a bad position followed by an unreadable record, the position's
// error is raised instead, as a scan that reads every position meets it first.
std::shared_ptr<CatalogueData> ParseCatalogue(ByteBlock bytes, const std::string& file_name,
                                              bool for_lookup);

// Every record's name in file order (the position is not looked at).
CatalogueNames ReadCatalogueNames(const std::string& catalogue_path);
// The same as separate UTF-8 strings.
std::vector<std::string> FillFileList(const std::string& catalogue_path);

// Calls `emit` with the records' names as UTF-8, each followed by `end`, a block of lines at a
// time, reading the catalogue once (mapped where it can be) and making no string per name: what
// `list` prints.
// A malformed record raises its error after the lines before it have been given out.
void ForEachNameLine(const std::string& catalogue_path, char end,
                     const std::function<void(std::string_view)>& emit);

// The bytes that a name (UTF-8) has in a catalogue of the given kind; none when the name cannot
// be in it (a character outside the code page). Decoding is one-to-one, so equal bytes mean equal
// names.
std::optional<std::string> NameBytesFor(const std::string& name, bool utf8_catalogue);

// The position of the last of the records in `records` (catalogue bytes, any byte-order mark
// already skipped) whose name is the bytes `wanted`, or none; no record matches an unset name.
// Every record's position is read as a 32-bit integer, and the first error in file order is
// raised, as a reading record by record raises it. `file_name` only labels the errors.
std::optional<std::int32_t> FindLastPosition(std::string_view records,
                                             const std::optional<std::string>& wanted,
                                             const std::string& file_name);
// The position of the last record whose name equals `name` (UTF-8) exactly, or none. Every
// record's position is read as a 32-bit integer, so a malformed one anywhere is an error. One scan
// of the file, mapped where it can be: nothing of it is kept.
std::optional<std::int32_t> FindEntryPos(const std::string& catalogue_path,
                                         const std::string& name);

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
