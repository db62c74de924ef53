// The per-user configuration folder of the program, where a user who cannot write the program's
// own folder keeps the catalogue "List.txt" (next to the settings file Fenwold.ini).
#pragma once

#include <string>

namespace fenwold {

// $XDG_CONFIG_HOME/Fenwold, or ~/.config/Fenwold when that is unset or not absolute, on POSIX;
// %APPDATA%\Fenwold on Windows. Empty when the environment names no such folder. The folder may
// not exist.
std::string UserConfigFolder();

}  // namespace fenwold
