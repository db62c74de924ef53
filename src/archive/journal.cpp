// The undo journal's file format and the write, rollback, recovery and undo steps.
//
// A journal is a sequence of records, each
//   header  "FWJ1", kind (u32), length of the whole record (u64), id (u64), reference (u64)
//   body    (write records only, see WriteRecordBuffer)
//   trailer length again (u64), checksum of everything before it (u64), "FWJ$"
// in little-endian order. A write record (kind 1) holds what a write is about to overwrite; a
// done (2) or rolled-back (3) marker, header and trailer alone, closes the write record whose id
// it references. The trailer lets recovery read the journal from its end: the last record is a
// write record exactly when a write was interrupted. A record whose checksum fails, or that is cut
// short, is never applied.
//
// The file is grown ahead of its records with zero bytes, so that appending a record overwrites
// bytes the file already has and needs only its data flushed, not the file's length. Its records
// end where its last non-zero byte does, which is always the last byte of a trailer's "FWJ$".
#include "archive/journal.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/error.h"

namespace fenwold {
namespace {

constexpr char kMagic[4] = {'F', 'W', 'J', '1'};
constexpr std::uint32_t kWriteRecord = 1;
constexpr std::uint32_t kDoneMarker = 2;
constexpr std::uint32_t kRolledBackMarker = 3;
// A write that failed and could not be put back whole: the next open must put it back, even when
// the archive happens to hold every new byte (whose flush, say, failed).
constexpr std::uint32_t kRestoreMarker = 4;
constexpr std::size_t kHeaderSize = 32;
constexpr char kEndMagic[4] = {'F', 'W', 'J', '$'};
constexpr std::size_t kTrailerSize = 20;
constexpr std::size_t kMarkerSize = kHeaderSize + kTrailerSize;
constexpr int kLockPollMs = 20;
// The journal grows by this many zero bytes at a time, for the small records that follow.
constexpr std::int64_t kGrowth = 64 * 1024;

// A 64-bit checksum that reads eight bytes at a time: it tells a torn or damaged record and
// changed bytes apart from intact ones; it is no defence against deliberate forgery. Fed in parts
// (whose lengths add up to the total given first), it comes to the same value as over the whole.
class Checksummer {
 public:
  explicit Checksummer(std::size_t total) : h_(0x6A09E667F3BCC909ull ^ total) {}
  void Add(std::string_view bytes) {
    std::size_t i = 0;
    if (carried_ > 0) {
      const std::size_t n = std::min(bytes.size(), sizeof carry_ - carried_);
      std::memcpy(carry_ + carried_, bytes.data(), n);
      carried_ += n;
      i = n;
      if (carried_ < sizeof carry_) return;
      Word(carry_);
      carried_ = 0;
    }
    for (; i + 8 <= bytes.size(); i += 8) Word(bytes.data() + i);
    std::memcpy(carry_, bytes.data() + i, bytes.size() - i);
    carried_ = bytes.size() - i;
  }
  std::uint64_t Result() const {
    std::uint64_t h = h_;
    for (std::size_t i = 0; i < carried_; ++i) {
      h = (h ^ static_cast<unsigned char>(carry_[i])) * kMultiplier;
      h ^= h >> 29;
    }
    return h ^ (h >> 32);
  }

 private:
  static constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  void Word(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    h_ = (h_ ^ word) * kMultiplier;
    h_ ^= h_ >> 29;
  }
  std::uint64_t h_;
  char carry_[8] = {};
  std::size_t carried_ = 0;
};

std::uint64_t Checksum(std::string_view bytes) {
  Checksummer sum(bytes.size());
  sum.Add(bytes);
  return sum.Result();
}

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Reads the little-endian fields of a record; any read past its end marks it damaged.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t U64() { return Number(8); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Number(4)); }
  std::string_view Bytes(std::size_t n) {
    if (bytes_.size() - at_ < n) throw Damaged();
    const std::string_view out = bytes_.substr(at_, n);
    at_ += n;
    return out;
  }
  std::string Text() { return std::string(Bytes(U32())); }
  struct Damaged {};

 private:
  std::uint64_t Number(int size) {
    const std::string_view b = Bytes(static_cast<std::size_t>(size));
    std::uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[i]);
    return v;
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
};

std::string Finish(std::string record) {
  // The length in the header was left as zero; both copies are filled in now.
  const std::uint64_t length = record.size() + kTrailerSize;
  for (int i = 0; i < 8; ++i) record[8 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  PutU64(record, length);
  PutU64(record, Checksum(record));
  record.append(kEndMagic, sizeof kEndMagic);
  return record;
}

std::string Header(std::uint32_t kind, std::uint64_t id, std::uint64_t reference) {
  std::string out(kMagic, sizeof kMagic);
  PutU32(out, kind);
  PutU64(out, 0);
  PutU64(out, id);
  PutU64(out, reference);
  return out;
}

std::string Marker(std::uint32_t kind, std::uint64_t write_id) {
  return Finish(Header(kind, write_id, write_id));
}

struct JournalRange {
  std::int64_t offset = 0;
  std::string old_bytes;
  std::uint64_t new_checksum = 0;
};

struct WriteRecord {
  std::uint64_t id = 0;
  std::uint64_t undoes = 0;
  std::int64_t time = 0;
  FileId archive_id;
  std::int64_t archive_length = 0;
  std::string archive_path;
  std::string command;
  std::string entry;
  std::vector<JournalRange> ranges;
};

// A write record as it is written: the header, the time, the archive's identity, length and
// path, the command, the entry, the ranges (each its offset, the checksum of its new bytes and its
// old bytes), then the trailer. Each range's old bytes are read from the archive straight into
// their place, so they are copied once, from the file into the record. Every byte of it is
// written before it is used.
class WriteRecordBuffer {
 public:
  WriteRecordBuffer(const WriteRecord& r,
                    const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges) {
    size_ = kHeaderSize + 4 * 8 + 3 * 4 + r.archive_path.size() + r.command.size() +
            r.entry.size() + 4 + kTrailerSize;
    for (const auto& range : ranges) {
      size_ += 8 + 8 + 4 + static_cast<std::size_t>(range.second - range.first);
    }
    bytes_ = std::make_unique_for_overwrite<char[]>(size_);
    Put(kMagic, sizeof kMagic);
    PutU32(kWriteRecord);
    PutU64(size_);
    PutU64(r.id);
    PutU64(r.undoes);
    PutU64(static_cast<std::uint64_t>(r.time));
    PutU64(r.archive_id.volume);
    PutU64(r.archive_id.index);
    PutU64(static_cast<std::uint64_t>(r.archive_length));
    PutText(r.archive_path);
    PutText(r.command);
    PutText(r.entry);
    PutU32(static_cast<std::uint32_t>(ranges.size()));
    for (const auto& range : ranges) {
      const auto length = static_cast<std::size_t>(range.second - range.first);
      PutU64(static_cast<std::uint64_t>(range.first));
      checksum_at_.push_back(at_);
      PutU64(0);
      PutU32(static_cast<std::uint32_t>(length));
      old_.push_back({at_, length});
      at_ += length;
    }
  }

  // Where range i's old bytes go, to be read into.
  char* OldBytesPlace(std::size_t i) { return bytes_.get() + old_[i].at; }
  std::string_view OldBytes(std::size_t i) const {
    return {bytes_.get() + old_[i].at, old_[i].length};
  }
  void SetNewChecksum(std::size_t i, std::uint64_t checksum) {
    at_ = checksum_at_[i];
    PutU64(checksum);
    at_ = size_ - kTrailerSize;
  }
  // The trailer, once every checksum is in place; the whole record.
  std::string_view Finish() {
    at_ = size_ - kTrailerSize;
    PutU64(size_);
    PutU64(Checksum(std::string_view(bytes_.get(), size_ - 12)));
    Put(kEndMagic, sizeof kEndMagic);
    return {bytes_.get(), size_};
  }

 private:
  void Put(const void* data, std::size_t n) {
    std::memcpy(bytes_.get() + at_, data, n);
    at_ += n;
  }
  void PutU32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at_++] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  void PutU64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes_[at_++] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  void PutText(std::string_view text) {
    PutU32(static_cast<std::uint32_t>(text.size()));
    Put(text.data(), text.size());
  }

  std::size_t size_ = 0;
  std::size_t at_ = 0;
  std::unique_ptr<char[]> bytes_;
  std::vector<std::size_t> checksum_at_;
  struct Place {
    std::size_t at;
    std::size_t length;
  };
  std::vector<Place> old_;
};

// One record's place in the journal file, from its header.
struct Slot {
  std::int64_t offset = 0;
  std::uint32_t kind = 0;
  std::uint64_t length = 0;
  std::uint64_t id = 0;
  std::uint64_t reference = 0;
};

// Checks the frame of a whole record (magic, both lengths, checksum) and reads its header.
std::optional<Slot> Frame(std::string_view record, std::int64_t offset) {
  if (record.size() < kMarkerSize || std::memcmp(record.data(), kMagic, 4) != 0) return {};
  Reader header(record.substr(4, kHeaderSize - 4));
  Slot slot;
  slot.offset = offset;
  slot.kind = header.U32();
  slot.length = header.U64();
  slot.id = header.U64();
  slot.reference = header.U64();
  Reader trailer(record.substr(record.size() - kTrailerSize));
  const std::uint64_t length = trailer.U64();
  const std::uint64_t checksum = trailer.U64();
  if (slot.length != record.size() || length != record.size() ||
      std::memcmp(record.data() + record.size() - 4, kEndMagic, 4) != 0 ||
      checksum != Checksum(record.substr(0, record.size() - 12))) {
    return {};
  }
  if (slot.kind < kWriteRecord || slot.kind > kRestoreMarker) return {};
  if (slot.kind != kWriteRecord && record.size() != kMarkerSize) return {};
  return slot;
}

WriteRecord DecodeWrite(std::string_view record) {
  Reader r(record.substr(4));
  WriteRecord w;
  r.U32();
  r.U64();
  w.id = r.U64();
  w.undoes = r.U64();
  w.time = static_cast<std::int64_t>(r.U64());
  w.archive_id.volume = r.U64();
  w.archive_id.index = r.U64();
  w.archive_length = static_cast<std::int64_t>(r.U64());
  w.archive_path = r.Text();
  w.command = r.Text();
  w.entry = r.Text();
  const std::uint32_t count = r.U32();
  for (std::uint32_t i = 0; i < count; ++i) {
    JournalRange range;
    range.offset = static_cast<std::int64_t>(r.U64());
    range.new_checksum = r.U64();
    range.old_bytes = r.Text();
    w.ranges.push_back(std::move(range));
  }
  return w;
}

// The bytes read from a journal's end to find where its records end, up to that end: the last
// records are then read from memory rather than from the file again.
struct TailBlock {
  std::int64_t start = 0;
  std::size_t size = 0;
  std::unique_ptr<char[]> bytes;
};

// Reads n bytes of the journal at `offset`, from `tail` when it holds all of them.
void ReadJournalAt(File& journal, const TailBlock* tail, std::int64_t offset, void* out,
                   std::size_t n) {
  if (tail != nullptr && tail->bytes && offset >= tail->start &&
      offset - tail->start + static_cast<std::int64_t>(n) <=
          static_cast<std::int64_t>(tail->size)) {
    std::memcpy(out, tail->bytes.get() + (offset - tail->start), n);
    return;
  }
  journal.ReadExactAt(offset, out, n);
}

std::string ReadRecord(File& journal, std::int64_t offset, std::uint64_t length,
                       const TailBlock* tail = nullptr) {
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ReadJournalAt(journal, tail, offset, bytes.data(), bytes.size());
  return bytes;
}

// Walks the journal from its start. Stops at the first record that is damaged or cut short and
// returns where the intact part ends.
std::vector<Slot> ScanForward(File& journal, std::int64_t size, std::int64_t& intact_end) {
  std::vector<Slot> slots;
  std::int64_t at = 0;
  while (at < size) {
    char header[kHeaderSize];
    if (size - at < static_cast<std::int64_t>(kMarkerSize)) break;
    journal.ReadExactAt(at, header, kHeaderSize);
    if (std::memcmp(header, kMagic, 4) != 0) break;
    Reader r(std::string_view(header + 8, 8));
    const std::uint64_t length = r.U64();
    if (length < kMarkerSize || length > static_cast<std::uint64_t>(size - at)) break;
    const std::optional<Slot> slot = Frame(ReadRecord(journal, at, length), at);
    if (!slot) break;
    slots.push_back(*slot);
    at += static_cast<std::int64_t>(length);
  }
  intact_end = at;
  return slots;
}

// The length of the leading part of `bytes` that ends in a non-zero byte (0 when all are zero).
std::size_t NonZeroPrefix(const char* bytes, std::size_t n) {
  // Sixty-four bytes at a time over the zero run, then byte by byte.
  while (n >= 64) {
    std::uint64_t words[8];
    std::memcpy(words, bytes + n - 64, 64);
    std::uint64_t any = 0;
    for (const std::uint64_t word : words) any |= word;
    if (any != 0) break;
    n -= 64;
  }
  while (n > 0 && bytes[n - 1] == '\0') --n;
  return n;
}

// Where the records end: just after the last non-zero byte (the zero bytes after it are room
// made ahead of time). With `keep`, the block read last is kept there, up to that end.
std::int64_t RecordsEnd(File& journal, std::int64_t file_size, TailBlock* keep = nullptr) {
  // The first block covers the room one growth makes, so one read mostly finds the end.
  std::int64_t step = kGrowth + 4 * 1024;
  std::unique_ptr<char[]> block;
  std::size_t block_size = 0;
  for (std::int64_t end = file_size; end > 0; step *= 4) {
    const std::int64_t start = std::max<std::int64_t>(0, end - step);
    const auto n = static_cast<std::size_t>(end - start);
    if (n > block_size) {
      // Not cleared: the read fills it.
      block = std::make_unique_for_overwrite<char[]>(n);
      block_size = n;
    }
    journal.ReadExactAt(start, block.get(), n);
    if (const std::size_t kept = NonZeroPrefix(block.get(), n); kept > 0) {
      if (keep != nullptr) {
        keep->start = start;
        keep->size = kept;
        keep->bytes = std::move(block);
      }
      return start + static_cast<std::int64_t>(kept);
    }
    end = start;
  }
  return 0;
}

// The last record, read from the journal's end; nothing when the end is not an intact record.
std::optional<Slot> LastSlot(File& journal, std::int64_t size, const TailBlock* tail = nullptr) {
  if (size < static_cast<std::int64_t>(kMarkerSize)) return {};
  char trailer[kTrailerSize];
  ReadJournalAt(journal, tail, size - kTrailerSize, trailer, kTrailerSize);
  if (std::memcmp(trailer + 16, kEndMagic, 4) != 0) return {};
  const std::uint64_t length = Reader(std::string_view(trailer, 8)).U64();
  if (length < kMarkerSize || length > static_cast<std::uint64_t>(size)) return {};
  const std::int64_t start = size - static_cast<std::int64_t>(length);
  // A marker is checked whole here; a write record is checked whole when it is loaded.
  if (length == kMarkerSize) return Frame(ReadRecord(journal, start, length, tail), start);
  char header[kHeaderSize];
  ReadJournalAt(journal, tail, start, header, kHeaderSize);
  if (std::memcmp(header, kMagic, 4) != 0) return {};
  Reader r(std::string_view(header + 4, kHeaderSize - 4));
  Slot slot;
  slot.offset = start;
  slot.kind = r.U32();
  slot.length = r.U64();
  slot.id = r.U64();
  slot.reference = r.U64();
  if (slot.length != length || slot.kind != kWriteRecord) return {};
  return slot;
}

std::optional<WriteRecord> LoadWrite(File& journal, const Slot& slot) {
  const std::string bytes = ReadRecord(journal, slot.offset, slot.length);
  if (!Frame(bytes, slot.offset)) return {};
  try {
    return DecodeWrite(bytes);
  } catch (const Reader::Damaged&) {
    return {};
  }
}

std::string Hex(std::int64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
  return text;
}

std::string Span(std::int64_t offset, std::int64_t length) {
  return Hex(offset) + "-" + Hex(offset + length - 1);
}

// "2026-12-22 07:01:02 UTC", computed without the C library's time zone state.
std::string UtcTime(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Civil date from a day count (the proleptic Gregorian calendar).
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2);
  char text[128];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld UTC",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
  return text;
}

std::string Describe(const WriteRecord& w) {
  std::string text = w.command.empty() ? "a write" : w.command;
  if (!w.entry.empty()) text += " of '" + w.entry + "'";
  return text + ", started " + UtcTime(w.time);
}

std::string DescribeError(const std::exception& e) {
  if (const auto* error = dynamic_cast<const Error*>(&e)) return error->description();
  return e.what();
}

std::string JournalFolder(const std::string& folder) {
  return folder.empty() ? UserStateFolder() + "/journal" : folder;
}

std::string JournalName(const FileId& id) {
  char name[64];
  std::snprintf(name, sizeof name, "%016llx-%016llx.journal",
                static_cast<unsigned long long>(id.volume),
                static_cast<unsigned long long>(id.index));
  return name;
}

// Makes the journal folder (readable by its owner only) and flushes the folder above it when the
// folder is new, so the journal's name survives a power cut.
void EnsureFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return;
  fs::create_directories(folder, ec);
  if (ec) {
    throw Error(kErrJournal, "Unable to make the folder of the undo journal '" + folder +
                                 "': " + ec.message() + ". Nothing was written");
  }
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  SyncFolder(fs::path(folder).parent_path().string());
}

// A range's offset and the bytes it held before a write.
struct OldRange {
  std::int64_t offset = 0;
  std::string_view bytes;
};

// Puts back the old bytes of `ranges` wherever the archive no longer holds them, continuing past
// a range that fails. Returns the failures, "range: error", one per range not restored.
std::vector<std::string> Restore(File& archive, const std::vector<OldRange>& ranges) {
  std::vector<std::string> failed;
  std::string current;
  for (const OldRange& range : ranges) {
    try {
      current.resize(range.bytes.size());
      archive.ReadExactAt(range.offset, current.data(), current.size());
      // A range that was never reached already holds its old bytes: on a full disk, writing
      // them again could fail where nothing is wrong.
      if (current == range.bytes) continue;
      archive.WriteAt(range.offset, range.bytes.data(), range.bytes.size());
    } catch (const std::exception& e) {
      failed.push_back(Span(range.offset, static_cast<std::int64_t>(range.bytes.size())) + " (" +
                       DescribeError(e) + ")");
    }
  }
  if (failed.size() < ranges.size()) {
    try {
      archive.Sync();
    } catch (const std::exception& e) {
      failed.push_back("the flush (" + DescribeError(e) + ")");
    }
  }
  return failed;
}

std::string JoinList(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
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

// The journal before the current one, which holds the older part of the history.
std::string OldPath(const std::string& journal_path) { return journal_path + ".old"; }

// The write records of a journal file, whole, with the markers that closed them.
void CollectWrites(const std::string& path, std::vector<WriteRecord>* writes,
                   std::vector<Slot>* markers) {
  if (!IsOrdinaryFile(path)) return;
  File journal(path, File::Mode::Read);
  std::int64_t intact_end = 0;
  for (const Slot& slot : ScanForward(journal, RecordsEnd(journal, journal.Size()), intact_end)) {
    if (slot.kind != kWriteRecord) {
      markers->push_back(slot);
    } else if (std::optional<WriteRecord> w = LoadWrite(journal, slot)) {
      writes->push_back(std::move(*w));
    }
  }
}

// The journal of one archive, open while its lock is held.
class Journal {
 public:
  Journal(const std::string& path, const std::string& archive_path)
      : path_(path), archive_path_(archive_path) {
    try {
      Open(File::Mode::ReadWrite);
    } catch (const Error& e) {
      if (e.number() != kErrFileNotFound) throw;
      // The first write to this archive: the journal's name must survive a power cut too.
      const std::string folder = std::filesystem::path(path).parent_path().string();
      EnsureFolder(folder);
      Open(File::Mode::OpenOrCreate);
      SyncFolder(folder);
    }
  }

  const std::string& path() const { return path_; }
  std::int64_t size() const { return size_; }
  File& file() { return *file_; }

  // Appends a record. With `flush`, it is on stable storage on return; on failure what it wrote
  // is zeroed again, as far as it can be.
  void Append(std::string_view record, bool flush) {
    tail_ = {};
    const auto length = static_cast<std::int64_t>(record.size());
    try {
      if (size_ + length <= capacity_) {
        file_->WriteAt(size_, record.data(), record.size());
        // The file's length is as it was: its data alone needs flushing.
        if (flush) file_->SyncData();
      } else if (length > kGrowth / 4 || !flush) {
        // A large record (an import's) costs more to pad than to flush the length with it; a
        // marker, which is not flushed, is not worth padding for.
        file_->WriteAt(size_, record.data(), record.size());
        if (flush) file_->Sync();
        capacity_ = size_ + length;
      } else {
        // Room for the next records too, written (not just reserved) so that later appends
        // change no block map either.
        const std::int64_t grown = size_ + length + kGrowth;
        std::string bytes(record);
        bytes.resize(static_cast<std::size_t>(grown - size_), '\0');
        file_->WriteAt(size_, bytes.data(), bytes.size());
        file_->Sync();
        capacity_ = grown;
      }
    } catch (...) {
      try {
        const std::string zeros(record.size(), '\0');
        file_->WriteAt(size_, zeros.data(), zeros.size());
      } catch (const std::exception&) {
        // A torn record left behind is recognised and never applied.
      }
      throw;
    }
    size_ += length;
  }

  // Moves a damaged end aside (a copy of the whole journal as PATH.damaged) and cuts it off.
  // Returns the message for the user.
  std::string SetDamageAside(std::int64_t intact_end) {
    const std::string aside = path_ + ".damaged";
    std::error_code ec;
    std::filesystem::copy_file(path_, aside, std::filesystem::copy_options::overwrite_existing, ec);
    tail_ = {};
    file_->Truncate(intact_end);
    file_->Sync();
    size_ = capacity_ = intact_end;
    return "The undo journal of '" + archive_path_ + "' ended in a damaged record (from byte " +
           std::to_string(intact_end) +
           " on), which was not applied: it is what is left when a write is stopped while it "
           "records what it is about to change, before the archive is touched, or when the "
           "disk damaged it. " +
           (ec ? std::string("It could not be kept aside (") + ec.message() + ")."
               : "The journal as it was is kept as '" + aside + "'.");
  }

  // The last write record and whether a marker closed it, reading from the end. Sets `damaged`
  // when the end is not an intact record.
  std::optional<Slot> LastWrite(bool& closed, bool& damaged, bool& must_restore) {
    closed = false;
    damaged = false;
    must_restore = false;
    if (size_ == 0) return {};
    std::optional<Slot> last = LastSlot(*file_, size_, &tail_);
    if (!last) {
      damaged = true;
      return {};
    }
    if (last->kind == kWriteRecord) return last;
    must_restore = last->kind == kRestoreMarker;
    closed = !must_restore;
    std::optional<Slot> before = last;
    // Markers follow the write they close; walk back over them.
    while (before && before->kind != kWriteRecord && before->offset > 0) {
      before = LastSlot(*file_, before->offset, &tail_);
    }
    if (!before || before->kind != kWriteRecord) {
      damaged = true;
      return {};
    }
    return before;
  }

  std::uint64_t FirstId() {
    if (size_ < static_cast<std::int64_t>(kHeaderSize)) return 0;
    char header[kHeaderSize];
    ReadJournalAt(*file_, &tail_, 0, header, kHeaderSize);
    return Reader(std::string_view(header + 16, 8)).U64();
  }

  // Keeps the history within the limits without copying it: the journal is two files, the
  // current one and the one before it (PATH.old). When adding `incoming` bytes would take the
  // current one past half a limit, it becomes the old one, the oldest writes with it, and a new
  // current one is begun. Only ever called with no write unfinished.
  void Trim(const JournalLimits& limits, std::uint64_t last_id, std::size_t incoming) {
    const std::uint64_t first = FirstId();
    const std::uint64_t count = first == 0 || last_id < first ? 0 : last_id - first + 1;
    const auto half_records = static_cast<std::uint64_t>(std::max(limits.max_records / 2, 1));
    if (size_ == 0 || (count + 1 <= half_records &&
                       size_ + static_cast<std::int64_t>(incoming) <= limits.max_bytes / 2)) {
      return;
    }
    file_.reset();
    std::error_code ec;
    std::filesystem::rename(path_, OldPath(path_), ec);
    if (!ec) {
      try {
        Open(File::Mode::OpenOrCreate);
        SyncFolder(std::filesystem::path(path_).parent_path().string());
        return;
      } catch (const Error& e) {
        throw Error(kErrJournal, "Unable to begin a new undo journal '" + path_ +
                                     "': " + e.description() + ". Nothing was written");
      }
    }
    Open();
    throw Error(kErrJournal, "Unable to set the undo journal '" + path_ + "' aside as '" +
                                 OldPath(path_) + "': " + ec.message() + ". Nothing was written");
  }

 private:
  void Open(File::Mode mode = File::Mode::ReadWrite) {
    tail_ = {};
    file_ = std::make_unique<File>(path_, mode);
    capacity_ = file_->Size();
    size_ = RecordsEnd(*file_, capacity_, &tail_);
  }

  std::string path_;
  std::string archive_path_;
  std::unique_ptr<File> file_;
  std::int64_t size_ = 0;      // where the records end
  std::int64_t capacity_ = 0;  // the file's length: records and the zero bytes after them
  TailBlock tail_;             // the records' last bytes as read at opening, until they change
};

constexpr std::size_t kOwnerNoteSize = 512;

std::string OwnerNotePath(const std::string& journal_path) { return journal_path + ".owner"; }

std::string ReadOwnerNote(const std::string& journal_path) {
  try {
    File note(OwnerNotePath(journal_path), File::Mode::Read);
    std::string text(kOwnerNoteSize, '\0');
    text.resize(note.ReadAt(0, text.data(), text.size()));
    text.resize(std::min(text.size(), text.find('\0')));
    return text;
  } catch (const std::exception&) {
    return {};
  }
}

void WriteOwnerNote(const std::string& journal_path, const std::string& text) {
  try {
    // Written over in place, padded to a fixed length: cutting a file short and writing it again
    // makes some file systems write it out at once when it is closed.
    std::string padded = text.substr(0, kOwnerNoteSize);
    padded.resize(kOwnerNoteSize, '\0');
    File note(OwnerNotePath(journal_path), File::Mode::OpenOrCreate);
    note.WriteAt(0, padded.data(), padded.size());
  } catch (const std::exception&) {
    // Only a refused writer's message reads it; a missing note makes that message vaguer.
  }
}

}  // namespace

std::string FormatUtcTime(std::int64_t seconds) { return UtcTime(seconds); }

std::string JournalPathFor(const std::string& gob_path, const std::string& journal_folder) {
  return JournalFolder(journal_folder) + "/" + JournalName(FileIdOf(gob_path));
}

// --- ArchiveWriter -----------------------------------------------------------------------------

struct ArchiveWriter::State {
  std::unique_ptr<Journal> journal;
  std::uint64_t last_id = 0;
  std::uint64_t undoes = 0;  // set by UndoWrite for its record
};

ArchiveWriter::ArchiveWriter(const std::string& gob_path, WriteOptions options)
    : gob_path_(gob_path), options_(std::move(options)) {
  archive_ = std::make_unique<File>(gob_path_, File::Mode::ReadWrite);
  id_ = archive_->Id();
  journal_path_ = JournalFolder(options_.journal_folder) + "/" + JournalName(id_);

  const auto start = std::chrono::steady_clock::now();
  while (!archive_->TryLock()) {
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= std::chrono::milliseconds(options_.lock_wait_ms)) {
      const std::string owner = ReadOwnerNote(journal_path_);
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.1f", options_.lock_wait_ms / 1000.0);
      throw Error(kErrArchiveBusy,
                  "The archive '" + gob_path_ + "' is being changed by another operation (" +
                      (owner.empty() ? std::string("unknown") : owner) +
                      "); it was still busy after " + seconds +
                      " seconds. Try again when that has finished. Nothing was written");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kLockPollMs));
  }
  // Checked under the lock: what was opened must still be what the path names.
  if (!(FileIdOf(gob_path_) == id_)) {
    throw Error(kErrArchiveChanged, "The archive '" + gob_path_ +
                                        "' was replaced or moved by another program while it "
                                        "was being opened. Nothing was written");
  }
  length_ = archive_->Size();

  state_ = std::make_unique<State>();
  State& state = *state_;
  try {
    state.journal = std::make_unique<Journal>(journal_path_, gob_path_);
  } catch (const Error& e) {
    throw Error(kErrJournal, "Unable to open the undo journal '" + journal_path_ +
                                 "': " + e.description() +
                                 ". A write that could not be taken back after an interruption "
                                 "is not made; nothing was written");
  }
  std::string who = options_.program + " " + options_.command;
  if (!options_.entry.empty()) who += " of '" + options_.entry + "'";
  WriteOwnerNote(journal_path_, who + ", process " + std::to_string(CurrentProcessId()));

  Journal& journal = *state.journal;
  auto notify = [this](const std::string& text, bool trouble) {
    if (options_.notify) options_.notify(text, trouble);
  };
  bool closed = false, damaged = false, must_restore = false;
  std::optional<Slot> last = journal.LastWrite(closed, damaged, must_restore);
  if (damaged) {
    std::int64_t intact_end = 0;
    ScanForward(journal.file(), journal.size(), intact_end);
    notify(journal.SetDamageAside(intact_end), true);
    last = journal.LastWrite(closed, damaged, must_restore);
  }
  if (!last) return;
  state.last_id = last->id;
  if (closed) return;

  // An unfinished write: put back what it changed, or close it when it had in fact finished.
  const std::optional<WriteRecord> record = LoadWrite(journal.file(), *last);
  if (!record) {
    notify(journal.SetDamageAside(last->offset), true);
    return;
  }
  if (!(record->archive_id == id_) || record->archive_length != length_) {
    journal.Append(Marker(kRolledBackMarker, record->id), true);
    notify("The undo journal of '" + gob_path_ + "' holds an unfinished write (" +
               Describe(*record) + ") made when the archive was " +
               std::to_string(record->archive_length) + " bytes long; it is now " +
               std::to_string(length_) +
               " bytes long, so it is another file and the record was set aside, not applied.",
           true);
    return;
  }
  std::vector<OldRange> changed;
  std::int64_t changed_bytes = 0;
  bool all_new = true;
  std::string current;
  for (const JournalRange& range : record->ranges) {
    current.resize(range.old_bytes.size());
    archive_->ReadExactAt(range.offset, current.data(), current.size());
    if (Checksum(current) != range.new_checksum) all_new = false;
    if (current != range.old_bytes) {
      changed.push_back({range.offset, range.old_bytes});
      changed_bytes += static_cast<std::int64_t>(range.old_bytes.size());
    }
  }
  if (all_new && !must_restore) {
    // The archive holds every new byte: the write had finished but was stopped before its
    // record was marked done (whose flush it does not wait for).
    journal.Append(Marker(kDoneMarker, record->id), true);
    if (!changed.empty()) {
      notify("An earlier write to '" + gob_path_ + "' (" + Describe(*record) +
                 ") was stopped just after it had finished; it is kept as written. "
                 "'fenwold-cfg undo' takes it back.",
             false);
    }
    return;
  }
  std::vector<std::string> failed;
  {
    CriticalGuard guard(options_.critical);
    failed = Restore(*archive_, changed);
  }
  if (!failed.empty()) {
    // The record stays unfinished, so the next open for writing tries again.
    throw Error(kErrRestoreFailed,
                "An earlier write to '" + gob_path_ + "' (" + Describe(*record) +
                    ") was interrupted, and putting back its old bytes failed for " +
                    JoinList(failed) +
                    ". The undo journal keeps them; they are put back the next time the archive "
                    "is opened for writing. Nothing else was written");
  }
  journal.Append(Marker(kRolledBackMarker, record->id), true);
  notify("An earlier write to '" + gob_path_ + "' (" + Describe(*record) +
             ") was interrupted before it finished. " +
             (changed.empty() ? std::string("It had not changed any byte yet")
                              : "Its " + std::to_string(changed.size()) + " changed range" +
                                    (changed.size() == 1 ? "" : "s") + " (" +
                                    std::to_string(changed_bytes) + " bytes) were put back") +
             ", so the archive is exactly as it was before that write.",
         false);
}

ArchiveWriter::~ArchiveWriter() = default;

void ArchiveWriter::Close() {
  state_.reset();
  if (archive_) archive_->Close();
}

std::uint64_t ArchiveWriter::Write(const std::vector<WritePiece>& pieces) {
  State& state = *state_;
  Journal& journal = *state.journal;
  // The length is checked before every piece (a cheap look at the open file), the path only
  // before the first.
  auto check_unchanged = [this](bool path_too) {
    if (archive_->Size() != length_ || (path_too && !(FileIdOf(gob_path_) == id_))) {
      throw Error(kErrArchiveChanged, "The archive '" + gob_path_ +
                                          "' was cut, lengthened, replaced or moved by "
                                          "another program while it was being written (it was " +
                                          std::to_string(length_) + " bytes long)");
    }
  };
  check_unchanged(true);

  // The ranges the pieces cover, merged where they overlap or touch, with their old bytes and
  // the bytes they will hold once every piece is written in order.
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;  // begin, end
  for (const WritePiece& piece : pieces) {
    const auto end = piece.offset + static_cast<std::int64_t>(piece.bytes.size());
    if (piece.offset < 0 || end > length_) {
      throw Error(kErrPastArchiveEnd, "A write of " + std::to_string(piece.bytes.size()) +
                                          " bytes at offset " + std::to_string(piece.offset) +
                                          " would run past the end of '" + gob_path_ +
                                          "'; nothing was written");
    }
    if (!piece.bytes.empty()) spans.emplace_back(piece.offset, end);
  }
  if (spans.empty()) return 0;
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<std::int64_t, std::int64_t>> merged;
  for (const auto& span : spans) {
    if (!merged.empty() && span.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, span.second);
    } else {
      merged.push_back(span);
    }
  }
  WriteRecord record;  // its fields; the ranges go straight into the encoded record
  record.id = state.last_id + 1;
  record.undoes = state.undoes;
  record.time = static_cast<std::int64_t>(std::time(nullptr));
  record.archive_id = id_;
  record.archive_length = length_;
  record.archive_path = gob_path_;
  record.command = options_.command;
  record.entry = options_.entry;
  WriteRecordBuffer encoded(record, merged);
  std::vector<OldRange> ranges;
  for (std::size_t i = 0; i < merged.size(); ++i) {
    const std::string_view old_bytes = encoded.OldBytes(i);
    archive_->ReadExactAt(merged[i].first, encoded.OldBytesPlace(i), old_bytes.size());
    ranges.push_back({merged[i].first, old_bytes});
  }
  auto range_of = [&merged](std::int64_t offset) {
    return static_cast<std::size_t>(
        std::upper_bound(merged.begin(), merged.end(), std::make_pair(offset, INT64_MAX)) -
        merged.begin() - 1);
  };
  // The checksum of what each range holds once every piece is written in order. Pieces that do
  // not overlap (a Save's one, an import's blocks end to end) are summed where they lie; where
  // pieces overlap, the range is built whole first.
  std::vector<std::vector<const WritePiece*>> in_range(merged.size());
  for (const WritePiece& piece : pieces) {
    if (!piece.bytes.empty()) in_range[range_of(piece.offset)].push_back(&piece);
  }
  for (std::size_t i = 0; i < merged.size(); ++i) {
    std::vector<const WritePiece*> sorted = in_range[i];
    std::stable_sort(sorted.begin(), sorted.end(), [](const WritePiece* a, const WritePiece* b) {
      return a->offset < b->offset;
    });
    bool overlap = false;
    for (std::size_t k = 1; k < sorted.size(); ++k) {
      overlap |= sorted[k]->offset <
                 sorted[k - 1]->offset + static_cast<std::int64_t>(sorted[k - 1]->bytes.size());
    }
    const std::string_view old_bytes = ranges[i].bytes;
    if (overlap) {
      std::string new_bytes(old_bytes);
      for (const WritePiece* piece : in_range[i]) {
        new_bytes.replace(static_cast<std::size_t>(piece->offset - ranges[i].offset),
                          piece->bytes.size(), piece->bytes);
      }
      encoded.SetNewChecksum(i, Checksum(new_bytes));
      continue;
    }
    // Merged ranges have no gaps, so the pieces cover the range end to end.
    Checksummer sum(old_bytes.size());
    for (const WritePiece* piece : sorted) sum.Add(piece->bytes);
    encoded.SetNewChecksum(i, sum.Result());
  }

  const std::string_view bytes = encoded.Finish();
  try {
    journal.Trim(options_.limits, state.last_id, bytes.size());
    journal.Append(bytes, true);
  } catch (const Error& e) {
    throw Error(e.number() == kErrJournal ? kErrJournal : e.number(),
                "Unable to record the undo journal '" + journal.path() +
                    "' before writing: " + e.description() + ". Nothing was written");
  }
  state.last_id = record.id;

  CriticalGuard guard(options_.critical);
  std::vector<bool> touched(merged.size(), false);
  try {
    for (const WritePiece& piece : pieces) {
      if (piece.bytes.empty()) continue;
      check_unchanged(false);
      touched[range_of(piece.offset)] = true;
      archive_->WriteAt(piece.offset, piece.bytes.data(), piece.bytes.size());
    }
    archive_->Sync();
  } catch (const Error& failure) {
    std::vector<OldRange> restore;
    for (std::size_t i = 0; i < merged.size(); ++i) {
      if (touched[i]) restore.push_back(ranges[i]);
    }
    const std::vector<std::string> failed = Restore(*archive_, restore);
    if (!failed.empty()) {
      try {
        journal.Append(Marker(kRestoreMarker, record.id), true);
      } catch (const std::exception&) {
        // Without it, a range that holds its new bytes is taken as written at the next open.
      }
      throw Error(kErrRestoreFailed,
                  failure.description() + "; putting the old bytes back failed too for " +
                      JoinList(failed) +
                      ". The undo journal keeps them; they are put back the next time the "
                      "archive is opened for writing");
    }
    try {
      journal.Append(Marker(kRolledBackMarker, record.id), true);
    } catch (const std::exception&) {
      // Left unfinished, the record is closed by the next open, which finds the old bytes.
    }
    throw;
  }
  try {
    // Not flushed: should it be lost, the next open finds every new byte in place and closes
    // the record itself.
    journal.Append(Marker(kDoneMarker, record.id), false);
  } catch (const std::exception&) {
  }
  return record.id;
}

void RecoverArchive(const std::string& gob_path, const WriteOptions& options) {
  auto notify = [&options](const std::string& text, bool trouble) {
    if (options.notify) options.notify(text, trouble);
  };
  try {
    const std::string path = JournalPathFor(gob_path, options.journal_folder);
    if (!IsOrdinaryFile(path)) return;
    {
      // Only an unfinished or damaged end calls for opening the archive for writing.
      File journal(path, File::Mode::Read);
      const std::int64_t size = RecordsEnd(journal, journal.Size());
      if (size == 0) return;
      const std::optional<Slot> last = LastSlot(journal, size);
      if (last && last->kind != kWriteRecord && last->kind != kRestoreMarker) return;
    }
    ArchiveWriter writer(gob_path, options);
    writer.Close();
  } catch (const std::exception& e) {
    notify("The archive '" + gob_path + "' may hold an unfinished write, but it could not be " +
               "checked: " + DescribeError(e),
           true);
  }
}

std::vector<HistoryRecord> ReadHistory(const std::string& gob_path,
                                       const std::string& journal_folder) {
  const std::string path = JournalPathFor(gob_path, journal_folder);
  std::vector<WriteRecord> writes;
  std::vector<Slot> markers;
  CollectWrites(OldPath(path), &writes, &markers);
  CollectWrites(path, &writes, &markers);
  std::vector<HistoryRecord> history;
  std::map<std::uint64_t, std::size_t> by_id;
  for (const WriteRecord& w : writes) {
    HistoryRecord h;
    h.id = w.id;
    h.time = w.time;
    h.command = w.command;
    h.entry = w.entry;
    h.undoes = w.undoes;
    h.state = HistoryRecord::State::Unfinished;
    for (const JournalRange& r : w.ranges) {
      h.ranges.push_back({r.offset, static_cast<std::int64_t>(r.old_bytes.size())});
    }
    by_id[h.id] = history.size();
    history.push_back(std::move(h));
  }
  for (const Slot& marker : markers) {
    const auto it = by_id.find(marker.reference);
    if (it == by_id.end() || marker.kind == kRestoreMarker) continue;
    history[it->second].state =
        marker.kind == kDoneMarker ? HistoryRecord::State::Done : HistoryRecord::State::RolledBack;
  }
  for (const HistoryRecord& h : history) {
    if (h.state != HistoryRecord::State::Done || h.undoes == 0) continue;
    if (const auto undone = by_id.find(h.undoes); undone != by_id.end()) {
      history[undone->second].undone = true;
    }
  }
  return history;
}

std::uint64_t UndoWrite(const std::string& gob_path, std::optional<std::uint64_t> id,
                        WriteOptions options) {
  options.command = "undo";
  ArchiveWriter writer(gob_path, options);
  // Read again under the lock, after any recovery.
  const std::vector<HistoryRecord> history = ReadHistory(gob_path, options.journal_folder);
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
        id ? "The undo journal of '" + gob_path + "' holds no write " + std::to_string(*id) +
                 " (see 'fenwold-cfg history'). Nothing was written"
           : "The undo journal of '" + gob_path + "' holds no write to undo. Nothing was written");
  }
  if (target->state != HistoryRecord::State::Done) {
    throw Error(kErrUndoRefused, "Write " + std::to_string(target->id) +
                                     " was rolled back and never took effect; there is nothing "
                                     "to undo. Nothing was written");
  }
  // The whole record, for its old bytes and new checksums.
  ArchiveWriter::State& state = *writer.state_;
  std::vector<WriteRecord> writes;
  std::vector<Slot> markers;
  const std::string path = state.journal->path();
  CollectWrites(OldPath(path), &writes, &markers);
  CollectWrites(path, &writes, &markers);
  std::optional<WriteRecord> record;
  for (WriteRecord& w : writes) {
    if (w.id == target->id) record = std::move(w);
  }
  if (!record) {
    throw Error(kErrJournal, "The record of write " + std::to_string(target->id) +
                                 " in the undo journal is damaged. Nothing was written");
  }
  std::string current;
  std::vector<WritePiece> pieces;
  for (std::size_t i = 0; i < record->ranges.size(); ++i) {
    const JournalRange& range = record->ranges[i];
    current.resize(range.old_bytes.size());
    writer.archive().ReadExactAt(range.offset, current.data(), current.size());
    if (Checksum(current) != range.new_checksum) {
      throw Error(kErrUndoRefused,
                  "Write " + std::to_string(record->id) + " (" + Describe(*record) +
                      ") cannot be undone: the bytes at " +
                      Span(range.offset, static_cast<std::int64_t>(range.old_bytes.size())) +
                      " (range " + std::to_string(i + 1) + " of " +
                      std::to_string(record->ranges.size()) +
                      ") have changed since it was made. Nothing was written");
    }
    pieces.push_back({range.offset, range.old_bytes});
  }
  state.undoes = record->id;
  writer.options_.command = "undo " + std::to_string(record->id);
  writer.options_.entry = record->entry;
  writer.Write(pieces);
  writer.Close();
  return record->id;
}

}  // namespace fenwold
