/*
 * Launches children with posix_spawn and collects them with waitpid. SpawnChild serves RunChild,
 * which waits at once and turns the wait status into an exit code, and RunningChild, which keeps
 * the pid until KillHard kills and reaps the child. A failed spawn comes back as -1, and neither
 * of them then waits or signals.
 */
#include "support/process_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fenwold::test {

pid_t SpawnChild(const ChildProcess& child) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, child.stdin_path.c_str(), O_RDONLY, 0);
  if (child.close_stdout) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, child.stdout_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(&actions, 2, child.stderr_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added, so relative stream paths are opened from the
  // test's own folder before the child moves to cwd.
  if (!child.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, child.cwd.c_str());

  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : child.environment) {
      // The = is part of the match, so setting HOME drops HOME=/x but keeps HOMEPAGE=/y.
      replaced = replaced || entry.rfind(name + "=", 0) == 0;
    }
    if (!replaced) env_text.push_back(entry);
  }
  for (const auto& [name, value] : child.environment) env_text.push_back(name + "=" + value);
  // Pointers are taken only once env_text is complete, since its growth could move the strings.
  // argv below follows the same order.
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);

  std::vector<std::string> argv_text = {child.program};
  argv_text.insert(argv_text.end(), child.args.begin(), child.args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, child.program.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

int RunChild(const ChildProcess& child) {
  const pid_t pid = SpawnChild(child);
  if (pid < 0) return -1;
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

RunningChild::RunningChild(const ChildProcess& child) : id_(SpawnChild(child)) {}

RunningChild::~RunningChild() { KillHard(); }

void RunningChild::KillHard() {
  // With an id of -1, kill would signal every process it may reach; after a first KillHard the old
  // pid may belong to another process.
  if (id_ <= 0) return;
  ::kill(static_cast<pid_t>(id_), SIGKILL);
  int wstatus = 0;
  ::waitpid(static_cast<pid_t>(id_), &wstatus, 0);
  id_ = -1;
}

PrivateSettings::PrivateSettings(const std::string& folder) : folder_(folder), root_(folder) {}

PrivateSettings::~PrivateSettings() = default;

std::vector<std::pair<std::string, std::string>> PrivateSettings::Environment() const {
  return {{"XDG_CONFIG_HOME", folder_}, {"XDG_STATE_HOME", folder_ + "/state"}, {"HOME", folder_}};
}

std::string ProgramFileName(const std::string& name) { return name; }

}  // namespace fenwold::test
