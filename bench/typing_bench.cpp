// Typing: 1000 single-character key presses into a 1 MB entry in the editor's text box, with the
// status line refreshed on every change, against the same key presses into a plain
// QPlainTextEdit of the same size and font holding the same text. Events are processed after
// each key, so every repaint is counted on both sides.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "bench_fixture.h"
#include "qt_window/entry_text_edit.h"
#include "qt_window/form1.h"
#include "qt_window/message_box.h"
#include "window_support.h"

namespace fenwold::bench {
namespace {

constexpr int kKeys = 1000;

void TypeKeys(QWidget* target) {
  for (int i = 0; i < kKeys; ++i) {
    QTest::keyClick(target, Qt::Key_A);
    QCoreApplication::processEvents();
  }
}

void TypingEditor(benchmark::State& state) {
  const Fixture& fixture = SharedFixture();
  LoadedEditor editor(fixture.folder, fixture.archive);
  if (!editor.loaded()) return state.SkipWithError("no start-up");
  auto* box = editor.form().findChild<EntryTextEdit*>(QStringLiteral("txtFile"));
  auto* status = editor.form().findChild<QLabel*>(QStringLiteral("lblStatus"));
  // Choosing the entry again after typing asks whether to drop the typed text: yes.
  SetMessageBoxAnswerer(
      [](const std::string&, MsgIcon, MsgButtons, const std::string&) { return MsgAnswer::Yes; });
  for (auto _ : state) {
    state.PauseTiming();
    editor.SelectLastEntry();  // the entry afresh, the caret at its beginning
    state.ResumeTiming();
    TypeKeys(box);
  }
  SetMessageBoxAnswerer(nullptr);
  const std::string expected =
      std::to_string(kEntryBytes + kKeys) + " / " + std::to_string(kEntryBytes);
  if (status->text().toStdString() != expected) state.SkipWithError("the status did not follow");
}
BENCHMARK(TypingEditor)->Name("typing/editor")->Unit(benchmark::kMillisecond)->UseRealTime();

void TypingPlainTextEdit(benchmark::State& state) {
  const Fixture& fixture = SharedFixture();
  const auto owned_box = PlainBoxLikeTheEditors(fixture.folder, fixture.archive);
  QPlainTextEdit& box = *owned_box;
  const QString text = PlainBoxText(EntryOf(kEntryBytes).bytes);
  for (auto _ : state) {
    state.PauseTiming();
    box.setPlainText(text);
    QCoreApplication::processEvents();
    state.ResumeTiming();
    TypeKeys(&box);
  }
  if (box.document()->characterCount() != text.size() + kKeys + 1) {
    state.SkipWithError("the keys did not arrive");
  }
}
BENCHMARK(TypingPlainTextEdit)->Name("typing/floor")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace fenwold::bench
