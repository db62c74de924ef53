// Starting a program as a child process, for the tests of the built fenwold-cfg, with its
// standard streams on files and its settings in a place of the test's own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fenwold::test {

struct ChildProcess {
  std::string program;
  std::vector<std::string> args;  // after the program's name
  std::string stdin_path, stdout_path, stderr_path;
  bool close_stdout = false;  // start it with no standard output at all
  std::string cwd;            // empty: the test's own
  std::vector<std::pair<std::string, std::string>> environment;  // set or replaced
};

// Runs the child to its end; its exit status, or -1 when it could not be started or did not end
// normally.
int RunChild(const ChildProcess& child);

// A child left running, for the tests that end the tool in the middle of a write: KillHard ends it
// at once, as a power loss would end it (no handler of its own runs), and waits for its end.
class RunningChild {
 public:
  explicit RunningChild(const ChildProcess& child);  // started without waiting for it
  ~RunningChild();                                   // ends it as KillHard does if it still runs
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  bool started() const { return id_ > 0; }
  long id() const { return id_; }  // the process's number
  void KillHard();

 private:
  std::intptr_t handle_ = 0;  // the process's handle where there is one
  long id_ = -1;
};

// A settings store of a test's own, for the settings store of a child process: a folder on POSIX
// systems (XDG_CONFIG_HOME), a registry key of its own on Windows, removed with it. The child's
// per-user configuration folder is `folder` and its state folder `folder`/state on both.
class PrivateSettings {
 public:
  explicit PrivateSettings(const std::string& folder);
  ~PrivateSettings();
  PrivateSettings(const PrivateSettings&) = delete;
  PrivateSettings& operator=(const PrivateSettings&) = delete;

  // What UserSettingsStore takes as its root to read and write the same values.
  const std::string& root() const { return root_; }
  // The variables that send a child's settings there, and its configuration and state folders
  // (the catalogue's second place, the undo journals) into `folder`.
  std::vector<std::pair<std::string, std::string>> Environment() const;

 private:
  std::string folder_;
  std::string root_;
};

// The file name of a program: "fenwold-cfg" is "fenwold-cfg.exe" on Windows.
std::string ProgramFileName(const std::string& name);

}  // namespace fenwold::test
