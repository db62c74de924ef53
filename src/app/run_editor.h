// The editor program once Qt has started: the window on the given settings and program folder,
// until it is closed.
#pragma once

#include <cstdio>
#include <string>

#include "commands/view.h"

namespace fenwold {

class CatalogueReadAhead;
class QtCommonDialogBackend;

// Loads and shows the window and runs the event loop. Returns the program's exit status: 1 when
// the start-up refused to go on (its message has been shown), else the event loop's result.
// Without a catalogue, the places looked in are written to `console` before the message.
// `ahead`: the catalogue's reading made ahead, if any (Editor::ReadCatalogueAhead).
int RunEditor(SettingsStore& settings, const std::string& program_folder,
              QtCommonDialogBackend& dialogs, std::FILE* console,
              CatalogueReadAhead* ahead = nullptr);

}  // namespace fenwold
