// The benchmarks' shared fixture: a temporary program folder holding a 100k-record catalogue
// "List.txt" and a sparse archive long enough for the patch regions, whose last catalogue record
// names a 1 MB entry of CRLF config text. Plus the in-memory settings store and the dialog
// backend the editor window is built with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace fenwold::bench {

inline constexpr int kCatalogueRecords = 100000;
inline constexpr std::size_t kEntryBytes = 1000000;

struct Fixture {
  std::string folder;              // the program folder
  std::string catalogue;           // folder/List.txt
  std::string archive;             // folder/fenwold_pc.gob, sparse
  std::vector<std::string> names;  // every record's name, in file order (all ASCII)
  std::string last_name;
  std::int32_t last_position = 0;  // 1-based, of the 1 MB entry
  std::string entry;               // its bytes, without the terminating zero
};

// Made on first use in a fresh temporary folder, removed when the process ends.
const Fixture& SharedFixture();

// A private folder for XDG_CONFIG_HOME and the like, made once per process.
const std::string& PrivateConfigFolder();

// The peak resident set size of this process (VmHWM), in kibibytes; -1 when unknown.
long PeakRssKib();

}  // namespace fenwold::bench
