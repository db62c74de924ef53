// Every write into the archive goes through an ArchiveWriter: one writer at a time (an exclusive
// lock held from the checks to the final mark), and a write-ahead undo journal. Before the first
// byte changes, a record of the write (the archive's identity, each range's offset, old bytes and
// new bytes, the command and the entry) is appended to the archive's journal and flushed; the
// archive is written and flushed; then the record is marked done. An unfinished record found when
// the archive is next opened for writing is rolled back first. Done records are the history that
// undo works from.
//
// What recovery, rollback and undo may write on their own is bounded by what the record
// explains: a range is put back only while every byte of it holds the record's old or new byte at
// that offset, in the file the record was made for. Anything else was changed by someone else and
// is left exactly as it is, and the user is told. docs/journal.md has the format and the states.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/journal_file.h"
#include "platform/file.h"
#include "platform/file_identity.h"
#include "platform/user_state.h"
#include "wording/texts.h"

namespace fenwold {

// Holds back what would stop the program between a write's first byte and its flush (signals in
// the tool); the journal makes up for what it cannot hold back.
class CriticalSection {
 public:
  virtual ~CriticalSection() = default;
  virtual void Enter() = 0;
  virtual void Leave() = 0;
};

inline constexpr int kLockWaitMs = 3000;

struct WriteOptions {
  std::string program = kToolName;  // who writes, for another writer's refusal
  std::string command;              // "write", "Save", "import 'x.cfg'", "undo 3", ...
  std::string entry;                // the entry's name, or "patch"
  JournalLimits limits;
  // Tells the user what recovery found and did; `trouble` when something could not be done or
  // was left alone.
  std::function<void(const std::string& text, bool trouble)> notify;
  CriticalSection* critical = nullptr;
  int lock_wait_ms = kLockWaitMs;  // how long a second writer waits before it refuses
  std::string journal_folder;      // empty: UserStateFolder()/journal
};

// What a reader that holds the shared lock needs: how long it waits for a writer, and where the
// writer's note lies (for the refusal's words).
struct ReadOptions {
  int lock_wait_ms = kLockWaitMs;
  std::string journal_folder;  // empty: UserStateFolder()/journal
};

struct WritePiece {
  std::int64_t offset;  // 0-based
  std::string_view bytes;
};

// Waits at most `wait_ms` for the lock of `kind` on an open archive, then refuses (kErrArchiveBusy)
// naming the operation that holds it. Readers that deliver a whole (a view, an export, a
// comparison) take the shared lock for their reads, so that they never see half a write.
void LockArchive(File& archive, File::Lock kind, int wait_ms,
                 const std::string& journal_folder = {});

class ArchiveWriter {
 public:
  // Opens the archive for reading and writing and takes its exclusive lock (LockArchive). Under
  // the lock it checks that the path still names the opened file and opens the journal. Nothing
  // is read or written yet.
  ArchiveWriter(const std::string& gob_path, WriteOptions options);
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // The first step under the lock: rolls back an unfinished record of an earlier write, or
  // closes it when the write had in fact finished, and reports what it found and did through
  // options.notify. Whatever reads or writes through the writer takes this step first when it
  // has not been taken. Raises when a range that must go back could not be put back.
  void Recover();

  // For the caller's checks and reads, under the lock, after recovery.
  File& archive();
  std::int64_t length() const { return length_; }

  // Writes the pieces in order, one write each, journaled as described above. All of them must
  // lie inside the archive. Ranges whose bytes would not change are left out; when none would
  // change, nothing is written or recorded and 0 is returned. If a write or the flush fails,
  // every range written is put back (and only those), continuing past a restore that fails; the
  // error then names the ranges that could not be restored, which the journal keeps for the next
  // open to finish. Returns the record's id.
  std::uint64_t Write(const std::vector<WritePiece>& pieces);

  // Puts back the old bytes of the write `id` (by default the latest done write that is not an
  // undo and was not undone), as a journaled write of its own. Refuses, naming the first range
  // that differs, unless the archive still holds exactly what that write left in every range.
  // Returns the id undone.
  std::uint64_t Undo(std::optional<std::uint64_t> id);

  // Releases the lock and closes the archive, reporting a failure to close.
  void Close();

 private:
  void RecoverRecord(const journal::WriteRecord& record, bool must_restore);
  // Appends a marker where its loss is made up for by the next open; false when it failed.
  bool TryAppend(std::string_view marker, bool flush = true) noexcept;
  void Notify(const std::string& text, bool trouble) const;
  std::string Describe(const journal::WriteRecord& record) const;
  void CheckUnchanged(bool path_too) const;

  std::string gob_path_;
  WriteOptions options_;
  std::unique_ptr<File> archive_;
  FileIdentity id_;
  std::int64_t length_ = 0;
  std::unique_ptr<PrivateFolder> folder_;
  std::unique_ptr<JournalFile> journal_;
  bool recovered_ = false;
  std::uint64_t last_id_ = 0;
  std::uint64_t undoes_ = 0;  // set by Undo for its record
};

// The editor's start-up and the tool's commands: rolls back an unfinished record of the archive,
// opening it for writing only when there is one. Reports through options.notify; raises nothing.
void RecoverArchive(const std::string& gob_path, const WriteOptions& options);

// What the next write will find in an archive whose journal ends in an unfinished write: the old
// bytes its rollback would put back, read without writing anything. None when nothing is pending.
struct PendingRollback {
  std::string description;  // the interrupted write, as the user is told of it
  struct Range {
    std::int64_t offset;
    std::string old_bytes;
  };
  std::vector<Range> ranges;

  // Puts the old bytes over those of `buffer`, which holds the archive's n bytes at `offset`,
  // wherever the rollback would put them back.
  void ApplyTo(std::int64_t offset, char* buffer, std::size_t n) const;
};
std::optional<PendingRollback> FindPendingRollback(File& archive,
                                                   const std::string& journal_folder = {});

// Puts back the old bytes of a write (ArchiveWriter::Undo) in an archive opened for the purpose.
std::uint64_t UndoWrite(const std::string& gob_path, std::optional<std::uint64_t> id,
                        WriteOptions options);

// The journal file of an archive (which need not exist).
std::string JournalPathFor(const std::string& gob_path, const std::string& journal_folder = {});

}  // namespace fenwold
