// The tool as whole processes, against the shell doing the same job: `show` of the last of
// 100k catalogue records (a 1 MB entry) against awk finding its position and dd reading a
// window cut at the first zero byte, and `export` against 109 dd calls copying the patch
// blocks. Every child runs with a private XDG_CONFIG_HOME; output goes to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_fixture.h"
#include "patch/regions.h"

extern char** environ;

namespace fenwold::bench {
namespace {

constexpr const char* kTool = FENWOLD_CFG_PATH;
// The shell reads a window twice the entry's length and cuts it at the first zero byte.
constexpr std::size_t kShellWindow = 2 * kEntryBytes;

std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env = {"XDG_CONFIG_HOME=" + PrivateConfigFolder(), "LC_ALL=C"};
  for (const char* name : {"PATH", "HOME", "TMPDIR"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

// Runs a program to its end with standard output sent to `out`; true when it exits with 0.
bool Run(const std::vector<std::string>& args, const std::string& out = "/dev/null") {
  static const std::vector<std::string> env_strings = ChildEnvironment();
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env_strings) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> ToolShow() {
  const Fixture& f = SharedFixture();
  return {kTool, "--gob", f.archive, "--catalogue", f.catalogue, "show", f.last_name};
}

std::vector<std::string> ShellShow() {
  const Fixture& f = SharedFixture();
  // $2+0 drops the CR of the CRLF line end; the last record of that name wins, as in the tool.
  const std::string script =
      "pos=$(awk -F, -v n=\"$1\" '$1 == n { p = $2 + 0 } END { print p }' \"$2\") && "
      "dd if=\"$3\" iflag=skip_bytes,count_bytes bs=1M skip=$((pos - 1)) count=" +
      std::to_string(kShellWindow) + " status=none | head -z -n 1 | tr -d '\\0'";
  return {"sh", "-c", script, "sh", f.last_name, f.catalogue, f.archive};
}

const std::string& PatchTarget() {
  static const std::string path = SharedFixture().folder + "/bench.cfg";
  return path;
}

std::vector<std::string> ToolExport() {
  const Fixture& f = SharedFixture();
  return {kTool, "--gob", f.archive, "--catalogue", f.catalogue, "export", PatchTarget()};
}

// One dd per patch block, straight from the region table.
std::vector<std::string> ShellExport() {
  static const std::string script_path = SharedFixture().folder + "/export.sh";
  static const bool written = [] {
    std::ostringstream script;
    script << ": > \"$2\"\n";
    for (const PatchBlock& block : PatchBlocks()) {
      script << "dd if=\"$1\" of=\"$2\" iflag=skip_bytes,count_bytes oflag=seek_bytes "
                "conv=notrunc bs=4096 status=none skip="
             << block.archive_position - 1 << " count=" << block.length
             << " seek=" << block.patch_offset << "\n";
    }
    std::ofstream(script_path) << script.str();
    return true;
  }();
  (void)written;
  return {"sh", "-e", script_path, SharedFixture().archive, PatchTarget()};
}

void Measure(benchmark::State& state, const std::vector<std::string>& command, bool remove_target) {
  for (auto _ : state) {
    if (remove_target) ::unlink(PatchTarget().c_str());
    if (!Run(command)) {
      state.SkipWithError("the command failed");
      break;
    }
  }
}

// Both ways must give the same bytes, or the comparison means nothing.
bool SameOutputs() {
  const std::string folder = SharedFixture().folder;
  if (!Run(ToolShow(), folder + "/show.tool") || !Run(ShellShow(), folder + "/show.shell")) {
    return false;
  }
  if (Slurp(folder + "/show.tool") != Slurp(folder + "/show.shell")) return false;
  ::unlink(PatchTarget().c_str());
  if (!Run(ToolExport())) return false;
  const std::string tool_patch = Slurp(PatchTarget());
  if (!Run(ShellExport())) return false;
  return tool_patch.size() == kPatchSize && tool_patch == Slurp(PatchTarget());
}

void CheckedMeasure(benchmark::State& state, const std::vector<std::string>& command,
                    bool remove_target) {
  static const bool same = SameOutputs();
  if (!same) return state.SkipWithError("the tool and the shell disagree");
  Measure(state, command, remove_target);
}

void ShowTool(benchmark::State& state) { CheckedMeasure(state, ToolShow(), false); }
void ShowShell(benchmark::State& state) { CheckedMeasure(state, ShellShow(), false); }
void ExportTool(benchmark::State& state) { CheckedMeasure(state, ToolExport(), true); }
void ExportShell(benchmark::State& state) { CheckedMeasure(state, ShellExport(), true); }

BENCHMARK(ShowTool)->Name("tool_show/tool")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ShowShell)->Name("tool_show/shell")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExportTool)->Name("tool_export/tool")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExportShell)->Name("tool_export/shell")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace fenwold::bench

BENCHMARK_MAIN();
