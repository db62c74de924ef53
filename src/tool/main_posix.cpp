// fenwold-cfg on POSIX systems: arguments and standard streams are bytes, passed as they are.
#include <iostream>
#include <string>
#include <vector>

#include "platform/settings_store.h"
#include "tool/cli.h"
#include "tool/process.h"

int main(int argc, char** argv) {
  fenwold::PrepareStandardStreams();  // before anything opens a file
  const std::vector<std::string> args(argv + 1, argv + argc);
  fenwold::UserSettingsStore settings;
  fenwold::SignalDeferral deferral;
  const fenwold::CliEnvironment env{settings, fenwold::ProgramFolder(), &deferral};
  return fenwold::RunCli(args, std::cin, std::cout, std::cerr, env);
}
