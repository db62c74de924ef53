// Where the catalogue "List.txt" is looked for, one order for the editor and the tool.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"

namespace fenwold {

// The catalogue's possible paths, in the order they are tried: beside the program (where it has
// always been), in the user's configuration folder (for a program installed in a folder the user
// cannot write), then beside the archive `gob_path`. Empty folders and an empty archive path are
// left out, and a path already in the list is not repeated.
std::vector<std::string> CatalogueSearchPaths(const std::string& program_folder,
                                              const std::string& user_config_folder,
                                              const std::string& gob_path);
// The same with the user configuration folder of this environment (UserConfigFolder()).
std::vector<std::string> CatalogueSearchPaths(const std::string& program_folder,
                                              const std::string& gob_path);

// The first of `paths` that passes the existence test (IsOrdinaryFile), or none.
std::optional<std::string> FindCatalogue(const std::vector<std::string>& paths);

// The same with the stamp of the file found, taken by the same look at it.
struct FoundCatalogue {
  std::string path;
  FileStamp stamp;
};
std::optional<FoundCatalogue> FindCatalogueWithStamp(const std::vector<std::string>& paths);

}  // namespace fenwold
