// Peak memory: the editor window holding the 8 MB entry after a real selection on the
// 1M-record catalogue, against the bare window with the same controls (its list given the same
// names through the same model, its text box the same text). Each side runs in a child process of
// its own (this program started again with --child), which reports its peak resident set size
// (VmHWM) once the text is laid out and painted.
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

#include "bench_fixture.h"
#include "qt_window/form1.h"
#include "support/qt_private_env.h"
#include "text/codepage.h"
#include "window_support.h"

extern char** environ;

namespace fenwold::bench {
namespace {

constexpr const char* kChildFlag = "--child";

// --- the children ---

constexpr int kRecords = 1000000;
constexpr std::size_t kEntry = 8000000;

int EditorChild() {
  const Fixture& fixture = FixtureOf(kRecords);
  LoadedEditor editor(fixture.folder, fixture.archive);
  if (!editor.loaded()) return 1;
  // A first selection has the catalogue's index made and the next waits for it, so that the
  // index is there when the peak is read.
  editor.SelectRow(fixture.RowOfEntry(1000));
  editor.SelectRow(fixture.RowOfEntry(1000));
  editor.SelectRow(fixture.RowOfEntry(kEntry));
  if (editor.form().editor().opened_len() != static_cast<std::int32_t>(kEntry)) return 1;
  std::printf("%ld\n", PeakRssKib());
  return 0;
}

// The floor does what any program must: reads the names for the list and the entry's bytes,
// decodes them and hands them to the widgets, with nothing kept beside them.
int BareChild() {
  const Fixture& fixture = FixtureOf(kRecords);
  const Entry& entry = EntryOf(kEntry);
  BareWindow window(ReadNamesForTheList(fixture.catalogue), QString());
  ShowAndLayOut(window);
  // The bytes are read, then decoded straight into the text the box takes (CRLF as its line
  // break) and let go before the box gets it.
  QString text;
  {
    QFile gob(QString::fromStdString(fixture.archive));
    if (!gob.open(QIODevice::ReadOnly) || !gob.seek(entry.position - 1)) return 1;
    const QByteArray bytes = gob.read(static_cast<qint64>(kEntry + 1));
    if (bytes.size() != static_cast<qsizetype>(kEntry + 1) || bytes.back() != 0) return 1;
    text.resize(static_cast<qsizetype>(kEntry));
    QChar* out = text.data();
    for (qsizetype i = 0; i < static_cast<qsizetype>(kEntry); ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == '\r' && bytes[i + 1] == '\n') continue;
      *out++ = QChar(ByteToChar(byte));
    }
    text.truncate(out - text.data());
  }
  window.text_box()->setPlainText(text);
  text.clear();
  QCoreApplication::processEvents();
  std::printf("%ld\n", PeakRssKib());
  return 0;
}

int RunChild(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The fixture folder is the parent's, named in the environment.
  const std::string mode = argv[2];
  if (mode == "editor") return EditorChild();
  if (mode == "bare") return BareChild();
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

void PeakEditor(benchmark::State& state) { Measure(state, {"editor"}); }
void PeakBare(benchmark::State& state) { Measure(state, {"bare"}); }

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
