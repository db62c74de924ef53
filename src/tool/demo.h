// A demo archive and catalogue for trying the editor and the tool without a game install: a
// sparse archive long enough for every patch region, with a few sample configuration entries.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace fenwold {

inline constexpr const char* kArchiveFileName = "fenwold_pc.gob";

// The smallest archive that holds every patch region, rounded up to whole 2048-byte sectors.
inline constexpr std::int64_t kDemoArchiveSize = 0x2152E800;

inline constexpr std::string_view kLoneLineEndsEntry = "Mods (saved on Linux)";

struct DemoEntry {
  std::string_view name;  // UTF-8
  std::int64_t offset;    // 0-based offset of the text in the archive
  std::string_view text;  // UTF-8; every character has a Windows-1252 byte
};

// The entries in catalogue order; the first one is harmless to edit. All are CRLF text but the
// last, kLoneLineEndsEntry, whose lines end as a Unix tool leaves them, with one lone CR.
std::span<const DemoEntry> DemoEntries();

// The catalogue "List.txt" for DemoEntries(): Windows-1252, CRLF lines of "name,position".
std::string DemoCatalogue();

// Writes folder/fenwold_pc.gob and folder/List.txt, creating the folder when missing. Files left
// by an earlier demo are replaced; any other existing file of those names is refused, before
// anything is written, unless `replace_any` is set.
void MakeDemo(const std::string& folder, bool replace_any);

}  // namespace fenwold
