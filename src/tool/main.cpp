// fenwold-cfg: the editor's archive and patch commands for scripts and terminals.
#include <QCoreApplication>
#include <iostream>
#include <string>
#include <vector>

#include "platform/qt_settings.h"
#include "tool/cli.h"
#include "tool/process.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
  fenwold::PrepareStandardStreams();  // before anything opens a file
  fenwold::InstallTestFaultFromEnvironment();
  // Taken before Qt sees them, as the bytes the shell passed.
  const std::vector<std::string> args(argv + 1, argv + argc);
#ifdef _WIN32
  // Entry bytes must pass through unchanged, CR and LF included.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  QCoreApplication app(argc, argv);  // for the settings store and the program's folder
  fenwold::QtSettingsStore settings;
  fenwold::SignalDeferral deferral;
  const fenwold::CliEnvironment env{settings, fenwold::ProgramFolder(), &deferral};
  return fenwold::RunCli(args, std::cin, std::cout, std::cerr, env);
}
