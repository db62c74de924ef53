// What the undo journal and the lock cost: a Save of a 1 KB entry and a patch import, each
// through ArchiveWriter (lock, journal record flushed, archive written and flushed, record marked
// done) against the same write made as before the journal (the old bytes kept in memory, the
// archive written and flushed). Both sides flush the archive to the disk for real; the journal
// lies in a temporary folder on the same file system as the archive. A third Save, for context,
// adds to the plain one only a flushed record write.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "bench_fixture.h"
#include "patch/patch_file.h"
#include "patch/regions.h"
#include "patch/transfer.h"
#include "platform/file.h"

namespace fenwold::bench {
namespace {

constexpr std::int32_t kSavePosition = 0x1000001;
constexpr std::size_t kSaveBytes = 1024;

struct JournalFixture {
  std::string archive = SharedFixture().archive;
  std::string journal = SharedFixture().folder + "/journal";
  std::string texts[2] = {std::string(kSaveBytes, 'a'), std::string(kSaveBytes, 'b')};

  WriteOptions Options() const {
    WriteOptions options;
    options.command = "Save";
    options.entry = "bench";
    options.journal_folder = journal;
    return options;
  }
};

const JournalFixture& Shared() {
  static const JournalFixture fixture;
  return fixture;
}

// The Save as it was before the journal: old bytes in memory, written, flushed.
void PlainWrite(File& archive, std::int64_t offset, std::string_view bytes) {
  std::string old(bytes.size(), '\0');
  archive.ReadExactAt(offset, old.data(), old.size());
  archive.WriteAt(offset, bytes.data(), bytes.size());
  archive.Sync();
}

void SavePlain(benchmark::State& state) {
  const JournalFixture& f = Shared();
  int turn = 0;
  for (auto _ : state) {
    File archive(f.archive, File::Mode::ReadWrite);
    const std::string& text = f.texts[++turn % 2];
    ReadEntry(archive, kSavePosition);
    PlainWrite(archive, kSavePosition - 1, text);
    archive.Close();
  }
}

// For context, the least that any undo journal adds to the plain Save: the old bytes and a frame
// the size of the journal's written in place into zero bytes a file already has, and that data
// flushed, before the archive is written and flushed. No lock, no checks, no journal opened or
// read for its end: what is left is the second flush.
void SaveTwoFlushes(benchmark::State& state) {
  const JournalFixture& f = Shared();
  constexpr std::size_t kRecordBytes = kSaveBytes + 169;  // a 1 KB Save's record in the journal
  constexpr std::int64_t kRoom = 64 * 1024;
  File room(SharedFixture().folder + "/room", File::Mode::OpenOrCreate);
  const std::string zeros(static_cast<std::size_t>(kRoom), '\0');
  room.WriteAt(0, zeros.data(), zeros.size());
  room.Sync();
  std::string record(kRecordBytes, '\0');
  std::int64_t at = 0;
  int turn = 0;
  for (auto _ : state) {
    File archive(f.archive, File::Mode::ReadWrite);
    const std::string& text = f.texts[++turn % 2];
    ReadEntry(archive, kSavePosition);
    archive.ReadExactAt(kSavePosition - 1, record.data(), text.size());
    room.WriteAt(at, record.data(), record.size());
    room.SyncData();
    at = (at + static_cast<std::int64_t>(record.size())) % (kRoom - kRecordBytes);
    archive.WriteAt(kSavePosition - 1, text.data(), text.size());
    archive.Sync();
    archive.Close();
  }
  room.Close();
}

void SaveJournaled(benchmark::State& state) {
  const JournalFixture& f = Shared();
  int turn = 0;
  for (auto _ : state) {
    ArchiveWriter writer(f.archive, f.Options());
    const std::string& text = f.texts[++turn % 2];
    const std::size_t current = ReadEntry(writer.archive(), kSavePosition).size();
    WriteEntry(writer, kSavePosition, EntryWriteBytes(text, current));
    writer.Close();
  }
}

// Two patches in turn, so that every import changes every region byte.
std::string Image(int turn) {
  std::string image(static_cast<std::size_t>(kPatchSize), '\0');
  for (std::size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<char>('a' + (i + static_cast<std::size_t>(turn)) % 26);
  }
  return image;
}

void ImportPlain(benchmark::State& state) {
  const JournalFixture& f = Shared();
  const std::string images[2] = {Image(0), Image(1)};
  int turn = 0;
  for (auto _ : state) {
    File archive(f.archive, File::Mode::ReadWrite);
    CheckArchiveHoldsRegions(archive);
    const std::string old = ReadRegions(archive);
    ImportRegions(images[++turn % 2], archive);
    archive.Sync();
    archive.Close();
  }
}

// For context, as for the Save: the plain import plus a record of the regions' old bytes, framed
// as in the journal, written in place into zero bytes a file already has and flushed first.
void ImportTwoFlushes(benchmark::State& state) {
  const JournalFixture& f = Shared();
  const std::string images[2] = {Image(0), Image(1)};
  constexpr std::size_t kRecordBytes = static_cast<std::size_t>(kPatchSize) + 85;
  File room(SharedFixture().folder + "/import-room", File::Mode::OpenOrCreate);
  const std::string zeros(2 * kRecordBytes, '\0');
  room.WriteAt(0, zeros.data(), zeros.size());
  room.Sync();
  std::string record(kRecordBytes, '\0');
  int turn = 0;
  for (auto _ : state) {
    File archive(f.archive, File::Mode::ReadWrite);
    CheckArchiveHoldsRegions(archive);
    const std::string old = ReadRegions(archive);
    record.replace(0, old.size(), old);
    room.WriteAt(static_cast<std::int64_t>(turn % 2 * kRecordBytes), record.data(), record.size());
    room.SyncData();
    ImportRegions(images[++turn % 2], archive);
    archive.Sync();
    archive.Close();
  }
  room.Close();
}

void ImportJournaled(benchmark::State& state) {
  const JournalFixture& f = Shared();
  const std::string images[2] = {Image(0), Image(1)};
  int turn = 0;
  for (auto _ : state) {
    ArchiveWriter writer(f.archive, f.Options());
    CheckArchiveHoldsRegions(writer.archive());
    writer.Write(ImportPieces(images[++turn % 2]));
    writer.Close();
  }
}

BENCHMARK(SavePlain)->Name("save_1k/plain")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveJournaled)->Name("save_1k/journal")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveTwoFlushes)
    ->Name("save_1k/two_flushes")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ImportPlain)->Name("import/plain")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImportJournaled)->Name("import/journal")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImportTwoFlushes)
    ->Name("import/two_flushes")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace fenwold::bench

BENCHMARK_MAIN();
