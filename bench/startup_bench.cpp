// Start-up: constructing, loading and showing the editor window on catalogues of 1k to 1M
// records, against a bare window with the same controls and the editor's own list model, which
// reads List.txt and finds its names itself, the two timed in alternating pairs.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QComboBox>
#include <chrono>
#include <memory>

#include "bench_fixture.h"
#include "commands/editor.h"
#include "qt_window/entry_text_edit.h"
#include "qt_window/form1.h"
#include "text/codepage.h"
#include "window_support.h"

namespace fenwold::bench {
namespace {

// Destroys the window, then hands the freed memory back to the system, so that every start-up
// begins as a program's does: each page it touches is fresh. Without this, whether the next
// round reuses warm pages depends on what happens to sit at the top of the heap.
void DeleteNow(std::unique_ptr<QWidget>& window) {
  window.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  ::malloc_trim(0);
}

using Clock = std::chrono::steady_clock;

// One start-up of the editor, timed; the window is destroyed after the timing. False when it
// did not start as it should.
bool TimeEditorStartup(const Fixture& fixture, test::MemorySettings& settings,
                       test::ScriptedDialogs& dialogs, Clock::duration& spent) {
  const Clock::time_point start = Clock::now();
  auto form = std::make_unique<Form1>(settings, fixture.folder, dialogs);
  if (form->Load() != Editor::LoadResult::Ok) return false;
  ShowAndLayOut(*form);
  spent += Clock::now() - start;
  const auto* list = form->findChild<QComboBox*>(QStringLiteral("cboFileList"));
  const bool as_loaded = list->count() == fixture.records && list->currentIndex() == -1;
  std::unique_ptr<QWidget> window = std::move(form);
  DeleteNow(window);
  return as_loaded;
}

// The floor reads the archive path from the same settings store and shows it, reads and parses
// List.txt for the names, as the list needs them, and shows them through the same model; it
// reads no positions and builds no index.
bool TimeFloorStartup(const Fixture& fixture, test::MemorySettings& settings,
                      const QString& warning, Clock::duration& spent) {
  const Clock::time_point start = Clock::now();
  const std::string gob = settings.Read(kSettingsApp, kSettingsSection, kSettingsKey);
  std::unique_ptr<QWidget> window = std::make_unique<BareWindow>(
      ReadNamesForTheList(fixture.catalogue), warning, QString::fromStdString(gob));
  ShowAndLayOut(*window);
  spent += Clock::now() - start;
  const bool as_loaded = static_cast<BareWindow*>(window.get())->list()->count() == fixture.records;
  DeleteNow(window);
  return as_loaded;
}

// Each round starts the editor and the floor one after the other, the editor first in one round
// and second in the next, and times each start-up on its own: the two sides of a pair meet the
// same moment of a shared machine, whose speed changes from one second to the next. The time of
// a repetition is the pair's; its counters give each side's mean start-up and their ratio.
void StartupPaired(benchmark::State& state) {
  const Fixture& fixture = FixtureOf(static_cast<int>(state.range(0)));
  test::MemorySettings settings(fixture.archive);
  test::ScriptedDialogs dialogs;
  const QString warning = EntryTextEdit::toDisplay(DecodeCp1252(kStartupWarning));
  Clock::duration editor{}, floor{};
  bool editor_first = true;
  for (auto _ : state) {
    for (const bool editor_now : {editor_first, !editor_first}) {
      const bool ok = editor_now ? TimeEditorStartup(fixture, settings, dialogs, editor)
                                 : TimeFloorStartup(fixture, settings, warning, floor);
      if (!ok) return state.SkipWithError("the list is not as loaded");
    }
    editor_first = !editor_first;
  }
  const auto ms = [&](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count() /
           static_cast<double>(state.iterations());
  };
  state.counters["editor_ms"] = ms(editor);
  state.counters["floor_ms"] = ms(floor);
  state.counters["ratio"] = ms(editor) / ms(floor);
}

void RecordCounts(benchmark::internal::Benchmark* b) {
  for (const int records : kRecordCounts) b->Arg(records);
}

BENCHMARK(StartupPaired)
    ->Name("startup/paired")
    ->Apply(RecordCounts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace fenwold::bench
