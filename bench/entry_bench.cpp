// Entry open: choosing the last of 100k catalogue records, whose entry is 1 MB long, through the
// real window and through the core with an in-memory view, against reading the catalogue and
// the entry bytes once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <memory>
#include <vector>

#include "bare_window.h"
#include "bench_fixture.h"
#include "commands/editor.h"
#include "qt_window/form1.h"

namespace fenwold::bench {
namespace {

// The least a view can do: the text kept as it comes, the list as a vector.
class MemoryView : public EditorView {
 public:
  Editor* editor = nullptr;
  std::u16string text;
  std::vector<std::string> items;
  int index = -1;
  std::string status;
  int messages = 0;

  MsgAnswer Message(const std::string&, MsgIcon, MsgButtons, const std::string&) override {
    ++messages;
    return MsgAnswer::Ok;
  }
  void SetWaitCursor(bool) override {}
  std::u16string EntryText() const override { return text; }
  std::int64_t EntryLength() const override { return static_cast<std::int64_t>(text.size()); }
  void SetEntryText(std::u16string t) override {
    text = std::move(t);
    editor->RefreshStatus();
  }
  void SelectEntryText(std::int64_t, std::int64_t) override {}
  void FocusEntryText() override {}
  bool EntryModified() const override { return false; }
  void ClearEntryModified() override {}
  void SetEntryFontSize(float) override {}
  void SetEntryFontName(const std::string&) override {}
  void SetEntryColor(std::uint32_t) override {}
  void SetEntryItalic(bool) override {}
  void SetEntryBold(bool) override {}
  void AddListItems(const CatalogueNames& names) override {
    for (std::size_t i = 0; i < names.size(); ++i) items.emplace_back(names[i]);
  }
  std::string ListText() const override { return index < 0 ? "" : items[index]; }
  int ListIndex() const override { return index; }
  void SetListIndex(int i) override { index = i; }
  void SetSaveEnabled(bool) override {}
  void SetStatus(const std::string& s) override { status = s; }
  void SetGOBText(const std::string&) override {}
};

// Outside the timed part: writes over far more memory than the processor caches hold, so that
// the next round finds the catalogue, the entry and the program's buffers in main memory only,
// as a selection does when the user has been doing anything else in between.
void EvictProcessorCaches(benchmark::State& state) {
  static std::vector<char> junk(std::size_t{128} << 20);
  state.PauseTiming();
  for (std::size_t i = 0; i < junk.size(); i += 64) ++junk[i];
  benchmark::DoNotOptimize(junk.data());
  state.ResumeTiming();
}

const std::string kOpenedStatus = std::to_string(kEntryBytes) + " / " + std::to_string(kEntryBytes);

void EntryOpenWindow(benchmark::State& state) {
  const Fixture& fixture = SharedFixture();
  LoadedEditor editor(fixture.folder, fixture.archive);
  if (!editor.loaded()) return state.SkipWithError("no start-up");
  for (auto _ : state) editor.SelectLastEntry();
  if (editor.form().editor().opened_len() != static_cast<std::int32_t>(kEntryBytes)) {
    state.SkipWithError("the entry was not opened");
  }
}
BENCHMARK(EntryOpenWindow)->Name("entry_open/editor")->Unit(benchmark::kMillisecond)->UseRealTime();

void EntryOpenCore(benchmark::State& state, bool cold) {
  const Fixture& fixture = SharedFixture();
  test::MemorySettings settings(fixture.archive);
  test::ScriptedDialogs backend;
  CommonDialog dialog(backend);
  MemoryView view;
  Editor editor(RolesOf(view), settings, dialog, fixture.folder);
  view.editor = &editor;
  if (editor.Load() != Editor::LoadResult::Ok) return state.SkipWithError("no start-up");
  view.index = static_cast<int>(view.items.size()) - 1;
  for (auto _ : state) {
    if (cold) EvictProcessorCaches(state);
    editor.OnFileListClick();
    benchmark::DoNotOptimize(view.text.data());
  }
  if (view.messages != 0 || view.status != kOpenedStatus) state.SkipWithError("not opened");
}
BENCHMARK_CAPTURE(EntryOpenCore, warm, false)
    ->Name("entry_open/core")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(EntryOpenCore, cold, true)
    ->Name("entry_open/core_cold")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Opens a file and fills the buffer with its bytes from an offset. The buffers are made once,
// and written, before the timing: the floor pays for the copy, never for the allocator or for
// the kernel's first touch of fresh pages, whose cost depends on what ran before.
void ReadBytes(const std::string& path, off_t offset, std::vector<char>& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::size_t done = 0;
  while (fd >= 0 && done < buffer.size()) {
    const ssize_t got = ::pread(fd, buffer.data() + done, buffer.size() - done, offset + done);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  if (fd >= 0) ::close(fd);
}

struct FloorBuffers {
  std::vector<char> catalogue;
  std::vector<char> entry;
  explicit FloorBuffers(const Fixture& fixture) : entry(kEntryBytes + 1) {
    struct stat st {};
    ::stat(fixture.catalogue.c_str(), &st);
    catalogue.resize(static_cast<std::size_t>(st.st_size));
  }
  void Read(const Fixture& fixture) {
    ReadBytes(fixture.catalogue, 0, catalogue);
    ReadBytes(fixture.archive, fixture.last_position - 1, entry);
    benchmark::DoNotOptimize(catalogue.data());
    benchmark::DoNotOptimize(entry.data());
  }
};

void EntryOpenFloor(benchmark::State& state, bool cold) {
  const Fixture& fixture = SharedFixture();
  FloorBuffers buffers(fixture);
  for (auto _ : state) {
    if (cold) EvictProcessorCaches(state);
    buffers.Read(fixture);
  }
}
BENCHMARK_CAPTURE(EntryOpenFloor, warm, false)
    ->Name("entry_open/floor")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(EntryOpenFloor, cold, true)
    ->Name("entry_open/floor_cold")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What the toolkit alone needs for the same result: the bytes read as above, made a Qt string
// and set into a plain QPlainTextEdit of the editor's size and font, laid out and painted.
void EntryOpenWidget(benchmark::State& state) {
  const Fixture& fixture = SharedFixture();
  const auto box = PlainBoxLikeTheEditors(fixture.folder, fixture.archive);
  FloorBuffers buffers(fixture);
  for (auto _ : state) {
    buffers.Read(fixture);
    box->setPlainText(PlainBoxText(std::string_view(buffers.entry.data(), kEntryBytes)));
    QCoreApplication::processEvents();
  }
}
BENCHMARK(EntryOpenWidget)->Name("entry_open/widget")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace fenwold::bench
