// Whole processes, as a user meets the programs: each started from exec, pinned to cores, its
// side and its floor's or peer's alternated within every repetition (ours first in one, second
// in the next).
//
// - start-up: fenwold-config-editor from exec to its first paint, under an Xvfb server of its
//   own, against fenwold-bare-window --read-ahead (bare_window_main.cpp), which reads its names
//   while Qt starts as the editor reads its catalogue, at 1k, 100k and 1M records; at 1M also
//   against the same floor reading them once Qt has started, for context. The first paint is the
//   first drawing that the X server reports (its DAMAGE extension) inside the program's mapped
//   window; the program is then stopped, its peak resident set size (VmHWM) is read as the peak
//   memory at first paint, and it is killed. Neither program carries a hook for this: the editor is
//   the one that is shipped.
// - show of the 1 KB entry at 1M records, named by the catalogue's first record and by one of its
//   last, against `grep | tail -n 1` and `tac | grep -m1` pipelines that give the same bytes;
//   list against the fastest pipeline found that gives the same bytes (mawk), and `cut` (which
//   does less); export against `cat` + `sync` of the same patch.
// - a journaled write of the 1 KB entry and an import, against fenwold_least_journal (the least a
//   write-ahead journal does), each side on its own copy of the archive, the same bytes written
//   by both in each repetition; the copies are compared byte for byte before and after the
//   timing.
//
// Every output is checked byte-identical to the peer's before any timing. Results go to a JSON
// file that scripts/bench.sh turns into its whole-process table.
//
//   fenwold_process_bench [--repetitions N] [--cores LIST] [--server-core N] [--filter TEXT]
//                         [--json FILE]
//   --cores        the processors the timed programs run on (default 2-5); each pipeline's
//                  programs share them
//   --server-core  the processor of the X server and of this program (default 1)
//   --filter       only the cases whose name contains TEXT
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_fixture.h"
#include "catalogue/catalogue.h"
#include "patch/regions.h"
#include "platform/settings_store.h"

namespace fenwold::bench {
namespace {

constexpr const char* kTool = FENWOLD_CFG_PATH;
constexpr const char* kEditor = FENWOLD_EDITOR_PATH;
constexpr const char* kBareWindow = FENWOLD_BARE_WINDOW_PATH;
constexpr const char* kLeastJournal = FENWOLD_LEAST_JOURNAL_PATH;

constexpr int kStartupRecords[] = {1000, 100000, 1000000};
constexpr int kShowRecords = 1000000;
constexpr std::size_t kShownEntry = 1000;
constexpr int kWarmUpRepetitions = 2;
constexpr auto kPaintTimeout = std::chrono::seconds(30);

using Clock = std::chrono::steady_clock;
using Command = std::vector<std::string>;
using Environment = std::vector<std::string>;  // NAME=value

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "fenwold_process_bench: %s\n", what.c_str());
  std::exit(1);
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Die("cannot write " + path);
}

std::string Load() {
  std::string load = Slurp("/proc/loadavg");
  while (!load.empty() && load.back() == '\n') load.pop_back();
  return load;
}

// --- processors ---

// "2-5,7" as a set of processors.
cpu_set_t Cpus(const std::string& list) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::stringstream parts(list);
  for (std::string part; std::getline(parts, part, ',');) {
    const std::size_t dash = part.find('-');
    const int first = std::atoi(part.substr(0, dash).c_str());
    const int last = dash == std::string::npos ? first : std::atoi(part.substr(dash + 1).c_str());
    for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
  }
  if (CPU_COUNT(&set) == 0) Die("no processors in '" + list + "'");
  return set;
}

struct Pinning {
  cpu_set_t timed;  // the timed programs'
  cpu_set_t own;    // this program's and the X server's
};
Pinning g_pinning;

// --- children ---

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

std::string g_log = "/dev/null";  // the children's standard error

// Starts a timed program on the timed processors: this thread moves there for the spawn, which
// the child inherits, and back once the child has started. -1 when it cannot be started.
pid_t Spawn(const Command& command, const Environment& env, const std::string& out) {
  std::vector<char*> argv = Pointers(command);
  std::vector<char*> envp = Pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, g_log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  ::sched_setaffinity(0, sizeof g_pinning.timed, &g_pinning.timed);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  ::sched_setaffinity(0, sizeof g_pinning.own, &g_pinning.own);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

int Reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

bool Succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// Runs a program to its end; its time from the spawn to its end, when it exits with 0.
std::optional<double> RunTimed(const Command& command, const Environment& env,
                               const std::string& out = "/dev/null") {
  const Clock::time_point start = Clock::now();
  const pid_t pid = Spawn(command, env, out);
  if (pid < 0) return std::nullopt;
  const int status = Reap(pid);
  const Clock::time_point end = Clock::now();
  if (!Succeeded(status)) return std::nullopt;
  return Ms(end - start);
}

long PeakKibOf(pid_t pid) {
  const std::string status = Slurp("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("VmHWM:");
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

// --- the X server and the first paint ---

class XServer {
 public:
  XServer() {
    int fds[2];
    if (::pipe(fds) != 0) Die("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives this program
      ::sched_setaffinity(0, sizeof g_pinning.own, &g_pinning.own);
      ::close(fds[0]);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
               "1280x1024x24", "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) Die("cannot start Xvfb");
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    while (::poll(&wait, 1, 10000) > 0) {
      char c = 0;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (number.empty()) Die("Xvfb did not start (is it installed? scripts/install-deps.sh)");
    display_ = ":" + number;
  }
  ~XServer() {
    ::kill(pid_, SIGTERM);
    Reap(pid_);
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Watches the screen: the windows made on it (the root's children) and every drawing the server
// reports, as rectangles, through a DAMAGE object on the root window, which the drawing into any
// window on the screen damages.
class PaintWatch {
 public:
  explicit PaintWatch(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) Die("cannot connect to " + display);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
    if (damage == nullptr || !damage->present) Die("the X server has no DAMAGE extension");
    damage_event_ = damage->first_event + XCB_DAMAGE_NOTIFY;
    free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1),
                                        nullptr));
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
    xcb_damage_create(connection_, xcb_generate_id(connection_), root_,
                      XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    Sync();
  }
  ~PaintWatch() { xcb_disconnect(connection_); }

  // Before a start: waits until every window of the last one is gone, then forgets whatever the
  // server reported meanwhile (the screen drawn again where they were).
  void Settle() {
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(5);
    while (!windows_.empty() && Clock::now() < give_up) Next(give_up);
    windows_.clear();
    Sync();
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) free(event);
  }

  // The moment of the first drawing inside a mapped window; none before `give_up`.
  std::optional<Clock::time_point> FirstPaint(Clock::time_point give_up) {
    for (;;) {
      std::optional<Clock::time_point> painted = Next(give_up);
      if (!painted || *painted != Clock::time_point{}) return painted;
    }
  }

  // The size of the window painted last.
  std::pair<int, int> painted_size() const { return painted_size_; }

 private:
  struct Window {
    xcb_rectangle_t place{};
    bool mapped = false;
  };

  void Sync() {
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

  static bool Overlap(const xcb_rectangle_t& a, const xcb_rectangle_t& b) {
    return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.x < b.x + b.width &&
           b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  }

  // Handles one event: the moment it came when it is a drawing inside a mapped window, the zero
  // time point for any other; none when nothing came before `give_up`.
  std::optional<Clock::time_point> Next(Clock::time_point give_up) {
    xcb_generic_event_t* event = xcb_poll_for_event(connection_);
    while (event == nullptr) {
      if (xcb_connection_has_error(connection_)) Die("the X server went away");
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd wait{xcb_get_file_descriptor(connection_), POLLIN, 0};
      ::poll(&wait, 1, static_cast<int>(left.count()) + 1);
      event = xcb_poll_for_event(connection_);
    }
    const Clock::time_point came = Clock::now();
    std::optional<Clock::time_point> result = Clock::time_point{};
    const int type = event->response_type & 0x7f;
    if (type == XCB_CREATE_NOTIFY) {
      const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
      if (created->parent == root_) {
        windows_[created->window].place = {created->x, created->y, created->width, created->height};
      }
    } else if (type == XCB_CONFIGURE_NOTIFY) {
      const auto* configured = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (const auto found = windows_.find(configured->window); found != windows_.end()) {
        found->second.place = {configured->x, configured->y, configured->width, configured->height};
      }
    } else if (type == XCB_MAP_NOTIFY) {
      const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event);
      if (const auto found = windows_.find(mapped->window); found != windows_.end()) {
        found->second.mapped = true;
      }
    } else if (type == XCB_UNMAP_NOTIFY) {
      const auto* unmapped = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
      if (const auto found = windows_.find(unmapped->window); found != windows_.end()) {
        found->second.mapped = false;
      }
    } else if (type == XCB_DESTROY_NOTIFY) {
      windows_.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
    } else if (type == damage_event_) {
      const auto* damage = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
      for (const auto& [id, window] : windows_) {
        if (window.mapped && Overlap(window.place, damage->area)) {
          painted_size_ = {window.place.width, window.place.height};
          result = came;
          break;
        }
      }
    }
    free(event);
    return result;
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  int damage_event_ = -1;
  std::map<xcb_window_t, Window> windows_;
  std::pair<int, int> painted_size_{};
};

// The X server and the watch on it, started on first use.
struct Screen {
  XServer server;
  PaintWatch watch{server.display()};
};

Screen& TheScreen() {
  static Screen screen;
  return screen;
}

// --- what is measured ---

struct Sample {
  double ms = 0;
  long peak_kib = -1;  // the start-up's, at its first paint
};

// One side of a case; `round` counts the rounds from 0, the same for both sides of one.
using Side = std::function<std::optional<Sample>(int round)>;

struct Case {
  std::string name;   // e.g. "startup/1000000"
  std::string label;  // the table's
  std::string ours_label, peer_label;
  double target = 0;  // the ratio aimed at; 0 for context
  Side ours, peer;
  std::function<bool()> check;  // before the timing: the same output
  std::function<bool()> after;  // after it
  bool memory = false;          // its samples carry the peak memory
  std::vector<Sample> ours_samples, peer_samples;
};

Environment BaseEnvironment() {
  Environment env = {"LC_ALL=C"};
  for (const char* name : {"PATH", "HOME", "TMPDIR"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

std::string WorkFolder() {
  static const std::string folder = [] {
    const std::string path =
        std::filesystem::path(PrivateConfigFolder()).parent_path().string() + "/process";
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// A folder of the work folder, made private (the runtime folder must be).
std::string PrivateFolder(const std::string& name) {
  const std::string path = WorkFolder() + "/" + name;
  std::filesystem::create_directories(path);
  ::chmod(path.c_str(), 0700);
  return path;
}

// --- start-up ---

// The user's folders for one catalogue: List.txt (a hard link to the fixture's) in the
// configuration folder beside the settings file that names the archive, as a user who keeps the
// catalogue there has it; state, cache and data folders of their own.
Environment WindowEnvironment(const Fixture& fixture, const std::string& display) {
  const std::string home = PrivateFolder("user-" + std::to_string(fixture.records));
  const std::string config = home + "/config/" + kSettingsApp;
  std::filesystem::create_directories(config);
  const std::string catalogue = config + "/" + kCatalogueName;
  std::error_code ec;
  std::filesystem::remove(catalogue, ec);
  std::filesystem::create_hard_link(fixture.catalogue, catalogue);
  WriteFile(config + "/" + kSettingsApp + ".ini", "[CfgEditor]\nGOB=" + fixture.archive + "\n");
  Environment env = BaseEnvironment();
  env[0] = "LANG=C.UTF-8";
  env.push_back("DISPLAY=" + display);
  env.push_back("XDG_CONFIG_HOME=" + home + "/config");
  for (const char* name :
       {"XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
    env.push_back(std::string(name) + "=" +
                  PrivateFolder("user-" + std::to_string(fixture.records) + "/" + name));
  }
  return env;
}

std::optional<Sample> TimeToFirstPaint(PaintWatch& watch, const Command& program,
                                       const Environment& env) {
  watch.Settle();
  const Clock::time_point start = Clock::now();
  const pid_t pid = Spawn(program, env, "/dev/null");
  if (pid < 0) return std::nullopt;
  const std::optional<Clock::time_point> painted = watch.FirstPaint(start + kPaintTimeout);
  ::kill(pid, SIGSTOP);
  const long peak = PeakKibOf(pid);
  ::kill(pid, SIGKILL);
  Reap(pid);
  if (!painted) return std::nullopt;
  return Sample{Ms(*painted - start), peak};
}

// Both programs, run once to the end with their own report of how many names the list holds.
bool ListsAsLoaded(const Fixture& fixture, Command floor, const Environment& env) {
  const std::string expected = std::to_string(fixture.records) + " entries loaded\n";
  const std::string out = WorkFolder() + "/count.out";
  Environment smoke = env;
  smoke.push_back("FENWOLD_SMOKE_TEST=1");
  if (!RunTimed({kEditor}, smoke, out) || Slurp(out) != expected) return false;
  floor.push_back("--count");
  return RunTimed(floor, env, out) && Slurp(out) == expected;
}

// The floor reads its names ahead, while Qt starts, as the editor reads its catalogue; for
// context, at the largest catalogue, also a floor that reads them once Qt has started.
void AddStartups(std::vector<Case>& cases) {
  for (const int records : kStartupRecords) {
    for (const bool ahead : {true, false}) {
      if (!ahead && records != kStartupRecords[std::size(kStartupRecords) - 1]) continue;
      const Fixture& fixture = FixtureOf(records);
      const auto env = std::make_shared<Environment>();
      Case c;
      c.name = std::string(ahead ? "startup/" : "startup_unhurried/") + std::to_string(records);
      c.label = "window start-up, exec to first paint, " + RecordsLabel(records) + " records" +
                (ahead ? "" : ", against a floor that reads the names once Qt has started");
      c.ours_label = "fenwold-config-editor";
      c.peer_label = ahead ? "fenwold-bare-window --read-ahead" : "fenwold-bare-window";
      c.target = ahead ? 1.1 : 0;
      c.memory = true;
      const Command floor = ahead ? Command{kBareWindow, "--read-ahead"} : Command{kBareWindow};
      c.check = [&fixture, env, floor] {
        *env = WindowEnvironment(fixture, TheScreen().server.display());
        return ListsAsLoaded(fixture, floor, *env);
      };
      c.ours = [env](int) { return TimeToFirstPaint(TheScreen().watch, {kEditor}, *env); };
      c.peer = [env, floor](int) { return TimeToFirstPaint(TheScreen().watch, floor, *env); };
      cases.push_back(std::move(c));
    }
  }
}

// --- the tool's commands against shell peers ---

Environment ToolEnvironment() {
  Environment env = BaseEnvironment();
  env.push_back("XDG_CONFIG_HOME=" + PrivateFolder("tool-config"));
  env.push_back("XDG_STATE_HOME=" + PrivateFolder("tool-state"));
  return env;
}

// A side that runs a command to its end; `before` runs first, untimed.
Side Process(Command command, std::function<void()> before = {}) {
  return [command = std::move(command), before = std::move(before)](int) -> std::optional<Sample> {
    static const Environment env = ToolEnvironment();
    if (before) before();
    const std::optional<double> ms = RunTimed(command, env);
    if (!ms) return std::nullopt;
    return Sample{*ms};
  };
}

bool SameOutput(const Command& ours, const Command& peer) {
  static const Environment env = ToolEnvironment();
  const std::string a = WorkFolder() + "/ours.out", b = WorkFolder() + "/peer.out";
  if (!RunTimed(ours, env, a) || !RunTimed(peer, env, b)) return false;
  const std::string out = Slurp(a);
  return !out.empty() && out == Slurp(b);
}

// The archive part of both show pipelines: the entry's bytes from its position up to the first
// zero, in a window twice the entry's length, converted to UTF-8.
std::string ShellEntryText() {
  return "dd if=\"$3\" iflag=skip_bytes,count_bytes bs=64K skip=$((pos - 1)) count=" +
         std::to_string(2 * kShownEntry) +
         " status=none | head -z -n 1 | tr -d '\\0' | iconv -f CP1252 -t UTF-8";
}

// The position after the last comma of $line, its CR dropped.
constexpr const char* kShellPosition = "pos=${line##*,} && pos=${pos%\"$(printf '\\r')\"} && ";

void AddTool(std::vector<Case>& cases) {
  const Fixture& big = FixtureOf(kShowRecords);
  const std::string& gob = big.archive;
  const std::string first_name = "Controls, Player 0";      // the catalogue's first record
  const std::string last_name = EntryOf(kShownEntry).name;  // among its last four
  {
    Case c;
    c.name = "show_start/" + std::to_string(kShowRecords);
    c.label =
        "fenwold-cfg show, the record near the start, " + RecordsLabel(kShowRecords) + " records";
    c.ours_label = "fenwold-cfg show";
    c.peer_label = "grep -F | tail -n 1, dd, head -z, tr, iconv";
    c.target = 1.0;
    const Command ours = {kTool, "--gob", gob, "--catalogue", big.catalogue, "show", first_name};
    // The record is quoted: the peer looks for it with its quotes.
    const Command peer = {"sh",
                          "-c",
                          "line=$(grep -F -- \"\\\"$1\\\",\" \"$2\" | tail -n 1) && " +
                              std::string(kShellPosition) + ShellEntryText(),
                          "sh",
                          first_name,
                          big.catalogue,
                          gob};
    c.check = [ours, peer] { return SameOutput(ours, peer); };
    c.ours = Process(ours);
    c.peer = Process(peer);
    cases.push_back(std::move(c));
  }
  {
    Case c;
    c.name = "show_end/" + std::to_string(kShowRecords);
    c.label =
        "fenwold-cfg show, the record near the end, " + RecordsLabel(kShowRecords) + " records";
    c.ours_label = "fenwold-cfg show";
    c.peer_label = "tac | grep -F -m1, dd, head -z, tr, iconv";
    c.target = 1.0;
    const Command ours = {kTool, "--gob", gob, "--catalogue", big.catalogue, "show", last_name};
    const Command peer = {"sh",
                          "-c",
                          "line=$(tac \"$2\" | grep -F -m 1 -- \"$1,\") && " +
                              std::string(kShellPosition) + ShellEntryText(),
                          "sh",
                          last_name,
                          big.catalogue,
                          gob};
    c.check = [ours, peer] { return SameOutput(ours, peer); };
    c.ours = Process(ours);
    c.peer = Process(peer);
    cases.push_back(std::move(c));
  }
  {
    Case c;
    c.name = "list/" + std::to_string(kShowRecords);
    c.label = "fenwold-cfg list, " + RecordsLabel(kShowRecords) + " records";
    c.ours_label = "fenwold-cfg list";
    c.peer_label = "mawk giving the same bytes";
    c.target = 1.2;
    const Command ours = {kTool, "--catalogue", big.catalogue, "list"};
    // A quoted name is what lies between its quotes, any other what comes before the first
    // comma (these names hold no quote and no blank at their ends).
    const Command peer = {"mawk", "-F,",
                          "/^\"/ { sub(/^\"/, \"\"); sub(/\".*/, \"\"); print; next } { print $1 }",
                          big.catalogue};
    c.check = [ours, peer] { return SameOutput(ours, peer); };
    c.ours = Process(ours);
    c.peer = Process(peer);
    cases.push_back(std::move(c));
  }
  {
    Case c;
    c.name = "list_cut/" + std::to_string(kShowRecords);
    c.label = "fenwold-cfg list against cut -d, -f1 (which keeps the quotes), " +
              RecordsLabel(kShowRecords) + " records";
    c.ours_label = "fenwold-cfg list";
    c.peer_label = "cut -d, -f1";
    c.ours = Process({kTool, "--catalogue", big.catalogue, "list"});
    c.peer = Process({"cut", "-d,", "-f1", big.catalogue});
    cases.push_back(std::move(c));
  }
  {
    const std::string target = WorkFolder() + "/export.cfg";
    const std::string source = WorkFolder() + "/export-source.cfg";
    const auto remove_target = [target] { ::unlink(target.c_str()); };
    const Command ours = {kTool, "--gob", gob, "export", target};
    const Command peer = {"sh", "-c", "cat \"$1\" > \"$2\" && sync \"$2\"", "sh", source, target};
    Case c;
    c.name = "export";
    c.label = "fenwold-cfg export of 220349 bytes";
    c.ours_label = "fenwold-cfg export";
    c.peer_label = "cat + sync of the same patch";
    c.target = 1.3;
    c.check = [=] {
      static const Environment env = ToolEnvironment();
      remove_target();
      if (!RunTimed(ours, env)) return false;
      const std::string patch = Slurp(target);
      WriteFile(source, patch);
      remove_target();
      return RunTimed(peer, env) && patch.size() == static_cast<std::size_t>(kPatchSize) &&
             Slurp(target) == patch;
    };
    c.ours = Process(ours, remove_target);
    c.peer = Process(peer, remove_target);
    cases.push_back(std::move(c));
  }
}

// --- journaled writes against the least journal ---

// A copy of a sparse file that keeps its holes.
void SparseCopy(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) Die("cannot copy " + from);
  const off_t size = ::lseek(in, 0, SEEK_END);
  std::vector<char> buffer(1 << 20);
  for (off_t at = ::lseek(in, 0, SEEK_DATA); at >= 0 && at < size;) {
    const off_t hole = ::lseek(in, at, SEEK_HOLE);
    for (; at < hole;) {
      const ssize_t got = ::pread(
          in, buffer.data(), static_cast<std::size_t>(std::min<off_t>(hole - at, 1 << 20)), at);
      if (got <= 0 || ::pwrite(out, buffer.data(), static_cast<std::size_t>(got), at) != got) {
        Die("cannot copy " + from);
      }
      at += got;
    }
    at = ::lseek(in, hole, SEEK_DATA);
  }
  if (::ftruncate(out, size) != 0 || ::fsync(out) != 0) Die("cannot copy " + from);
  ::close(in);
  ::close(out);
}

// Whether two files hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> p(1 << 20), q(1 << 20);
  while (x && y) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin())) {
      return false;
    }
  }
  return !x && !y;
}

// The patch's blocks merged where they follow one another in the archive, as 0-based
// "OFFSET:LENGTH" in patch order.
std::vector<std::string> PatchRanges() {
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  for (const PatchBlock& block : PatchBlocks()) {
    const std::int64_t offset = block.archive_position - 1;
    if (!ranges.empty() && ranges.back().first + ranges.back().second == offset) {
      ranges.back().second += block.length;
    } else {
      ranges.emplace_back(offset, block.length);
    }
  }
  std::vector<std::string> out;
  for (const auto& [offset, length] : ranges) {
    out.push_back(std::to_string(offset) + ":" + std::to_string(length));
  }
  return out;
}

std::string Bytes(std::size_t n, unsigned seed) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(' ' + (i * seed + seed) % 90);
  return bytes;
}

void AddJournal(std::vector<Case>& cases) {
  const Fixture& fixture = FixtureOf(1000);
  const std::string ours_gob = WorkFolder() + "/tool.gob";
  const std::string least_gob = WorkFolder() + "/least.gob";
  const std::string least_journal = PrivateFolder("tool-state") + "/least.journal";
  const Entry& entry = EntryOf(kShownEntry);
  // Two texts of the entry's length, written in turns, so that every write changes its bytes.
  std::string changed = entry.bytes;
  changed[1] = changed[1] == 'x' ? 'y' : 'x';
  const std::string texts[2] = {WorkFolder() + "/write-0.txt", WorkFolder() + "/write-1.txt"};
  const std::string patches[2] = {WorkFolder() + "/import-0.cfg", WorkFolder() + "/import-1.cfg"};
  const auto made = std::make_shared<bool>(false);
  const auto make = [=] {
    if (*made) return;
    *made = true;
    WriteFile(texts[0], changed);
    WriteFile(texts[1], entry.bytes);
    WriteFile(patches[0], Bytes(static_cast<std::size_t>(kPatchSize), 7));
    WriteFile(patches[1], Bytes(static_cast<std::size_t>(kPatchSize), 11));
    SparseCopy(fixture.archive, ours_gob);
    SparseCopy(fixture.archive, least_gob);
    // Room for the largest record, made beforehand and flushed.
    WriteFile(least_journal, std::string(std::size_t{256} << 10, '\0'));
    const int fd = ::open(least_journal.c_str(), O_WRONLY);
    if (fd < 0 || ::fsync(fd) != 0) Die("cannot make " + least_journal);
    ::close(fd);
  };
  const std::string entry_range =
      std::to_string(entry.position - 1) + ":" + std::to_string(entry.bytes.size());
  const auto ours_write = [=](int round) {
    return Command{kTool,   "--gob",    ours_gob,        "--catalogue", fixture.catalogue,
                   "write", entry.name, texts[round % 2]};
  };
  const auto least_write = [=](int round) {
    return Command{kLeastJournal, least_gob, least_journal, texts[round % 2], entry_range};
  };
  const auto ours_import = [=](int round) {
    return Command{kTool, "--gob", ours_gob, "import", patches[round % 2]};
  };
  const auto least_import = [=](int round) {
    Command command = {kLeastJournal, least_gob, least_journal, patches[round % 2]};
    for (const std::string& range : PatchRanges()) command.push_back(range);
    return command;
  };
  const auto timed = [](std::function<Command(int)> command) -> Side {
    return [command = std::move(command)](int round) -> std::optional<Sample> {
      static const Environment env = ToolEnvironment();
      const std::optional<double> ms = RunTimed(command(round), env);
      if (!ms) return std::nullopt;
      return Sample{*ms};
    };
  };
  // One write by each side, then the two copies compared.
  const auto same_archives = [=](std::function<Command(int)> ours,
                                 std::function<Command(int)> least) {
    return [=] {
      make();
      static const Environment env = ToolEnvironment();
      return RunTimed(ours(0), env) && RunTimed(least(0), env) && SameBytes(ours_gob, least_gob);
    };
  };
  const auto still_same = [=] { return SameBytes(ours_gob, least_gob); };
  {
    Case c;
    c.name = "write_1k";
    c.label = "fenwold-cfg write of a 1 KB entry, journaled";
    c.ours_label = "fenwold-cfg write";
    c.peer_label = "fenwold_least_journal";
    c.target = 1.15;
    c.check = same_archives(ours_write, least_write);
    c.after = still_same;
    c.ours = timed(ours_write);
    c.peer = timed(least_write);
    cases.push_back(std::move(c));
  }
  {
    Case c;
    c.name = "import";
    c.label = "fenwold-cfg import of a 220349-byte patch, journaled";
    c.ours_label = "fenwold-cfg import";
    c.peer_label = "fenwold_least_journal, three ranges";
    c.target = 1.15;
    c.check = same_archives(ours_import, least_import);
    c.after = still_same;
    c.ours = timed(ours_import);
    c.peer = timed(least_import);
    cases.push_back(std::move(c));
  }
}

// --- statistics and the results ---

double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const double at = q * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(at);
  const std::size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

std::string Numbers(const std::vector<Sample>& samples, bool memory) {
  std::string out = "[";
  for (std::size_t i = 0; i < samples.size(); ++i) {
    char number[32];
    if (memory) {
      std::snprintf(number, sizeof number, "%ld", samples[i].peak_kib);
    } else {
      std::snprintf(number, sizeof number, "%.4f", samples[i].ms);
    }
    out += (i ? ", " : "") + std::string(number);
  }
  return out + "]";
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string CpuList(const cpu_set_t& set) {
  std::string out;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    if (!out.empty()) out += ',';
    out += std::to_string(cpu);
  }
  return out;
}

void WriteJson(const std::string& path, const std::vector<Case>& cases, int repetitions,
               const std::string& load_before, const std::string& load_after) {
  std::ofstream out(path, std::ios::trunc);
  out << "{\n  \"kind\": \"whole_process\",\n  \"repetitions\": " << repetitions
      << ",\n  \"timed_cpus\": " << Quoted(CpuList(g_pinning.timed))
      << ",\n  \"server_cpus\": " << Quoted(CpuList(g_pinning.own))
      << ",\n  \"load_before\": " << Quoted(load_before)
      << ",\n  \"load_after\": " << Quoted(load_after) << ",\n  \"cases\": [\n";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    out << "    {\"name\": " << Quoted(c.name) << ", \"label\": " << Quoted(c.label)
        << ", \"ours\": " << Quoted(c.ours_label) << ", \"peer\": " << Quoted(c.peer_label)
        << ", \"target\": " << c.target << ",\n     \"ours_ms\": " << Numbers(c.ours_samples, false)
        << ",\n     \"peer_ms\": " << Numbers(c.peer_samples, false);
    if (c.memory) {
      out << ",\n     \"ours_peak_kib\": " << Numbers(c.ours_samples, true)
          << ",\n     \"peer_peak_kib\": " << Numbers(c.peer_samples, true);
    }
    out << "}" << (i + 1 < cases.size() ? "," : "") << "\n";
  }
  out << "  ]\n}\n";
  if (!out) Die("cannot write " + path);
}

std::vector<double> Times(const std::vector<Sample>& samples) {
  std::vector<double> ms;
  for (const Sample& s : samples) ms.push_back(s.ms);
  return ms;
}

void Summarise(const Case& c) {
  const std::vector<double> a = Times(c.ours_samples), b = Times(c.peer_samples);
  const double ma = Quantile(a, 0.5), mb = Quantile(b, 0.5);
  std::fprintf(stderr, "%-16s %9.2f ms [%.2f-%.2f]  %9.2f ms [%.2f-%.2f]  %.2fx\n", c.name.c_str(),
               ma, Quantile(a, 0.1), Quantile(a, 0.9), mb, Quantile(b, 0.1), Quantile(b, 0.9),
               ma / mb);
  if (!c.memory) return;
  std::vector<double> ka, kb;
  for (const Sample& s : c.ours_samples) ka.push_back(static_cast<double>(s.peak_kib) / 1024);
  for (const Sample& s : c.peer_samples) kb.push_back(static_cast<double>(s.peak_kib) / 1024);
  std::fprintf(stderr, "%-16s %9.1f MiB             %9.1f MiB             %.2fx  peak memory\n", "",
               Quantile(ka, 0.5), Quantile(kb, 0.5), Quantile(ka, 0.5) / Quantile(kb, 0.5));
}

int Main(int argc, char* argv[]) {
  int repetitions = 21;
  std::string cores = "2-5", server_core = "1", filter, json = "process_bench.json";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) Die(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--repetitions") {
      repetitions = std::max(1, std::atoi(value().c_str()));
    } else if (arg == "--cores") {
      cores = value();
    } else if (arg == "--server-core") {
      server_core = value();
    } else if (arg == "--filter") {
      filter = value();
    } else if (arg == "--json") {
      json = value();
    } else {
      Die("unknown argument " + arg);
    }
  }
  g_pinning.timed = Cpus(cores);
  g_pinning.own = Cpus(server_core);
  if (::sched_setaffinity(0, sizeof g_pinning.own, &g_pinning.own) != 0) {
    Die("cannot run on processor " + server_core);
  }
  // The children's complaints, beside the results.
  g_log = json + ".log";
  ::unlink(g_log.c_str());

  std::vector<Case> all;
  AddStartups(all);
  AddTool(all);
  AddJournal(all);
  std::vector<Case> cases;
  for (Case& c : all) {
    if (c.name.find(filter) != std::string::npos) cases.push_back(std::move(c));
  }
  if (cases.empty()) Die("no case's name contains '" + filter + "'");

  for (Case& c : cases) {
    if (c.check && !c.check()) Die(c.name + ": the outputs differ, or a side failed");
  }
  const std::string load_before = Load();
  std::fprintf(stderr, "load %s; timed on processors %s\n", load_before.c_str(), cores.c_str());
  for (int round = 0; round < kWarmUpRepetitions + repetitions; ++round) {
    const bool kept = round >= kWarmUpRepetitions;
    for (Case& c : cases) {
      const bool ours_first = round % 2 == 0;
      for (const bool ours_now : {ours_first, !ours_first}) {
        const std::optional<Sample> sample = ours_now ? c.ours(round) : c.peer(round);
        if (!sample) Die(c.name + ": " + (ours_now ? c.ours_label : c.peer_label) + " failed");
        if (kept) (ours_now ? c.ours_samples : c.peer_samples).push_back(*sample);
      }
    }
  }
  const std::string load_after = Load();
  for (Case& c : cases) {
    if (c.after && !c.after()) Die(c.name + ": the archives differ after the timing");
    Summarise(c);
  }
  std::fprintf(stderr, "load %s\n", load_after.c_str());
  WriteJson(json, cases, repetitions, load_before, load_after);
  return 0;
}

}  // namespace
}  // namespace fenwold::bench

int main(int argc, char* argv[]) { return fenwold::bench::Main(argc, argv); }
