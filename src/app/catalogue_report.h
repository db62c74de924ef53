// What the editor writes to standard error when it finds no catalogue. Its designed message box
// says only "Unable to find LIST.TXT"; a user who started it from a terminal reads there where
// it looked.
#pragma once

#include <string>
#include <vector>

namespace fenwold {

// The places looked in, one a line in the order they were tried, and how to go on; `gob_path`
// is the archive chosen in the settings (none yet: its folder was not among the places).
std::string NoCatalogueReport(const std::vector<std::string>& places, const std::string& gob_path);

}  // namespace fenwold
