// The tool as whole processes, against the fastest shell peers that give the same bytes:
// - `show` of a 1 KB entry on catalogues of 1k to 1M records, against grep -F finding the last
//   record of that name, dd reading a window of the archive, head and tr cutting it at the first
//   zero byte and iconv converting the code page to UTF-8, and against the same with the record
//   (near the catalogue's end) found by tac and grep -m1 reading from the end; a record near the
//   start against grep -F | tail -n 1 and against grep -m1, which stops at it;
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

// The second record of every catalogue: a name found near the start, whose entry is a hole.
constexpr const char* kNearStartName = "Sound Settings 1000001";

Command ToolShow(const Fixture& f, const std::string& name = EntryOf(kShownEntry).name) {
  return {kTool, "--gob", f.archive, "--catalogue", f.catalogue, "show", name};
}

// The ways of finding the line of the last record of "$1" in the catalogue "$2".
// The last line holding "NAME,", the whole catalogue read.
constexpr const char* kGrepTail = "grep -F -- \"$1,\" \"$2\" | tail -n 1";
// The first such line, the reading stopped there: the same line only where the name is unique.
constexpr const char* kGrepFirst = "grep -m1 -F -- \"$1,\" \"$2\"";
// The first such line from the end, read backwards.
constexpr const char* kTacGrep = "tac \"$2\" | grep -m1 -F -- \"$1,\"";

Command ShellShow(const Fixture& f, const std::string& name = EntryOf(kShownEntry).name,
                  const char* find_line = kGrepTail) {
  // The line gives the position after its comma, its CR dropped.
  const std::string script =
      std::string("line=$(") + find_line + ") && pos=${line##*,} && " +
      "pos=${pos%\"$(printf '\\r')\"} && "
      "dd if=\"$3\" iflag=skip_bytes,count_bytes bs=64K skip=$((pos - 1)) count=" +
      std::to_string(kShellWindow) +
      " status=none | head -z -n 1 | tr -d '\\0' | iconv -f CP1252 -t UTF-8";
  return {"sh", "-c", script, "sh", name, f.catalogue, f.archive};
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
// The record near the end (the one above) found from the end by the peer; the record near the
// start against both readings of the whole catalogue and the one that stops at it.
void ShowEndTac(benchmark::State& state) {
  const Fixture& f = FixtureArg(state);
  const Command peer = ShellShow(f, EntryOf(kShownEntry).name, kTacGrep);
  if (!SameOutput(ToolShow(f), peer)) return state.SkipWithError("show: outputs differ");
  Measure(state, peer);
}
void ShowStartTool(benchmark::State& state) {
  const Fixture& f = FixtureArg(state);
  if (!SameOutput(ToolShow(f, kNearStartName), ShellShow(f, kNearStartName))) {
    return state.SkipWithError("show: outputs differ");
  }
  Measure(state, ToolShow(f, kNearStartName));
}
void ShowStartShell(benchmark::State& state) {
  Measure(state, ShellShow(FixtureArg(state), kNearStartName));
}
void ShowStartFirst(benchmark::State& state) {
  const Fixture& f = FixtureArg(state);
  const Command peer = ShellShow(f, kNearStartName, kGrepFirst);
  if (!SameOutput(ToolShow(f, kNearStartName), peer)) {
    return state.SkipWithError("show: outputs differ");
  }
  Measure(state, peer);
}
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
FENWOLD_TOOL_BENCH(ShowEndTac, "tool_show/tac");
FENWOLD_TOOL_BENCH(ShowStartTool, "tool_show_start/tool");
FENWOLD_TOOL_BENCH(ShowStartShell, "tool_show_start/shell");
FENWOLD_TOOL_BENCH(ShowStartFirst, "tool_show_start/grep_m1");
FENWOLD_TOOL_BENCH(ListTool, "tool_list/tool");
FENWOLD_TOOL_BENCH(ListCut, "tool_list/cut");
FENWOLD_TOOL_BENCH(ListSed, "tool_list/sed");
BENCHMARK(ExportTool)->Name("tool_export/tool")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExportShell)->Name("tool_export/shell")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace fenwold::bench

BENCHMARK_MAIN();
