// The tool as whole processes, against the fastest shell peers that give the same bytes:
// - `show` of a 1 KB entry on catalogues of 1k to 1M records, against grep -F finding the last
//   record of that name, dd reading a window of the archive, head and tr cutting it at the first
//   zero byte and iconv converting the code page to UTF-8;
// - `list`, against `cut -d, -f1` (which does less: it keeps the quotes of quoted names) and
//   against a sed script that gives the same bytes;
// - `export`, against cat copying a 220349-byte patch and sync flushing it.
// Every child runs with a private XDG_CONFIG_HOME; output goes to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_fixture.h"
#include "patch/regions.h"

extern char** environ;

namespace fenwold::bench {
namespace {

constexpr const char* kTool = FENWOLD_CFG_PATH;
constexpr std::size_t kShownEntry = 1000;
// The shell reads a window twice the entry's length and cuts it at the first zero byte.
constexpr std::size_t kShellWindow = 2 * kShownEntry;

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

using Command = std::vector<std::string>;

Command ToolShow(const Fixture& f) {
  return {kTool, "--gob", f.archive, "--catalogue", f.catalogue, "show", EntryOf(kShownEntry).name};
}

Command ShellShow(const Fixture& f) {
  // The last line holding "NAME," gives the position after its comma, its CR dropped.
  const std::string script =
      "line=$(grep -F -- \"$1,\" \"$2\" | tail -n 1) && pos=${line##*,} && "
      "pos=${pos%\"$(printf '\\r')\"} && "
      "dd if=\"$3\" iflag=skip_bytes,count_bytes bs=64K skip=$((pos - 1)) count=" +
      std::to_string(kShellWindow) +
      " status=none | head -z -n 1 | tr -d '\\0' | iconv -f CP1252 -t UTF-8";
  return {"sh", "-c", script, "sh", EntryOf(kShownEntry).name, f.catalogue, f.archive};
}

Command ToolList(const Fixture& f) { return {kTool, "--catalogue", f.catalogue, "list"}; }
Command CutList(const Fixture& f) { return {"cut", "-d,", "-f1", f.catalogue}; }
// The same bytes as the tool for these catalogues (ASCII names, CRLF lines).
Command SedList(const Fixture& f) {
  return {"sed", "-E", "s/^\"([^\"]*)\",.*$/\\1/;t;s/,.*$//", f.catalogue};
}

const std::string& PatchTarget() {
  static const std::string path = SharedFixture().folder + "/bench.cfg";
  return path;
}
const std::string& PatchSource() {
  static const std::string path = SharedFixture().folder + "/source.cfg";
  return path;
}

Command ToolExport() {
  const Fixture& f = SharedFixture();
  return {kTool, "--gob", f.archive, "export", PatchTarget()};
}
Command ShellExport() {
  return {"sh", "-c", "cat \"$1\" > \"$2\" && sync \"$2\"", "sh", PatchSource(), PatchTarget()};
}

// The tool's output and the peer's, compared once before any timing.
bool SameOutput(const Command& tool, const Command& peer) {
  const std::string folder = SharedFixture().folder;
  if (!Run(tool, folder + "/out.tool") || !Run(peer, folder + "/out.peer")) return false;
  return Slurp(folder + "/out.tool") == Slurp(folder + "/out.peer");
}

bool SamePatch() {
  ::unlink(PatchTarget().c_str());
  if (!Run(ToolExport())) return false;
  const std::string tool_patch = Slurp(PatchTarget());
  std::ofstream(PatchSource(), std::ios::binary) << tool_patch;
  if (!Run(ShellExport())) return false;
  return tool_patch.size() == static_cast<std::size_t>(kPatchSize) &&
         tool_patch == Slurp(PatchTarget());
}

void Measure(benchmark::State& state, const Command& command, bool remove_target = false) {
  for (auto _ : state) {
    if (remove_target) ::unlink(PatchTarget().c_str());
    if (!Run(command)) return state.SkipWithError("the command failed");
  }
}

const Fixture& FixtureArg(const benchmark::State& state) {
  return FixtureOf(static_cast<int>(state.range(0)));
}

void ShowTool(benchmark::State& state) {
  const Fixture& f = FixtureArg(state);
  if (!SameOutput(ToolShow(f), ShellShow(f))) return state.SkipWithError("show: outputs differ");
  Measure(state, ToolShow(f));
}
void ShowShell(benchmark::State& state) { Measure(state, ShellShow(FixtureArg(state))); }
void ListTool(benchmark::State& state) {
  const Fixture& f = FixtureArg(state);
  if (!SameOutput(ToolList(f), SedList(f))) return state.SkipWithError("list: outputs differ");
  Measure(state, ToolList(f));
}
void ListCut(benchmark::State& state) { Measure(state, CutList(FixtureArg(state))); }
void ListSed(benchmark::State& state) { Measure(state, SedList(FixtureArg(state))); }
// Checked once, by whichever side runs first; the peer copies the tool's patch.
bool PatchesChecked() {
  static const bool same = SamePatch();
  return same;
}
void ExportTool(benchmark::State& state) {
  if (!PatchesChecked()) return state.SkipWithError("export: patches differ");
  Measure(state, ToolExport(), true);
}
void ExportShell(benchmark::State& state) {
  if (!PatchesChecked()) return state.SkipWithError("export: patches differ");
  Measure(state, ShellExport(), true);
}

void RecordCounts(benchmark::internal::Benchmark* b) {
  for (const int records : kRecordCounts) b->Arg(records);
}

#define FENWOLD_TOOL_BENCH(function, name) \
  BENCHMARK(function)->Name(name)->Apply(RecordCounts)->Unit(benchmark::kMillisecond)->UseRealTime()

FENWOLD_TOOL_BENCH(ShowTool, "tool_show/tool");
FENWOLD_TOOL_BENCH(ShowShell, "tool_show/shell");
FENWOLD_TOOL_BENCH(ListTool, "tool_list/tool");
FENWOLD_TOOL_BENCH(ListCut, "tool_list/cut");
FENWOLD_TOOL_BENCH(ListSed, "tool_list/sed");
BENCHMARK(ExportTool)->Name("tool_export/tool")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExportShell)->Name("tool_export/shell")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace fenwold::bench

BENCHMARK_MAIN();
