// Every write into the archive goes through an ArchiveWriter: one writer at a time (an exclusive
// lock held from the checks to the final flush), and a write-ahead undo journal. Before the first
// byte changes, a record of what is about to be overwritten (the archive's identity, each range's
// offset and old bytes, a checksum of the new bytes, the command and the entry, and a checksum of
// the record itself) is appended to the archive's journal and flushed; the archive is written and
// flushed; then the record is marked done. An unfinished record found when the archive is next
// opened for writing is rolled back first. Done records are the history that undo works from.
//
// The journals live in the per-user state folder (UserStateFolder()/journal), one per archive
// named after its file identity (with the older half of its history in NAME.old), so that every
// front end finds the same journal for an archive by any path, and a read-only game folder never
// stops the archive being viewed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace fenwold {

// How much history a journal keeps: the newest records that fit both bounds (the record of the
// write in hand is always kept, however large).
struct JournalLimits {
  int max_records = 100;
  std::int64_t max_bytes = std::int64_t{32} << 20;
};
inline constexpr const char* kHistoryCountKey = "HistoryCount";
inline constexpr const char* kHistoryBytesKey = "HistoryBytes";

// Holds back what would stop the program between a write's first byte and its flush (signals in
// the tool); the journal makes up for what it cannot hold back.
class CriticalSection {
 public:
  virtual ~CriticalSection() = default;
  virtual void Enter() = 0;
  virtual void Leave() = 0;
};

struct WriteOptions {
  std::string program = "fenwold-cfg";  // who writes, for another writer's refusal
  std::string command;                  // "write", "Save", "import 'x.cfg'", "undo 3", ...
  std::string entry;                    // the entry's name, or "patch"
  JournalLimits limits;
  // Tells the user what recovery found and did; `trouble` when something could not be done.
  std::function<void(const std::string& text, bool trouble)> notify;
  CriticalSection* critical = nullptr;
  int lock_wait_ms = 3000;     // how long a second writer waits before it refuses
  std::string journal_folder;  // empty: UserStateFolder()/journal
};

struct WritePiece {
  std::int64_t offset;  // 0-based
  std::string_view bytes;
};

class ArchiveWriter {
 public:
  // Opens the archive for reading and writing and takes its lock, waiting at most
  // options.lock_wait_ms before refusing with the name of the operation that holds it. Under the
  // lock it checks that the path still names the opened file, then rolls back an unfinished
  // record of an earlier write (and reports it through options.notify).
  ArchiveWriter(const std::string& gob_path, WriteOptions options);
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // For the caller's checks and reads, under the lock.
  File& archive() { return *archive_; }
  std::int64_t length() const { return length_; }

  // Writes the pieces in order, one write each, journaled as described above. All of them must
  // lie inside the archive. If a write or the flush fails, every range written is put back (and
  // only those), continuing past a restore that fails; the error then names the ranges that could
  // not be restored, which the journal keeps for the next open to finish. Returns the record's id.
  std::uint64_t Write(const std::vector<WritePiece>& pieces);

  // Releases the lock and closes the archive, reporting a failure to close.
  void Close();

 private:
  friend std::uint64_t UndoWrite(const std::string& gob_path, std::optional<std::uint64_t> id,
                                 WriteOptions options);
  struct State;

  std::string gob_path_;
  WriteOptions options_;
  std::unique_ptr<State> state_;
  std::unique_ptr<File> archive_;
  FileId id_;
  std::int64_t length_ = 0;
  std::string journal_path_;
};

// The editor's start-up: rolls back an unfinished record of the archive, opening it for writing
// only when there is one. Reports through options.notify; raises nothing.
void RecoverArchive(const std::string& gob_path, const WriteOptions& options);

// One write as the history shows it.
struct HistoryRecord {
  enum class State { Done, RolledBack, Unfinished };
  std::uint64_t id = 0;
  std::int64_t time = 0;  // seconds since 1970, UTC
  std::string command;
  std::string entry;
  struct Range {
    std::int64_t offset;
    std::int64_t length;
  };
  std::vector<Range> ranges;
  State state = State::Done;
  std::uint64_t undoes = 0;  // for an undo, the id of the write it took back
  bool undone = false;       // a later undo took it back
};

// The archive's journal, oldest first; empty when it has none.
std::vector<HistoryRecord> ReadHistory(const std::string& gob_path,
                                       const std::string& journal_folder = {});

// Puts back the old bytes of the write `id` (by default the latest done write that is not an
// undo and was not undone), as a journaled write of its own. Refuses, naming the first range
// that differs, unless the archive still holds exactly what that write left in every range.
// Returns the id undone.
std::uint64_t UndoWrite(const std::string& gob_path, std::optional<std::uint64_t> id,
                        WriteOptions options);

// "2026-12-22 07:01:02 UTC" for seconds since 1970.
std::string FormatUtcTime(std::int64_t seconds);

// The journal file of an archive (which need not exist).
std::string JournalPathFor(const std::string& gob_path, const std::string& journal_folder = {});

}  // namespace fenwold
