// Start-up: constructing, loading and showing the editor window on catalogues of 1k to 1M
// records, against a bare window with the same controls and the editor's own list model, which
// reads List.txt and finds its names itself.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QComboBox>
#include <memory>

#include "bare_window.h"
#include "bench_fixture.h"
#include "commands/editor.h"
#include "ground/codepage.h"
#include "qt_window/entry_text_edit.h"
#include "qt_window/form1.h"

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

void StartupEditor(benchmark::State& state) {
  const Fixture& fixture = FixtureOf(static_cast<int>(state.range(0)));
  test::MemorySettings settings(fixture.archive);
  test::ScriptedDialogs dialogs;
  for (auto _ : state) {
    auto form = std::make_unique<Form1>(settings, fixture.folder, dialogs);
    if (form->Load() != Editor::LoadResult::Ok) {
      state.SkipWithError("the editor refused to start");
      break;
    }
    ShowAndLayOut(*form);
    state.PauseTiming();
    const auto* list = form->findChild<QComboBox*>(QStringLiteral("cboFileList"));
    if (list->count() != fixture.records || list->currentIndex() != -1) {
      state.SkipWithError("the list is not as loaded");
    }
    std::unique_ptr<QWidget> window = std::move(form);
    DeleteNow(window);
    state.ResumeTiming();
  }
}

// The floor reads the archive path from the same settings store and shows it, reads and parses
// List.txt for the names, as the list needs them, and shows them through the same model; it
// reads no positions and builds no index.
void StartupBareWindow(benchmark::State& state) {
  const Fixture& fixture = FixtureOf(static_cast<int>(state.range(0)));
  test::MemorySettings settings(fixture.archive);
  const QString warning = EntryTextEdit::toDisplay(DecodeCp1252(kStartupWarning));
  for (auto _ : state) {
    const std::string gob = settings.Read(kSettingsApp, kSettingsSection, kSettingsKey);
    std::unique_ptr<QWidget> window = std::make_unique<BareWindow>(
        ReadNamesForTheList(fixture.catalogue), warning, QString::fromStdString(gob));
    ShowAndLayOut(*window);
    state.PauseTiming();
    if (static_cast<BareWindow*>(window.get())->list()->count() != fixture.records) {
      state.SkipWithError("the list is not as loaded");
    }
    DeleteNow(window);
    state.ResumeTiming();
  }
}

void RecordCounts(benchmark::internal::Benchmark* b) {
  for (const int records : kRecordCounts) b->Arg(records);
}

BENCHMARK(StartupEditor)
    ->Name("startup/editor")
    ->Apply(RecordCounts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(StartupBareWindow)
    ->Name("startup/floor")
    ->Apply(RecordCounts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace fenwold::bench
