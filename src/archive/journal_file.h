// The undo journal of one archive as files in the user's state folder: the current journal and
// the one before it (NAME.old), which holds the older half of the history. Records are appended
// into zero room made ahead, read from the end to find how the journal ends, and a damaged end is
// set aside whole (NAME.damaged) and cut off. Every file is opened through the private folder:
// no link is followed and no file that is not the user's own is used.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/journal_record.h"
#include "platform/file.h"
#include "platform/file_identity.h"
#include "platform/user_state.h"

namespace fenwold {

// How much history a journal keeps: the newest records that fit both bounds (the record of the
// write in hand is always kept, however large).
struct JournalLimits {
  int max_records = 100;
  std::int64_t max_bytes = std::int64_t{32} << 20;
};
inline constexpr const char* kHistoryCountKey = "HistoryCount";
inline constexpr const char* kHistoryBytesKey = "HistoryBytes";
// The folder of the journals: `journal_folder`, or UserStateFolder()/journal when it is empty.
std::string JournalFolderPath(const std::string& journal_folder);

// The journal's file name for an archive: from what names the file whatever device number its
// disk has and whatever path leads to it (its number and birth time; its number and file system
// where there is no birth time), so that the same archive finds the same journal by any path and
// after its disk was attached again.
std::string JournalName(const FileIdentity& archive);

// How a journal ends, which tells what the next open must do.
enum class JournalEnd {
  Empty,        // no record yet
  Closed,       // the last write was finished, rolled back or abandoned
  Unfinished,   // the last record is a write that nothing closed: it was interrupted
  MustRestore,  // the last write failed and must be put back
  Damaged,      // the end is not an intact record
};

class JournalFile {
 public:
  enum class Access {
    Read,   // for the history: a missing journal is no error (exists() tells)
    Write,  // under the archive's lock: made (its header flushed, with the folder) when missing
  };
  // Opens the journal `name` in `folder`. Raises kErrJournal for a journal of a newer format,
  // which is left as it is.
  JournalFile(const PrivateFolder& folder, std::string name, Access access);
  ~JournalFile();
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

  bool exists() const { return file_ != nullptr; }
  std::string path() const { return folder_.PathOf(name_); }

  // How the journal ends; for an unfinished or failed write, that write's header and place.
  struct End {
    JournalEnd state = JournalEnd::Empty;
    std::uint64_t last_id = 0;  // the id of the last write recorded
    journal::RecordHeader write;
    std::int64_t write_offset = 0;
  };
  End ReadEnd();
  // The whole write record whose header was found at `offset`; none when it is damaged.
  std::optional<journal::WriteRecord> LoadWrite(std::int64_t offset,
                                                const journal::RecordHeader& header);

  // Appends a record. With `flush`, it is on stable storage on return; on failure what it wrote
  // is zeroed again, as far as it can be.
  void Append(std::string_view record, bool flush);

  // Copies the whole journal aside as NAME.damaged and cuts it off where its intact records end
  // (or at `cut_at`, when given). Returns the message for the user.
  std::string SetDamageAside(const std::string& archive_path,
                             std::optional<std::int64_t> cut_at = std::nullopt);

  // Keeps the history within the limits without copying it: when adding `incoming` bytes would
  // take the current journal past half a limit, it becomes NAME.old (the oldest writes go with
  // the one it replaces) and a new current one is begun. Only called with no write unfinished.
  void Trim(const JournalLimits& limits, std::uint64_t last_id, std::size_t incoming);

  // Every intact record of NAME.old and then of the journal, oldest first.
  journal::ParsedJournal ReadAll();

 private:
  void Open();
  void ReadTail();
  bool ZeroFrom(std::int64_t offset, std::size_t n) noexcept;
  std::optional<journal::RecordHeader> RecordEndingAt(std::int64_t end, std::int64_t& start);
  void ReadAt(std::int64_t offset, void* out, std::size_t n);

  const PrivateFolder& folder_;
  std::string name_;
  Access access_;
  std::unique_ptr<File> file_;
  std::int64_t size_ = 0;      // where the records end
  std::int64_t capacity_ = 0;  // the file's length: records and the zero room after them
  // The records' last bytes as read at opening, until they change: the end is then read from
  // memory rather than from the file again.
  std::int64_t tail_start_ = 0;
  std::string tail_;
};

}  // namespace fenwold
