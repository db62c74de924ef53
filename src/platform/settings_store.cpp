// The parts of the settings store that are the same on every platform.
#include "platform/settings_store.h"

#include "platform/error.h"
#include "platform/settings_internal.h"

namespace fenwold {

namespace settings_internal {

void ThrowNotWritten(const std::string& where, const Error& cause) {
  throw Error(kErrPathAccess,
              "Unable to write the setting to '" + where + "' (" + cause.description() + ")");
}

}  // namespace settings_internal

UserSettingsStore::UserSettingsStore(std::string root) : root_(std::move(root)) {}

}  // namespace fenwold
