/*
 * Finds the program's per-user folder under APPDATA; an unset or empty variable gives empty text.
 */
#include "ground/user_config.h"

#include <cstdlib>

namespace fenwold {

std::string UserConfigFolder() {
  const char* app_data = std::getenv("APPDATA");
  if (!app_data || !*app_data) return {};
  std::string base = app_data;
  if (base.back() != '\\' && base.back() != '/') base += '\\';
  return base + "Fenwold";
}

}  // namespace fenwold
