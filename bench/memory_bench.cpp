// Peak memory: the editor window holding the 1 MB entry after a real selection on the
// 100k-record catalogue, against the bare window with the same controls (its list given the same
// names, its text box the same text). Each side runs in a child process of its own (this program
// started again with --child), which reports its peak resident set size (VmHWM) once the text is
// laid out and painted.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bare_window.h"
#include "bench_fixture.h"
#include "qt_window/form1.h"
#include "support/qt_private_env.h"

extern char** environ;

namespace fenwold::bench {
namespace {

constexpr const char* kChildFlag = "--child";

// --- the children ---

int EditorChild(const std::string& folder, const std::string& archive) {
  LoadedEditor editor(folder, archive);
  if (!editor.loaded()) return 1;
  editor.SelectLastEntry();
  if (editor.form().editor().opened_len() != static_cast<std::int32_t>(kEntryBytes)) return 1;
  std::printf("%ld\n", PeakRssKib());
  return 0;
}

// The floor does what any program must: reads the names and the entry bytes and hands them to
// the widgets, with nothing kept beside them.
int BareChild(const std::string& folder, const std::string& archive, long position) {
  QStringList names;
  {
    QFile catalogue(QString::fromStdString(folder + "/List.txt"));
    if (!catalogue.open(QIODevice::ReadOnly)) return 1;
    const QByteArray bytes = catalogue.readAll();
    for (const QByteArray& line : bytes.split('\n')) {
      if (line.isEmpty()) continue;
      QByteArray name = line.left(line.lastIndexOf(','));
      if (name.startsWith('"')) name = name.mid(1, name.size() - 2);
      names.append(QString::fromLatin1(name));
    }
  }
  QString text;
  {
    QFile gob(QString::fromStdString(archive));
    if (!gob.open(QIODevice::ReadOnly) || !gob.seek(position - 1)) return 1;
    text = QString::fromLatin1(gob.read(static_cast<qint64>(kEntryBytes)));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  }
  BareWindow window(names, QString());
  ShowAndLayOut(window);
  window.text_box()->setPlainText(text);
  QCoreApplication::processEvents();
  std::printf("%ld\n", PeakRssKib());
  return 0;
}

int RunChild(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const std::string mode = argv[2];
  if (mode == "editor" && argc == 5) return EditorChild(argv[3], argv[4]);
  if (mode == "bare" && argc == 6) return BareChild(argv[3], argv[4], std::atol(argv[5]));
  return 2;
}

// --- the parent ---

// Starts this program again with the given child arguments; returns the peak it reports in KiB.
long MeasureChild(const std::vector<std::string>& child_args) {
  std::vector<std::string> args = {"/proc/self/exe", kChildFlag};
  args.insert(args.end(), child_args.begin(), child_args.end());
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t got; spawned == 0 && (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  if (spawned != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::atol(out.c_str());
}

void Measure(benchmark::State& state, const std::vector<std::string>& child_args) {
  long total = 0;
  long peak = 0;
  for (auto _ : state) {
    const long kib = MeasureChild(child_args);
    if (kib <= 0) {
      state.SkipWithError("the child failed");
      return;
    }
    total += kib;
    peak = std::max(peak, kib);
  }
  state.counters["peak_rss_kib"] =
      benchmark::Counter(static_cast<double>(total) / static_cast<double>(state.iterations()));
  state.counters["max_peak_rss_kib"] = benchmark::Counter(static_cast<double>(peak));
}

void PeakEditor(benchmark::State& state) {
  const Fixture& f = SharedFixture();
  Measure(state, {"editor", f.folder, f.archive});
}
void PeakBare(benchmark::State& state) {
  const Fixture& f = SharedFixture();
  Measure(state, {"bare", f.folder, f.archive, std::to_string(f.last_position)});
}

BENCHMARK(PeakEditor)->Name("peak_memory/editor")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(PeakBare)->Name("peak_memory/floor")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fenwold::bench

int main(int argc, char* argv[]) {
  if (argc > 1 && std::strcmp(argv[1], fenwold::bench::kChildFlag) == 0) {
    return fenwold::bench::RunChild(argc, argv);
  }
  // The children inherit the environment.
  fenwold::test::UsePrivateQtEnvironment(
      QString::fromStdString(fenwold::bench::PrivateConfigFolder()));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
