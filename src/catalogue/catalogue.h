// The entry catalogue "List.txt": where it lies beside the program, and the readings of the whole
// file that the list and the tool make. Its parts: the record rules (reader.h), the catalogue
// read into memory (data.h) and the editor's repeated lookup with its index (lookup.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/data.h"
#include "catalogue/lookup.h"
#include "catalogue/reader.h"
#include "platform/error.h"
#include "platform/file.h"

namespace fenwold {

inline constexpr const char* kCatalogueName = "List.txt";

// The catalogue path in a folder: the folder, the platform's separator and "List.txt".
std::string CataloguePath(const std::string& program_folder);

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
// A large catalogue is read in parts at once (FindLastPositionInParts), as many as its size is
// worth, up to eight.
std::optional<std::int32_t> FindLastPosition(std::string_view records,
                                             const std::optional<std::string>& wanted,
                                             const std::string& file_name);
// The same reading cut into up to `parts` stretches that begin at line starts, each read at once
// (on threads of their own when `threads`, but the first) as if a record began there, and then
// joined in file order: a stretch's reading stands for the records from its start only when the
// reading before it stopped exactly there, between two records; otherwise the records from where
// that reading stopped are read again. So the result, the record found and the error raised
// (number and text, its line included), are those of the reading from the start whatever the
// records hold, and the parts only change how soon it comes. One part is the plain forward
// reading.
std::optional<std::int32_t> FindLastPositionInParts(std::string_view records,
                                                    const std::optional<std::string>& wanted,
                                                    const std::string& file_name, std::size_t parts,
                                                    bool threads = true);
// The position of the last record whose name equals `name` (UTF-8) exactly, or none. Every
// record's position is read as a 32-bit integer, so a malformed one anywhere is an error. One
// reading of the file (FindLastPosition), mapped where it can be: nothing of it is kept.
std::optional<std::int32_t> FindEntryPos(const std::string& catalogue_path,
                                         const std::string& name);

}  // namespace fenwold
