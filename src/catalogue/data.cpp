#include "catalogue/data.h"

#include <array>
#include <limits>
#include <utility>

#include "catalogue/reader.h"
#include "platform/error.h"
#include "platform/file.h"
#include "text/codepage.h"

namespace fenwold {

std::string_view RecordsOf(const CatalogueData& data) {
  std::string_view all = data.bytes.view();
  if (data.utf8) all.remove_prefix(kUtf8Mark.size());
  return all;
}

Error PositionErrorAt(const CatalogueData& data, std::size_t k, const std::string& file_name) {
  CatalogueReader reader(RecordsOf(data), file_name);
  CatalogueFields fields;
  for (std::size_t i = 0; i <= k; ++i) {
    reader.AtEnd();
    fields = reader.NextFields();
  }
  return PositionError(fields.position, fields.line, file_name);
}

std::string CatalogueNames::operator[](std::size_t i) const {
  const std::string_view bytes = Bytes(i);
  return utf8() ? std::string(bytes) : Cp1252ToUtf8(bytes);
}

namespace {

// The catalogue of these bytes with no record read yet, room made for every record it can hold.
std::shared_ptr<CatalogueData> NewCatalogue(ByteBlock bytes, const std::string& file_name) {
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw Error(kErrOutOfMemory,
                "Out of memory: the catalogue '" + file_name + "' is larger than 4 GB");
  }
  auto data = std::make_shared<CatalogueData>();
  data->bytes = std::move(bytes);
  data->utf8 = data->bytes.view().starts_with(kUtf8Mark);
  // Every record takes at least two bytes, a separator and one more, so this many records is
  // enough for any file: the records never move once read. Only their pages are ever touched.
  data->records.reserve(RecordsOf(*data).size() / 2 + 1);
  return data;
}

// ParseCatalogue's reading of the records into `data` (made by NewCatalogue).
void ReadRecords(CatalogueData& data, const std::string& file_name, bool for_lookup) {
  const char* const base = data.bytes.data();
  CatalogueReader reader(RecordsOf(data), file_name);
  std::array<CatalogueFields, 256> batch;  // plain records, taken a run at a time
  const auto add = [&](const CatalogueFields& fields) {
    data.records.push_back({static_cast<std::uint32_t>(fields.name.data() - base),
                            static_cast<std::uint32_t>(fields.name.size()),
                            static_cast<std::uint32_t>(fields.position.data() - base),
                            static_cast<std::uint32_t>(fields.position.size())});
  };
  try {
    for (;;) {
      const std::size_t plain = reader.NextPlain(batch.data(), batch.size());
      if (plain > 0) {
        // A plain record's position is valid by its form.
        for (std::size_t k = 0; k < plain; ++k) add(batch[k]);
      } else if (reader.AtEnd()) {
        break;
      } else {
        const CatalogueFields fields = reader.NextFields();
        if (for_lookup && !data.bad_position && !IsPosition(fields.position)) {
          data.bad_position = data.records.size();
        }
        add(fields);
      }
    }
  } catch (const Error&) {
    // It came first in the file.
    if (data.bad_position) throw PositionErrorAt(data, *data.bad_position, file_name);
    throw;
  }
}

}  // namespace

std::shared_ptr<CatalogueData> ParseCatalogue(ByteBlock bytes, const std::string& file_name,
                                              bool for_lookup) {
  std::shared_ptr<CatalogueData> data = NewCatalogue(std::move(bytes), file_name);
  ReadRecords(*data, file_name, for_lookup);
  return data;
}

}  // namespace fenwold
