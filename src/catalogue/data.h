// The catalogue as read once into memory: its bytes and where each record's fields lie in them,
// shared by the editor's list, which shows the names, and its lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"

namespace fenwold {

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

// Reads the records of catalogue bytes (a leading byte-order mark skipped). Raises the reader's
// errors for a record that cannot be read. `for_lookup`: every position is checked, the first bad
// one kept in bad_position; of a bad position followed by an unreadable record, the position's
// error is raised instead, as a scan that reads every position meets it first.
std::shared_ptr<CatalogueData> ParseCatalogue(ByteBlock bytes, const std::string& file_name,
                                              bool for_lookup);

// The records of the catalogue, what follows any byte-order mark.
std::string_view RecordsOf(const CatalogueData& data);

// The error of record k's position (0-based), naming the line the record starts on, which is
// found by reading the records again: meant only for an error.
Error PositionErrorAt(const CatalogueData& data, std::size_t k, const std::string& file_name);

}  // namespace fenwold
