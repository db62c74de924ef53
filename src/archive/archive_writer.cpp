#include "archive/archive_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "archive/history.h"
#include "platform/error.h"
#include "platform/waiting.h"

namespace fenwold {

using journal::RangeRecord;
using journal::RecordKind;
using journal::WriteRecord;

namespace {

constexpr int kLockPollMs = 20;
constexpr std::size_t kOwnerNoteSize = 512;

std::string Hex(std::int64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
  return text;
}

std::string Span(std::int64_t offset, std::size_t length) {
  return Hex(offset) + "-" + Hex(offset + static_cast<std::int64_t>(length) - 1);
}

std::string JoinList(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

std::string Counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

class CriticalGuard {
 public:
  explicit CriticalGuard(CriticalSection* section) : section_(section) {
    if (section_) section_->Enter();
  }
  ~CriticalGuard() {
    if (section_) section_->Leave();
  }
  CriticalGuard(const CriticalGuard&) = delete;
  CriticalGuard& operator=(const CriticalGuard&) = delete;

 private:
  CriticalSection* section_;
};

std::string OwnerNoteName(const FileIdentity& archive) { return JournalName(archive) + ".owner"; }

// Who holds the archive's lock, as its writer wrote it down; empty when that cannot be told.
std::string ReadOwnerNote(const std::string& journal_folder, const FileIdentity& archive) {
  try {
    const PrivateFolder folder(JournalFolderPath(journal_folder), false);
    if (!folder.Has(OwnerNoteName(archive))) return {};
    const std::unique_ptr<File> note = folder.Open(OwnerNoteName(archive), File::Mode::Read);
    std::string text(kOwnerNoteSize, '\0');
    text.resize(note->ReadAt(0, text.data(), text.size()));
    text.resize(std::min(text.size(), text.find('\0')));
    return text;
  } catch (const std::exception&) {
    return {};  // the refusal then names no one
  }
}

// Written over in place, padded to a fixed length: cutting a file short and writing it again
// makes some file systems write it out at once when it is closed.
bool WriteOwnerNote(const PrivateFolder& folder, const FileIdentity& archive,
                    const std::string& text) noexcept {
  try {
    std::string padded = text.substr(0, kOwnerNoteSize);
    padded.resize(kOwnerNoteSize, '\0');
    const std::unique_ptr<File> note =
        folder.Open(OwnerNoteName(archive), File::Mode::OpenOrCreate);
    note->WriteAt(0, padded.data(), padded.size());
    return true;
  } catch (const std::exception&) {
    return false;  // only a refused writer's message reads it, and it is vaguer without it
  }
}

// Why a record was not made for the archive in hand; empty when it was. The device number is not
// asked: the same disk attached again may have another. The byte check has the last word.
std::string IdentityMismatch(const journal::ArchiveRecord& recorded, const FileIdentity& now,
                             std::int64_t length) {
  if (recorded.length != length) {
    return "it was " + std::to_string(recorded.length) + " bytes long then and is " +
           std::to_string(length) + " now";
  }
  if (recorded.file.index_high != now.index_high || recorded.file.index_low != now.index_low) {
    return "it is another file now";
  }
  if (recorded.file.birth_ns != 0 && now.birth_ns != 0) {
    if (recorded.file.birth_ns != now.birth_ns)
      return "the file there now was made at another time";
  } else if (recorded.file.file_system != 0 && now.file_system != 0 &&
             recorded.file.file_system != now.file_system) {
    return "the file there now is on another file system";
  }
  return {};
}

enum class Condition {
  Old,      // every byte is the record's old byte
  New,      // every byte is the record's new byte
  Mixed,    // every byte is one or the other: a write torn part-way
  Foreign,  // some byte is neither: someone else wrote there
};

Condition ConditionOf(std::string_view now, const RangeRecord& range) {
  if (now == range.old_bytes) return Condition::Old;
  if (now == range.new_bytes) return Condition::New;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i] != range.old_bytes[i] && now[i] != range.new_bytes[i]) return Condition::Foreign;
  }
  return Condition::Mixed;
}

std::vector<Condition> ConditionsIn(File& archive, const WriteRecord& record) {
  std::vector<Condition> conditions;
  std::string now;
  for (const RangeRecord& range : record.ranges) {
    now.resize(range.old_bytes.size());
    archive.ReadExactAt(range.offset, now.data(), now.size());
    conditions.push_back(ConditionOf(now, range));
  }
  return conditions;
}

std::string ForeignRanges(const WriteRecord& record, const std::vector<Condition>& conditions) {
  std::string text;
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    if (conditions[i] != Condition::Foreign) continue;
    text += " The bytes at " + Span(record.ranges[i].offset, record.ranges[i].old_bytes.size()) +
            " (range " + std::to_string(i + 1) + " of " + std::to_string(conditions.size()) +
            ") were changed by another program since the interrupted write; left as it is.";
  }
  return text;
}

// What recovery does with an unfinished record: keep the write (it finished), roll it back, or
// leave everything (the archive holds nothing that the record explains).
enum class Verdict { Keep, RollBack, LeaveAlone };

Verdict VerdictOf(const std::vector<Condition>& conditions, bool must_restore) {
  const bool any_explained = std::any_of(conditions.begin(), conditions.end(),
                                         [](Condition c) { return c != Condition::Foreign; });
  if (!any_explained) return Verdict::LeaveAlone;
  // Kept only when every byte it was to write is in place. A range that someone else changed
  // since leaves it unknown whether the write finished: it was in any case stopped before it was
  // marked done, so before its command told anyone it had succeeded, and what it explains goes
  // back.
  const bool all_new = std::all_of(conditions.begin(), conditions.end(),
                                   [](Condition c) { return c == Condition::New; });
  return all_new && !must_restore ? Verdict::Keep : Verdict::RollBack;
}

bool NeedsPutBack(Condition c) { return c == Condition::New || c == Condition::Mixed; }

struct PutBack {
  std::vector<std::string> failed;  // "range (error)", one per range not put back, and the flush
  std::size_t ranges = 0;           // put back
  std::int64_t bytes = 0;
};

// Writes the old bytes of every range that holds what the record wrote (wholly or torn), going on
// past a range that fails, then flushes the archive whatever was found: bytes put back by an
// earlier recovery that was stopped before its flush read as old, and must reach the disk before
// the record is closed.
PutBack PutBackWhatItWrote(File& archive, const WriteRecord& record,
                           const std::vector<Condition>& conditions) {
  PutBack done;
  for (std::size_t i = 0; i < record.ranges.size(); ++i) {
    if (!NeedsPutBack(conditions[i])) continue;
    const RangeRecord& range = record.ranges[i];
    try {
      archive.WriteAt(range.offset, range.old_bytes.data(), range.old_bytes.size());
      ++done.ranges;
      done.bytes += static_cast<std::int64_t>(range.old_bytes.size());
    } catch (const std::exception& e) {
      done.failed.push_back(Span(range.offset, range.old_bytes.size()) + " (" + Describe(e) + ")");
    }
  }
  try {
    archive.Sync();
  } catch (const std::exception& e) {
    done.failed.push_back("the flush (" + Describe(e) + ")");
  }
  return done;
}

std::string DescribeWrite(const WriteRecord& w) {
  std::string text = w.command.empty() ? "a write" : w.command;
  if (!w.entry.empty()) text += " of '" + w.entry + "'";
  return text + ", started " + FormatUtcTime(w.time);
}

std::string JournalOf(const std::string& journal_folder, const FileIdentity& archive) {
  const std::string folder = JournalFolderPath(journal_folder);
  const char separator = folder.find('\\') != std::string::npos ? '\\' : '/';
  return folder + separator + JournalName(archive);
}

}  // namespace

void LockArchive(File& archive, File::Lock kind, int wait_ms, const std::string& journal_folder) {
  const auto start = std::chrono::steady_clock::now();
  while (!archive.TryLock(kind)) {
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(wait_ms)) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.1f", wait_ms / 1000.0);
      const std::string after = std::string("; it was still busy after ") + seconds +
                                " seconds. Try again when that has finished";
      if (kind == File::Lock::Exclusive &&
          archive.LockHeldByOthers() == std::optional(File::Lock::Shared)) {
        throw Error(kErrArchiveBusy, "The archive '" + archive.path() +
                                         "' is being read by another operation (a view, an "
                                         "export or a comparison)" +
                                         after);
      }
      // Only a writer leaves a note, and only while it holds the lock.
      const std::string owner = ReadOwnerNote(journal_folder, IdentityOf(archive));
      throw Error(kErrArchiveBusy,
                  "The archive '" + archive.path() + "' is being changed by another operation (" +
                      (owner.empty() ? std::string("unknown") : owner) + ")" + after);
    }
    WhileWaiting();  // a window keeps itself painted meanwhile
    std::this_thread::sleep_for(std::chrono::milliseconds(kLockPollMs));
  }
}

std::string JournalPathFor(const std::string& gob_path, const std::string& journal_folder) {
  return JournalOf(journal_folder, IdentityOf(gob_path));
}

// --- ArchiveWriter -----------------------------------------------------------------------------

ArchiveWriter::ArchiveWriter(const std::string& gob_path, WriteOptions options)
    : gob_path_(gob_path), options_(std::move(options)) {
  archive_ = std::make_unique<File>(gob_path_, File::Mode::ReadWrite);
  id_ = IdentityOf(*archive_);
  try {
    LockArchive(*archive_, File::Lock::Exclusive, options_.lock_wait_ms, options_.journal_folder);
  } catch (const Error& e) {
    throw Error(e.number(), e.description() + kNothingWritten);
  }
  // Checked under the lock: what was opened must still be what the path names.
  if (!NamesFile(gob_path_, id_)) {
    throw Error(kErrArchiveChanged, "The archive '" + gob_path_ +
                                        "' was replaced or moved by another program while it "
                                        "was being opened" +
                                        kNothingWritten);
  }
  length_ = archive_->Size();
  std::string journal_path = JournalOf(options_.journal_folder, id_);
  try {
    journal_path = JournalFolderPath(options_.journal_folder);
    folder_ = std::make_unique<PrivateFolder>(journal_path, true);
    journal_path = folder_->PathOf(JournalName(id_));
    journal_ =
        std::make_unique<JournalFile>(*folder_, JournalName(id_), JournalFile::Access::Write);
  } catch (const Error& e) {
    throw Error(e.number() == kErrUnsafeState ? kErrUnsafeState : kErrJournal,
                "Unable to open the undo journal '" + journal_path + "': " + e.description() +
                    ". A write that could not be taken back after an interruption is not made; "
                    "nothing was written");
  }
  std::string who = options_.program + " " + options_.command;
  if (!options_.entry.empty()) who += " of '" + options_.entry + "'";
  WriteOwnerNote(*folder_, id_, who + ", process " + std::to_string(CurrentProcessId()));
}

ArchiveWriter::~ArchiveWriter() = default;

void ArchiveWriter::Close() {
  journal_.reset();
  folder_.reset();
  if (archive_) archive_->Close();
}

File& ArchiveWriter::archive() {
  if (!recovered_) Recover();
  return *archive_;
}

void ArchiveWriter::Notify(const std::string& text, bool trouble) const {
  if (options_.notify) options_.notify(text, trouble);
}

std::string ArchiveWriter::Describe(const WriteRecord& record) const {
  return DescribeWrite(record);
}

void ArchiveWriter::CheckUnchanged(bool path_too) const {
  if (archive_->Size() != length_ || (path_too && !NamesFile(gob_path_, id_))) {
    throw Error(kErrArchiveChanged, "The archive '" + gob_path_ +
                                        "' was cut, lengthened, replaced or moved by "
                                        "another program while it was being written (it was " +
                                        std::to_string(length_) + " bytes long)");
  }
}

void ArchiveWriter::Recover() {
  recovered_ = true;
  JournalFile::End end = journal_->ReadEnd();
  if (end.state == JournalEnd::Damaged) {
    Notify(journal_->SetDamageAside(gob_path_), true);
    end = journal_->ReadEnd();
  }
  last_id_ = end.last_id;
  if (end.state != JournalEnd::Unfinished && end.state != JournalEnd::MustRestore) return;
  const std::optional<WriteRecord> record = journal_->LoadWrite(end.write_offset, end.write);
  if (!record) {
    Notify(journal_->SetDamageAside(gob_path_, end.write_offset), true);
    last_id_ = journal_->ReadEnd().last_id;
    return;
  }
  try {
    RecoverRecord(*record, end.state == JournalEnd::MustRestore);
  } catch (...) {
    recovered_ = false;  // the record stays unfinished; nothing may be written meanwhile
    throw;
  }
}

bool ArchiveWriter::TryAppend(std::string_view marker, bool flush) noexcept {
  try {
    journal_->Append(marker, flush);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void ArchiveWriter::RecoverRecord(const WriteRecord& record, bool must_restore) {
  const std::string what = "An earlier write to '" + gob_path_ + "' (" + Describe(record) + ")";
  if (const std::string why = IdentityMismatch(record.archive, id_, length_); !why.empty()) {
    journal_->Append(journal::EncodeMarker(RecordKind::Abandoned, record.id), true);
    Notify("The undo journal of '" + gob_path_ + "' holds an unfinished write (" +
               Describe(record) + ") made for '" + record.archive.path + "', but " + why +
               ", so the record was closed without being applied and the archive was left as "
               "it is.",
           true);
    return;
  }
  const std::vector<Condition> conditions = ConditionsIn(*archive_, record);
  const std::string foreign = ForeignRanges(record, conditions);
  switch (VerdictOf(conditions, must_restore)) {
    case Verdict::LeaveAlone:
      journal_->Append(journal::EncodeMarker(RecordKind::Abandoned, record.id), true);
      Notify(what +
                 " was interrupted before it finished, but the archive holds neither what it "
                 "wrote nor what was there before." +
                 foreign + " Nothing was put back.",
             true);
      return;
    case Verdict::Keep:
      // Finished, but stopped before its record was marked done: the archive's flush comes
      // before the record is closed, as it does for the write itself.
      archive_->Sync();
      journal_->Append(journal::EncodeMarker(RecordKind::Done, record.id), true);
      Notify(what +
                 " was stopped just after it had finished; it is kept as written. "
                 "'fenwold-cfg undo' takes it back.",
             false);
      return;
    case Verdict::RollBack:
      break;
  }
  PutBack put_back;
  {
    CriticalGuard guard(options_.critical);
    put_back = PutBackWhatItWrote(*archive_, record, conditions);
  }
  if (!put_back.failed.empty()) {
    // The record stays unfinished, so the next open for writing tries again.
    throw Error(kErrRestoreFailed,
                what + " was interrupted, and putting back its old bytes failed for " +
                    JoinList(put_back.failed) +
                    ". The undo journal keeps them; they are put back the next time the archive "
                    "is opened for writing" +
                    kNothingWritten);
  }
  journal_->Append(journal::EncodeMarker(
                       foreign.empty() ? RecordKind::RolledBack : RecordKind::Abandoned, record.id),
                   true);
  std::string text = what + " was interrupted before it finished. ";
  if (put_back.ranges == 0) {
    text += "The archive held its old bytes in every range that the write was to change";
  } else {
    text += "Its " + Counted(put_back.ranges, "changed range", "changed ranges") + " (" +
            std::to_string(put_back.bytes) + " bytes) " + (put_back.ranges == 1 ? "was" : "were") +
            " put back";
  }
  text +=
      foreign.empty() ? ", so the archive is exactly as it was before that write." : "." + foreign;
  Notify(text, !foreign.empty());
}

std::uint64_t ArchiveWriter::Write(const std::vector<WritePiece>& pieces) {
  if (!recovered_) Recover();
  CheckUnchanged(true);

  // The ranges the pieces cover, merged where they overlap or touch, with their old bytes and
  // the bytes they will hold once every piece is written in order.
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;  // begin, end
  for (const WritePiece& piece : pieces) {
    if (piece.offset < 0 || piece.offset > length_ ||
        static_cast<std::int64_t>(piece.bytes.size()) > length_ - piece.offset) {
      throw Error(kErrPastArchiveEnd, "A write of " + std::to_string(piece.bytes.size()) +
                                          " bytes at offset " + std::to_string(piece.offset) +
                                          " would run past the end of '" + gob_path_ + "'" +
                                          kNothingWritten);
    }
    if (!piece.bytes.empty()) {
      spans.emplace_back(piece.offset,
                         piece.offset + static_cast<std::int64_t>(piece.bytes.size()));
    }
  }
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<std::int64_t, std::int64_t>> merged;
  for (const auto& span : spans) {
    if (!merged.empty() && span.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, span.second);
    } else {
      merged.push_back(span);
    }
  }
  auto range_of = [&merged](std::int64_t offset) {
    return static_cast<std::size_t>(
        std::upper_bound(merged.begin(), merged.end(), std::make_pair(offset, INT64_MAX)) -
        merged.begin() - 1);
  };
  std::vector<RangeRecord> ranges(merged.size());
  for (std::size_t i = 0; i < merged.size(); ++i) {
    ranges[i].offset = merged[i].first;
    ranges[i].old_bytes.resize(static_cast<std::size_t>(merged[i].second - merged[i].first));
    archive_->ReadExactAt(ranges[i].offset, ranges[i].old_bytes.data(), ranges[i].old_bytes.size());
    ranges[i].new_bytes = ranges[i].old_bytes;
  }
  for (const WritePiece& piece : pieces) {
    if (piece.bytes.empty()) continue;
    RangeRecord& range = ranges[range_of(piece.offset)];
    range.new_bytes.replace(static_cast<std::size_t>(piece.offset - range.offset),
                            piece.bytes.size(), piece.bytes);
  }
  // A range whose bytes would not change is neither written nor recorded.
  std::vector<bool> changes(merged.size());
  WriteRecord record;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    changes[i] = ranges[i].old_bytes != ranges[i].new_bytes;
    if (changes[i]) record.ranges.push_back(std::move(ranges[i]));
  }
  if (record.ranges.empty()) return 0;
  record.id = last_id_ + 1;
  record.undoes = undoes_;
  record.time = static_cast<std::int64_t>(std::time(nullptr));
  record.archive = {id_, length_, gob_path_};
  record.command = options_.command;
  record.entry = options_.entry;
  const std::string encoded = journal::EncodeWrite(record);
  try {
    journal_->Trim(options_.limits, last_id_, encoded.size());
    journal_->Append(encoded, true);
  } catch (const Error& e) {
    throw Error(e.number(), "Unable to record the undo journal '" + journal_->path() +
                                "' before writing: " + e.description() + kNothingWritten);
  }
  last_id_ = record.id;

  // Where each range's record lies among the record's ranges.
  std::vector<std::size_t> in_record(merged.size(), 0);
  for (std::size_t i = 0, k = 0; i < merged.size(); ++i) {
    if (changes[i]) in_record[i] = k++;
  }
  CriticalGuard guard(options_.critical);
  std::vector<bool> touched(merged.size(), false);
  try {
    for (const WritePiece& piece : pieces) {
      const std::size_t i = range_of(piece.offset);
      if (piece.bytes.empty() || !changes[i]) continue;
      CheckUnchanged(false);
      touched[i] = true;
      // Each piece's place is written with the bytes it holds once every piece is written, so
      // that where later pieces overlap earlier ones, no byte ever holds what it will not keep:
      // a write stopped anywhere leaves each byte old or new, which is what recovery can tell.
      const RangeRecord& range = record.ranges[in_record[i]];
      archive_->WriteAt(piece.offset, range.new_bytes.data() + (piece.offset - range.offset),
                        piece.bytes.size());
    }
    archive_->Sync();
  } catch (const Error& failure) {
    // The record's ranges are those that change, in order: map the touched ones onto them.
    WriteRecord written = record;
    written.ranges.clear();
    for (std::size_t i = 0; i < merged.size(); ++i) {
      if (touched[i]) written.ranges.push_back(record.ranges[in_record[i]]);
    }
    const std::vector<Condition> conditions = ConditionsIn(*archive_, written);
    const std::vector<std::string> failed =
        PutBackWhatItWrote(*archive_, written, conditions).failed;
    const std::string foreign = ForeignRanges(written, conditions);
    if (!failed.empty()) {
      // Should this marker be lost too, the next open still finds the record unfinished and puts
      // back what it explains; only a range that holds every new byte is then kept.
      const bool marked = TryAppend(journal::EncodeMarker(RecordKind::MustRestore, record.id));
      throw Error(kErrRestoreFailed,
                  failure.description() + "; putting the old bytes back failed too for " +
                      JoinList(failed) + ". The undo journal keeps them; they are put back the " +
                      "next time the archive is opened for writing" +
                      (marked ? ""
                              : " (the journal could not note that, so a range then found "
                                "wholly written is kept as written)") +
                      foreign);
    }
    // Left unfinished should this fail, the record is closed by the next open, which finds the
    // old bytes in place.
    TryAppend(journal::EncodeMarker(
        foreign.empty() ? RecordKind::RolledBack : RecordKind::Abandoned, record.id));
    if (!foreign.empty()) throw Error(failure.number(), failure.description() + "." + foreign);
    throw;
  }
  // Not flushed: should it be lost, the next open finds every new byte in place, flushes the
  // archive and closes the record itself.
  TryAppend(journal::EncodeMarker(RecordKind::Done, record.id), false);
  return record.id;
}

std::uint64_t ArchiveWriter::Undo(std::optional<std::uint64_t> id) {
  if (!recovered_) Recover();
  // Read again under the lock, after any recovery.
  journal::ParsedJournal journal = journal_->ReadAll();
  const std::vector<HistoryRecord> history = HistoryOf(journal);
  const HistoryRecord* target = nullptr;
  for (auto it = history.rbegin(); it != history.rend() && !target; ++it) {
    const bool wanted =
        id ? it->id == *id
           : it->state == HistoryRecord::State::Done && it->undoes == 0 && !it->undone;
    if (wanted) target = &*it;
  }
  if (!target) {
    throw Error(
        kErrUndoRefused,
        id ? "The undo journal of '" + gob_path_ + "' holds no write " + std::to_string(*id) +
                 " (see 'fenwold-cfg history')" + kNothingWritten
           : "The undo journal of '" + gob_path_ + "' holds no write to undo" + kNothingWritten);
  }
  if (target->state != HistoryRecord::State::Done) {
    throw Error(kErrUndoRefused, "Write " + std::to_string(target->id) +
                                     (target->state == HistoryRecord::State::Abandoned
                                          ? " was closed without being applied"
                                          : " was rolled back and never took effect") +
                                     "; there is nothing to undo" + kNothingWritten);
  }
  const auto record = std::find_if(journal.writes.begin(), journal.writes.end(),
                                   [&](const WriteRecord& w) { return w.id == target->id; });
  std::vector<WritePiece> pieces;
  std::string now;
  for (std::size_t i = 0; i < record->ranges.size(); ++i) {
    const RangeRecord& range = record->ranges[i];
    now.resize(range.new_bytes.size());
    archive_->ReadExactAt(range.offset, now.data(), now.size());
    if (now != range.new_bytes) {
      throw Error(kErrUndoRefused, "Write " + std::to_string(record->id) + " (" +
                                       Describe(*record) + ") cannot be undone: the bytes at " +
                                       Span(range.offset, range.old_bytes.size()) + " (range " +
                                       std::to_string(i + 1) + " of " +
                                       std::to_string(record->ranges.size()) +
                                       ") have changed since it was made" + kNothingWritten);
    }
    pieces.push_back({range.offset, range.old_bytes});
  }
  undoes_ = record->id;
  options_.command = "undo " + std::to_string(record->id);
  options_.entry = record->entry;
  Write(pieces);
  return record->id;
}

void RecoverArchive(const std::string& gob_path, const WriteOptions& options) {
  try {
    // Only an unfinished or damaged end calls for opening the archive for writing.
    const PrivateFolder folder(JournalFolderPath(options.journal_folder), false);
    if (!folder.exists()) return;
    JournalFile journal(folder, JournalName(IdentityOf(gob_path)), JournalFile::Access::Read);
    const JournalEnd end = journal.ReadEnd().state;
    if (end == JournalEnd::Empty || end == JournalEnd::Closed) return;
    ArchiveWriter writer(gob_path, options);
    writer.Recover();
    writer.Close();
  } catch (const std::exception& e) {
    if (options.notify) {
      options.notify("The archive '" + gob_path +
                         "' may hold an unfinished write, but it could not be checked: " +
                         fenwold::Describe(e),
                     true);
    }
  }
}

std::optional<PendingRollback> FindPendingRollback(File& archive,
                                                   const std::string& journal_folder) {
  const PrivateFolder folder(JournalFolderPath(journal_folder), false);
  if (!folder.exists()) return std::nullopt;
  const FileIdentity id = IdentityOf(archive);
  JournalFile journal(folder, JournalName(id), JournalFile::Access::Read);
  const JournalFile::End end = journal.ReadEnd();
  if (end.state != JournalEnd::Unfinished && end.state != JournalEnd::MustRestore) {
    return std::nullopt;
  }
  const std::optional<WriteRecord> record = journal.LoadWrite(end.write_offset, end.write);
  if (!record || !IdentityMismatch(record->archive, id, archive.Size()).empty()) {
    return std::nullopt;
  }
  const std::vector<Condition> conditions = ConditionsIn(archive, *record);
  if (VerdictOf(conditions, end.state == JournalEnd::MustRestore) != Verdict::RollBack) {
    return std::nullopt;
  }
  PendingRollback pending;
  std::int64_t bytes = 0;
  for (std::size_t i = 0; i < record->ranges.size(); ++i) {
    if (!NeedsPutBack(conditions[i])) continue;
    pending.ranges.push_back({record->ranges[i].offset, record->ranges[i].old_bytes});
    bytes += static_cast<std::int64_t>(record->ranges[i].old_bytes.size());
  }
  pending.description = "An earlier write to '" + archive.path() + "' (" + DescribeWrite(*record) +
                        ") was interrupted before it finished; the next write rolls it back "
                        "first (" +
                        Counted(pending.ranges.size(), "range", "ranges") + ", " +
                        std::to_string(bytes) +
                        " bytes go back), and this counts from the "
                        "archive as it will be then";
  return pending;
}

void PendingRollback::ApplyTo(std::int64_t offset, char* buffer, std::size_t n) const {
  const std::int64_t end = offset + static_cast<std::int64_t>(n);
  for (const Range& range : ranges) {
    const std::int64_t from = std::max(offset, range.offset);
    const std::int64_t to =
        std::min(end, range.offset + static_cast<std::int64_t>(range.old_bytes.size()));
    if (from >= to) continue;
    std::memcpy(buffer + (from - offset), range.old_bytes.data() + (from - range.offset),
                static_cast<std::size_t>(to - from));
  }
}

std::uint64_t UndoWrite(const std::string& gob_path, std::optional<std::uint64_t> id,
                        WriteOptions options) {
  options.command = "undo";
  ArchiveWriter writer(gob_path, std::move(options));
  const std::uint64_t undone = writer.Undo(id);
  writer.Close();
  return undone;
}

}  // namespace fenwold
