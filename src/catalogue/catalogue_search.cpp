#include "catalogue/catalogue_search.h"

#include <algorithm>
#include <filesystem>

#include "catalogue/catalogue.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/user_config.h"
#include "text/text.h"

namespace fenwold {

std::vector<std::string> CatalogueSearchPaths(const std::string& program_folder,
                                              const std::string& user_config_folder,
                                              const std::string& gob_path) {
  std::vector<std::string> paths;
  const auto add = [&paths](const std::string& folder) {
    // Joined with the platform's separators throughout, as every place is named in a message.
    std::string path = CataloguePath(folder);
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  };
  add(program_folder);
  if (!user_config_folder.empty()) add(user_config_folder);
  if (!TrimSpaces(gob_path).empty()) add(Utf8FromPath(PathFromUtf8(gob_path).parent_path()));
  return paths;
}

std::vector<std::string> CatalogueSearchPaths(const std::string& program_folder,
                                              const std::string& gob_path) {
  return CatalogueSearchPaths(program_folder, UserConfigFolder(), gob_path);
}

std::optional<std::string> FindCatalogue(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (IsOrdinaryFile(path)) return path;
  }
  return std::nullopt;
}

std::optional<FoundCatalogue> FindCatalogueWithStamp(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (std::optional<FileStamp> stamp = OrdinaryFileStamp(path))
      return FoundCatalogue{path, *stamp};
  }
  return std::nullopt;
}

}  // namespace fenwold
