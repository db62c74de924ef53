#include "catalogue/catalogue.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/data.h"
#include "catalogue/reader.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"
#include "text/codepage.h"
#include "text/utf8.h"

namespace fenwold {

std::string CataloguePath(const std::string& program_folder) {
  return JoinPath(program_folder, kCatalogueName);
}

CatalogueNames ReadCatalogueNames(const std::string& catalogue_path) {
  File file(catalogue_path, File::Mode::Read);
  ByteBlock bytes = ReadAllBytes(file);
  file.Close();
  return CatalogueNames(ParseCatalogue(std::move(bytes), catalogue_path, false));
}

std::vector<std::string> FillFileList(const std::string& catalogue_path) {
  const CatalogueNames names = ReadCatalogueNames(catalogue_path);
  std::vector<std::string> list;
  list.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) list.push_back(names[i]);
  return list;
}

namespace {

// A catalogue's bytes, mapped rather than copied where they can be, the file closed once they are
// there; its records are what follows any byte-order mark.
class MappedCatalogue {
 public:
  explicit MappedCatalogue(const std::string& path)
      : file_(path, File::Mode::Read), contents_(file_) {
    file_.Close();
    records_ = contents_.view();
    utf8_ = records_.starts_with(kUtf8Mark);
    if (utf8_) records_.remove_prefix(kUtf8Mark.size());
  }
  std::string_view records() const { return records_; }
  bool utf8() const { return utf8_; }

 private:
  File file_;
  FileContents contents_;
  std::string_view records_;
  bool utf8_ = false;
};

// Reads a catalogue from its start, calling each(fields, utf8) for every record in file order;
// the fields view the file's bytes and are valid during the call.
template <class Each>
void ScanCatalogue(const std::string& path, Each&& each) {
  const MappedCatalogue catalogue(path);
  const bool utf8 = catalogue.utf8();
  CatalogueReader reader(catalogue.records(), path);
  std::array<CatalogueFields, 256> batch;  // plain records, taken a run at a time
  for (;;) {
    const std::size_t plain = reader.NextPlain(batch.data(), batch.size());
    for (std::size_t i = 0; i < plain; ++i) each(batch[i], utf8);
    if (plain == batch.size()) continue;
    if (reader.AtEnd()) return;
    each(reader.NextFields(), utf8);
  }
}

}  // namespace

void ForEachNameLine(const std::string& catalogue_path, char end,
                     const std::function<void(std::string_view)>& emit) {
  constexpr std::size_t kChunk = 1 << 16;
  std::string chunk;
  chunk.reserve(kChunk + 1024);
  ScanCatalogue(catalogue_path, [&](const CatalogueFields& fields, bool utf8) {
    if (utf8) {
      chunk.append(fields.name);
    } else {
      AppendCp1252AsUtf8(chunk, fields.name);
    }
    chunk.push_back(end);
    if (chunk.size() >= kChunk) {
      emit(chunk);
      chunk.clear();
    }
  });
  if (!chunk.empty()) emit(chunk);
}

std::optional<std::string> NameBytesFor(const std::string& name, bool utf8_catalogue) {
  // Plain ASCII is the same bytes in both encodings.
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (utf8_catalogue || ascii) return name;
  try {
    return EncodeCp1252(FromUtf8(name));
  } catch (const Error&) {
    return std::nullopt;  // a name outside the code page matches no record
  }
}

std::optional<std::int32_t> FindEntryPos(const std::string& catalogue_path,
                                         const std::string& name) {
  const MappedCatalogue catalogue(catalogue_path);
  return FindLastPosition(catalogue.records(), NameBytesFor(name, catalogue.utf8()),
                          catalogue_path);
}

}  // namespace fenwold
