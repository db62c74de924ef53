// Start-up: constructing, loading and showing the editor window on the 100k-record catalogue,
// against a bare window with the same controls whose list gets the same names in one call.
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
  const Fixture& fixture = SharedFixture();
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
    if (list->count() != kCatalogueRecords || list->currentIndex() != -1) {
      state.SkipWithError("the list is not as loaded");
    }
    std::unique_ptr<QWidget> window = std::move(form);
    DeleteNow(window);
    state.ResumeTiming();
  }
}
BENCHMARK(StartupEditor)->Name("startup/editor")->Unit(benchmark::kMillisecond)->UseRealTime();

// The names are in memory already; what is counted is making them Qt strings and the widgets.
void StartupBareWindow(benchmark::State& state) {
  const std::vector<std::string>& names = SharedFixture().names;
  const QString warning = EntryTextEdit::toDisplay(DecodeCp1252(kStartupWarning));
  for (auto _ : state) {
    std::unique_ptr<QWidget> window = std::make_unique<BareWindow>(ToQStringList(names), warning);
    ShowAndLayOut(*window);
    state.PauseTiming();
    DeleteNow(window);
    state.ResumeTiming();
  }
}
BENCHMARK(StartupBareWindow)->Name("startup/floor")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace fenwold::bench
