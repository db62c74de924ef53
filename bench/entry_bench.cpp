// Selections. Through the core with an in-memory view: the first selection after start-up and
// later ones, on catalogues of 1k to 1M records (a 1 KB entry), and later ones of entries of
// 1 KB to 8 MB on the 1M-record catalogue, against reading and decoding the entry alone. Through
// the window: the 1 MB entry on the 100k-record catalogue against a bare QPlainTextEdit, and the
// 1 KB entry's first selection after the window's start-up against a later one, on catalogues
// of 1k to 1M records.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <memory>
#include <vector>

#include "bench_fixture.h"
#include "commands/editor.h"
#include "qt_window/form1.h"
#include "text/codepage.h"
#include "window_support.h"

namespace fenwold::bench {
namespace {

constexpr std::size_t kSmallEntry = 1000;
constexpr int kLargestCatalogue = 1000000;

std::string OpenedStatus(std::size_t bytes) {
  return std::to_string(bytes) + " / " + std::to_string(bytes);
}

// The editor as the window holds it, with the in-memory view, loaded.
struct CoreEditor {
  test::MemorySettings settings;
  test::ScriptedDialogs backend;
  CommonDialog dialog{backend};
  MemoryView view;
  Editor editor;
  bool loaded = false;

  CoreEditor(const Fixture& fixture, std::size_t entry)
      : settings(fixture.archive), editor(RolesOf(view), settings, dialog, fixture.folder) {
    view.editor = &editor;
    loaded = editor.Load() == Editor::LoadResult::Ok;
    view.index = fixture.RowOfEntry(entry);
  }
  bool Opened(std::size_t entry) const {
    return view.messages == 0 && view.status == OpenedStatus(entry);
  }
};

// Outside the timed part: writes over far more memory than the processor caches hold, so that
// the next round finds the program's data and code in main memory only, as a selection does
// when the user has been doing anything else in between (and as the first one does after the
// start-up has read the whole catalogue).
void EvictProcessorCaches(benchmark::State& state) {
  state.PauseTiming();
  static std::vector<char> junk(std::size_t{128} << 20);
  for (std::size_t i = 0; i < junk.size(); i += 64) ++junk[i];
  benchmark::DoNotOptimize(junk.data());
  state.ResumeTiming();
}

// The first selection right after the catalogue's reading: each round loads the editor afresh
// (not timed), then times its first selection. No window is made and shown in between, so this
// is a selection made sooner than a user can make one.
void SelectionFirst(benchmark::State& state) {
  const Fixture& fixture = FixtureOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto core = std::make_unique<CoreEditor>(fixture, kSmallEntry);
    if (!core->loaded) return state.SkipWithError("no start-up");
    state.ResumeTiming();
    core->editor.OnFileListClick();
    state.PauseTiming();
    if (!core->Opened(kSmallEntry)) return state.SkipWithError("not opened");
    core.reset();
    state.ResumeTiming();
  }
}

// Later selections: the same entry selected again and again, back to back or each with the
// processor's caches emptied first.
void SelectionLater(benchmark::State& state, int records, std::size_t entry, bool cold = false) {
  CoreEditor core(FixtureOf(records), entry);
  if (!core.loaded) return state.SkipWithError("no start-up");
  // The first selection has the catalogue's index made; the second waits until it is.
  core.editor.OnFileListClick();
  core.editor.OnFileListClick();
  for (auto _ : state) {
    if (cold) EvictProcessorCaches(state);
    core.editor.OnFileListClick();
    benchmark::DoNotOptimize(core.view.text.data());
  }
  if (!core.Opened(entry)) state.SkipWithError("not opened");
}
void SelectionLaterByRecords(benchmark::State& state) {
  SelectionLater(state, static_cast<int>(state.range(0)), kSmallEntry);
}
void SelectionLaterCold(benchmark::State& state) {
  SelectionLater(state, static_cast<int>(state.range(0)), kSmallEntry, true);
}
void SelectionLaterByEntry(benchmark::State& state) {
  SelectionLater(state, kLargestCatalogue, static_cast<std::size_t>(state.range(0)));
}

// The first selection after the program's start-up, through the window: each round starts the
// editor window as startup/paired does, up to its being shown and filled (not timed), then times
// the selection of the 1 KB entry as the user makes it, to the end of its repaint.
void SelectionFirstWindow(benchmark::State& state, const Fixture& fixture, int row) {
  for (auto _ : state) {
    state.PauseTiming();
    auto editor = std::make_unique<LoadedEditor>(fixture.folder, fixture.archive);
    if (!editor->loaded()) return state.SkipWithError("no start-up");
    state.ResumeTiming();
    editor->SelectRow(row);
    state.PauseTiming();
    if (editor->form().editor().opened_len() != static_cast<std::int32_t>(kSmallEntry)) {
      return state.SkipWithError("not opened");
    }
    editor.reset();
    state.ResumeTiming();
  }
}

void SelectionFirstWindowOfLast(benchmark::State& state) {
  const Fixture& fixture = FixtureOf(static_cast<int>(state.range(0)));
  SelectionFirstWindow(state, fixture, fixture.RowOfEntry(kSmallEntry));
}
// The same entry through the catalogue's first record, the farthest from the end, which a first
// selection's pass over the records reaches last.
void SelectionFirstWindowOfFirst(benchmark::State& state) {
  static_assert(Fixture::kFirstRowEntryBytes == kSmallEntry);
  SelectionFirstWindow(state, FixtureOf(static_cast<int>(state.range(0))), 0);
}

// A later selection of the same entry through the window, the processor's caches emptied first.
void SelectionLaterColdWindow(benchmark::State& state) {
  const Fixture& fixture = FixtureOf(static_cast<int>(state.range(0)));
  const int row = fixture.RowOfEntry(kSmallEntry);
  LoadedEditor editor(fixture.folder, fixture.archive);
  if (!editor.loaded()) return state.SkipWithError("no start-up");
  // The first selection has the catalogue's index made; the second waits until it is.
  editor.SelectRow(row);
  editor.SelectRow(row);
  for (auto _ : state) {
    EvictProcessorCaches(state);
    editor.SelectRow(row);
  }
  if (editor.form().editor().opened_len() != static_cast<std::int32_t>(kSmallEntry)) {
    state.SkipWithError("not opened");
  }
}

// The floor: open the archive, read the entry and its zero into a buffer made before the
// timing, decode it into a new text that replaces the one held before, as a text handed to the
// view does. It knows the entry's length, so it reads no byte more.
void SelectionFloor(benchmark::State& state) {
  const Entry& entry = EntryOf(static_cast<std::size_t>(state.range(0)));
  const std::string& archive = SharedFixture().archive;
  std::vector<char> buffer(entry.bytes.size() + 1, 1);
  std::u16string held;
  for (auto _ : state) {
    const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), entry.position - 1);
    ::close(fd);
    if (got != static_cast<ssize_t>(buffer.size()) || buffer.back() != 0) {
      return state.SkipWithError("short read");
    }
    held = DecodeCp1252(std::string_view(buffer.data(), entry.bytes.size()));
    benchmark::DoNotOptimize(held.data());
  }
}

void RecordCounts(benchmark::internal::Benchmark* b) {
  for (const int records : kRecordCounts) b->Arg(records);
}
void EntrySizes(benchmark::internal::Benchmark* b) {
  for (const std::size_t bytes : kEntrySizes) b->Arg(static_cast<std::int64_t>(bytes));
}

// Loading a 1M-record editor for each first selection takes long: a fixed number of rounds.
BENCHMARK(SelectionFirst)
    ->Name("select/first")
    ->Apply(RecordCounts)
    ->Iterations(12)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(SelectionLaterByRecords)
    ->Name("select/later")
    ->Apply(RecordCounts)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(SelectionLaterCold)
    ->Name("select/later_cold")
    ->Apply(RecordCounts)
    ->Iterations(50)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(SelectionFirstWindowOfLast)
    ->Name("select/first_window")
    ->Apply(RecordCounts)
    ->Iterations(12)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(SelectionFirstWindowOfFirst)
    ->Name("select/first_window_first_record")
    ->Arg(kLargestCatalogue)
    ->Iterations(12)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(SelectionLaterColdWindow)
    ->Name("select/later_cold_window")
    ->Apply(RecordCounts)
    ->Iterations(50)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(SelectionLaterByEntry)
    ->Name("select/entry")
    ->Apply(EntrySizes)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(SelectionFloor)
    ->Name("select/floor")
    ->Apply(EntrySizes)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Through the window: from `activated` to the end of the repaint.
void EntryOpenWindow(benchmark::State& state) {
  const Fixture& fixture = SharedFixture();
  LoadedEditor editor(fixture.folder, fixture.archive);
  if (!editor.loaded()) return state.SkipWithError("no start-up");
  // The first selection has the catalogue's index made; the second waits until it is.
  editor.SelectLastEntry();
  editor.SelectLastEntry();
  for (auto _ : state) editor.SelectLastEntry();
  if (editor.form().editor().opened_len() != static_cast<std::int32_t>(kEntryBytes)) {
    state.SkipWithError("the entry was not opened");
  }
}
BENCHMARK(EntryOpenWindow)->Name("entry_open/editor")->Unit(benchmark::kMillisecond)->UseRealTime();

// What the toolkit alone needs for the same result: the entry read, made a Qt string and set
// into a plain QPlainTextEdit of the editor's size and font, laid out and painted.
void EntryOpenWidget(benchmark::State& state) {
  const Fixture& fixture = SharedFixture();
  const Entry& entry = EntryOf(kEntryBytes);
  const auto box = PlainBoxLikeTheEditors(fixture.folder, fixture.archive);
  std::vector<char> buffer(kEntryBytes + 1, 1);
  for (auto _ : state) {
    const int fd = ::open(fixture.archive.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), entry.position - 1);
    ::close(fd);
    if (got != static_cast<ssize_t>(buffer.size())) return state.SkipWithError("short read");
    box->setPlainText(PlainBoxText(std::string_view(buffer.data(), kEntryBytes)));
    QCoreApplication::processEvents();
  }
}
BENCHMARK(EntryOpenWidget)->Name("entry_open/widget")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace fenwold::bench
