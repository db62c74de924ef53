// The command-line tool fenwold-cfg: viewing and writing archive entries, patch export and import,
// the stored archive choice and the demo, as one function that tests can call in-process.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "platform/settings_store.h"

namespace fenwold {

// What the tool takes from its surroundings, so tests can run it against a private folder.
struct CliEnvironment {
  SettingsStore& settings;     // the default of --gob, and what set-gob writes
  std::string program_folder;  // where the default catalogue "List.txt" lies
  // What holds off interruptions while the archive is written (the process's signals); none in
  // tests that run the commands in-process.
  CriticalSection* critical = nullptr;
  int lock_wait_ms = 3000;          // how long a write waits for another writer to finish
  std::string journal_folder = {};  // the undo journals; empty: in the user's state folder
};

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Runs one call. `args` are the arguments after the program name. Text goes to `out`, messages
// ("fenwold-cfg: ...") to `err`; the result is the exit status.
int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err, const CliEnvironment& env);

}  // namespace fenwold
