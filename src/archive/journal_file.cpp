/*
 * Keeps one archive's undo journal on disk as a file header, records laid end to end, and a
 * stretch of zeros that later records overwrite. Open finds where the records end and fills size_,
 * capacity_ and the cached tail; Append, SetDamageAside and Trim must keep those in step with the
 * file. ReadEnd walks back from size_ through the record trailers, so finding an interrupted write
 * does not need the whole history parsed, and its header and offset are what LoadWrite takes.
 * SetDamageAside and ReadAll parse from the front instead.
 */
#include "archive/journal_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/error.h"

namespace fenwold {

using journal::kFileHeaderSize;
using journal::kMarkerSize;
using journal::kTrailerSize;
using journal::RecordHeader;
using journal::RecordKind;

namespace {

// The journal grows by this many zero bytes at a time, for the small records that follow.
constexpr std::int64_t kGrowth = 64 * 1024;

// There is one older generation: Trim renames the journal to this name and ReadAll reads it first.
std::string OldName(const std::string& name) { return name + ".old"; }

}  // namespace

// A backslash anywhere in the state folder's path makes the added separator a backslash, so C:\a
// gives C:\a\journal and /a gives /a/journal. A folder given by the caller is returned unchanged.
std::string JournalFolderPath(const std::string& journal_folder) {
  if (!journal_folder.empty()) return journal_folder;
  const std::string state = UserStateFolder();
  const char separator = state.find('\\') != std::string::npos ? '\\' : '/';
  return state + separator + "journal";
}

// The letter before the last number tells its source, so a birth time and a file system number of
// equal value still give different names. The longest result is 16 + 16 + 2 + 16 + 8 = 58
// characters, which fits the buffer.
std::string JournalName(const FileIdentity& archive) {
  char name[96];
  if (archive.birth_ns != 0) {
    std::snprintf(name, sizeof name, "%016llx%016llx-b%016llx.journal",
                  static_cast<unsigned long long>(archive.index_high),
                  static_cast<unsigned long long>(archive.index_low),
                  static_cast<unsigned long long>(archive.birth_ns));
  } else {
    // The device number counts only when the file system reports no number of its own, because a
    // device number can change when a disk is attached again.
    const std::uint64_t volume = archive.file_system != 0 ? archive.file_system : archive.device;
    std::snprintf(name, sizeof name, "%016llx%016llx-f%016llx.journal",
                  static_cast<unsigned long long>(archive.index_high),
                  static_cast<unsigned long long>(archive.index_low),
                  static_cast<unsigned long long>(volume));
  }
  return name;
}

// The folder is kept by reference, so it must outlive this object.
JournalFile::JournalFile(const PrivateFolder& folder, std::string name, Access access)
    : folder_(folder), name_(std::move(name)), access_(access) {
  Open();
}

JournalFile::~JournalFile() = default;

// Starts from nothing on each call, since Trim and SetDamageAside call it again on an object
// already in use. For reading, a missing journal leaves file_ null and one of zeros alone leaves
// size_ at 0; ReadEnd answers Empty to both.
void JournalFile::Open() {
  tail_.clear();
  file_.reset();
  size_ = capacity_ = 0;
  const bool write = access_ == Access::Write;
  if (!folder_.exists() || (!write && !folder_.Has(name_))) return;
  file_ = folder_.Open(name_, write ? File::Mode::OpenOrCreate : File::Mode::Read);
  capacity_ = file_->Size();
  ReadTail();
  if (size_ == 0 && !write) return;
  if (size_ == 0) {
    // New, or never written past its zero room: it is begun with its header and room for the
    // records that follow, flushed once, with the folder: the name must outlive a power cut too.
    std::string begun = journal::FileHeader();
    const auto header_size = static_cast<std::int64_t>(begun.size());
    // A new file gets 16 + 65536 = 65552 bytes; one that is already longer keeps its length, so
    // its zero room is not lost from capacity_.
    const std::int64_t room = std::max(capacity_, header_size + kGrowth);
    begun.resize(static_cast<std::size_t>(room), '\0');
    file_->WriteAt(0, begun.data(), begun.size());
    file_->Sync();
    folder_.Sync();
    capacity_ = room;
    size_ = header_size;
    tail_start_ = 0;
    tail_ = journal::FileHeader();
    return;
  }
  // The cleared buffer and the shortened read let a file with fewer bytes than a header fail the
  // check without reading past its end. Only a newer format is refused here; ReadEnd checks the
  // header again before it trusts a record.
  char header[kFileHeaderSize] = {};
  ReadAt(0, header, std::min<std::size_t>(sizeof header, static_cast<std::size_t>(size_)));
  std::uint32_t version = 0;
  if (journal::CheckFileHeader(std::string_view(header, sizeof header), version) ==
      journal::FileHeaderCheck::Newer) {
    const std::string path = this->path();
    file_.reset();
    throw Error(kErrJournal, "The undo journal '" + path +
                                 "' was written by a newer version of this program (its format " +
                                 std::to_string(version) + "; this one knows format " +
                                 std::to_string(journal::kFormatVersion) +
                                 "), so it was left as it is");
  }
}

void JournalFile::ReadTail() {
  // From the end, in blocks that grow, until a non-zero byte: the first block covers the room one
  // growth makes, so one read mostly finds the end. The block read last is kept, up to that end.
  std::int64_t step = kGrowth + 4 * 1024;
  // With records only in the first 10 KiB of a 400 KiB file, the reads cover 332 to 400, then 60
  // to 332, then 0 to 60 KiB. An empty file or one of zeros leaves the loop with size_ 0, which
  // Open takes as not yet begun.
  for (std::int64_t end = capacity_; end > 0; step *= 4) {
    const std::int64_t start = std::max<std::int64_t>(0, end - step);
    const auto n = static_cast<std::size_t>(end - start);
    // Not cleared: the read fills it.
    std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(n);
    file_->ReadExactAt(start, block.get(), n);
    if (const std::size_t kept = journal::RecordsEnd(std::string_view(block.get(), n)); kept > 0) {
      tail_start_ = start;
      tail_.assign(block.get(), kept);
      size_ = start + static_cast<std::int64_t>(kept);
      return;
    }
    end = start;
  }
  size_ = 0;
}

void JournalFile::ReadAt(std::int64_t offset, void* out, std::size_t n) {
  // Memory serves a read only when the whole of it lies in the tail; one that begins before
  // tail_start_ goes to the file entirely.
  if (!tail_.empty() && offset >= tail_start_ &&
      offset - tail_start_ + static_cast<std::int64_t>(n) <=
          static_cast<std::int64_t>(tail_.size())) {
    std::memcpy(out, tail_.data() + (offset - tail_start_), n);
    return;
  }
  file_->ReadExactAt(offset, out, n);
}

std::optional<RecordHeader> JournalFile::RecordEndingAt(std::int64_t end, std::int64_t& start) {
  // Without room for a marker after the file header there is no record, and the trailer read below
  // would reach into the header.
  if (end - static_cast<std::int64_t>(kFileHeaderSize) < static_cast<std::int64_t>(kMarkerSize)) {
    return std::nullopt;
  }
  char trailer[kTrailerSize];
  ReadAt(end - static_cast<std::int64_t>(kTrailerSize), trailer, sizeof trailer);
  const std::optional<std::uint64_t> length =
      journal::DecodeTrailerLength(std::string_view(trailer, sizeof trailer));
  // The length comes from the file, so it is bounded before it is used: with end at 68, a record
  // may be at most 52 bytes, which puts its start at 16, just after the file header.
  if (!length || *length > static_cast<std::uint64_t>(end) - kFileHeaderSize) return std::nullopt;
  start = end - static_cast<std::int64_t>(*length);
  if (*length == kMarkerSize) {
    // A marker is checked whole here; a write record is checked whole when it is loaded.
    char marker[kMarkerSize];
    ReadAt(start, marker, sizeof marker);
    return journal::CheckFrame(std::string_view(marker, sizeof marker));
  }
  char header[journal::kRecordHeaderSize];
  ReadAt(start, header, sizeof header);
  const std::optional<RecordHeader> decoded =
      journal::DecodeHeader(std::string_view(header, sizeof header));
  // Header and trailer must agree on the length. A torn or misplaced record seldom has both, and
  // this finds it without reading the body.
  if (!decoded || decoded->length != *length || decoded->kind != RecordKind::Write) {
    return std::nullopt;
  }
  return decoded;
}

JournalFile::End JournalFile::ReadEnd() {
  End end;
  // A journal holding nothing past its file header is Empty, not Damaged.
  if (!exists() || size_ <= static_cast<std::int64_t>(kFileHeaderSize)) return end;
  std::uint32_t version = 0;
  char header[kFileHeaderSize];
  ReadAt(0, header, sizeof header);
  std::int64_t start = 0;
  std::optional<RecordHeader> last;
  if (journal::CheckFileHeader(std::string_view(header, sizeof header), version) ==
      journal::FileHeaderCheck::Ok) {
    last = RecordEndingAt(size_, start);
  }
  if (!last) {
    end.state = JournalEnd::Damaged;
    return end;
  }
  end.last_id = last->id;
  // A write as the last record means that no marker followed it, so the archive may hold part of
  // its new bytes.
  if (last->kind == RecordKind::Write) {
    end.state = JournalEnd::Unfinished;
    end.write = *last;
    end.write_offset = start;
    return end;
  }
  if (last->kind != RecordKind::MustRestore) {
    end.state = JournalEnd::Closed;
    return end;
  }
  // A marker follows the write it closes.
  std::int64_t write_start = 0;
  // With a 500-byte write at 16 and its marker at 516, size_ is 568: the first call gives start
  // 516 and this one write_start 16. The ids must match, or the marker would send the wrong
  // write's old bytes back into the archive.
  const std::optional<RecordHeader> write = RecordEndingAt(start, write_start);
  if (!write || write->kind != RecordKind::Write || write->id != last->id) {
    end.state = JournalEnd::Damaged;
    return end;
  }
  end.state = JournalEnd::MustRestore;
  end.write = *write;
  end.write_offset = write_start;
  return end;
}

// ReadEnd has compared only a write's header and trailer; here the checksum and the ranges are
// checked too. The header must come from ReadEnd, which has bounded its length by the journal's
// size, since that many bytes are allocated.
std::optional<journal::WriteRecord> JournalFile::LoadWrite(std::int64_t offset,
                                                           const RecordHeader& header) {
  std::string bytes(static_cast<std::size_t>(header.length), '\0');
  ReadAt(offset, bytes.data(), bytes.size());
  return journal::DecodeWrite(bytes);
}

void JournalFile::Append(std::string_view record, bool flush) {
  // Later reads go to the file, as the cached bytes no longer reach the end of the records.
  tail_.clear();
  const auto length = static_cast<std::int64_t>(record.size());
  try {
    // size_ and capacity_ change only after the write and its flush succeed, so after a failure
    // the next record goes to the same offset.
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
    // A torn record left behind is recognised and never applied; zeroing it again only keeps
    // the next open from having to set it aside.
    ZeroFrom(size_, record.size());
    throw;
  }
  size_ += length;
}

// Runs while Append handles an exception, so it reports failure by its result and lets the first
// error be the one rethrown.
bool JournalFile::ZeroFrom(std::int64_t offset, std::size_t n) noexcept {
  try {
    const std::string zeros(n, '\0');
    file_->WriteAt(offset, zeros.data(), zeros.size());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string JournalFile::SetDamageAside(const std::string& archive_path,
                                        std::optional<std::int64_t> cut_at) {
  // The zero room is read too, so the copy is the file byte for byte.
  std::string bytes(static_cast<std::size_t>(capacity_), '\0');
  file_->ReadExactAt(0, bytes.data(), bytes.size());
  const std::int64_t intact =
      cut_at ? *cut_at : static_cast<std::int64_t>(journal::ParseJournal(bytes).intact_end);
  const std::string aside = name_ + ".damaged";
  std::string kept;
  try {
    const std::unique_ptr<File> copy = folder_.Open(aside, File::Mode::OpenOrCreate);
    // An earlier damaged copy may be longer, and its end would otherwise remain after the new
    // bytes.
    copy->SetLength(0);
    copy->WriteAt(0, bytes.data(), bytes.size());
    // The copy is flushed before the journal is cut below, so a power cut between the two does not
    // lose both.
    copy->Sync();
    copy->Close();
    kept = "The journal as it was is kept as '" + folder_.PathOf(aside) + "'.";
  } catch (const Error& e) {
    kept = "It could not be kept aside (" + e.description() + ").";
  }
  // The tail may hold bytes that are about to be cut off, and ReadAt would go on serving them.
  tail_.clear();
  std::uint32_t version = 0;
  const bool begun = intact >= static_cast<std::int64_t>(kFileHeaderSize) &&
                     journal::CheckFileHeader(bytes, version) == journal::FileHeaderCheck::Ok;
  // A cut inside the file header, or a header that fails its check, leaves nothing to build on, so
  // the file is emptied and Open begins it again. Otherwise no zero room is left, and the next
  // small flushed record makes some.
  file_->Truncate(begun ? intact : 0);
  file_->Sync();
  capacity_ = size_ = begun ? intact : 0;
  if (!begun) Open();  // begun again with its header
  return "The undo journal of '" + archive_path + "' ended in a damaged record (from byte " +
         std::to_string(intact) +
         " on), which was not applied: it is what is left when a write is stopped while it "
         "records what it is about to change, before the archive is touched, or when the "
         "disk damaged it. " +
         kept;
}

void JournalFile::Trim(const JournalLimits& limits, std::uint64_t last_id, std::size_t incoming) {
  // An empty journal is not replaced, so a single record larger than the limit is still accepted.
  if (size_ <= static_cast<std::int64_t>(kFileHeaderSize)) return;
  char header[journal::kRecordHeaderSize];
  ReadAt(static_cast<std::int64_t>(kFileHeaderSize), header, sizeof header);
  const std::optional<RecordHeader> first =
      journal::DecodeHeader(std::string_view(header, sizeof header));
  // Ids stand in for a count of writes, which saves parsing the journal but relies on their being
  // consecutive: first id 51 and last id 100 make 50.
  const std::uint64_t count = !first || last_id < first->id ? 0 : last_id - first->id + 1;
  const auto half_records = static_cast<std::uint64_t>(std::max(limits.max_records / 2, 1));
  // Each of the two files gets half of a limit. With max_records 100, a journal of 49 writes takes
  // one more, and at 50 it is set aside. The lower bound of 1 keeps a limit of 0 or 1 usable, with
  // one write to a file.
  if (count + 1 <= half_records &&
      size_ + static_cast<std::int64_t>(incoming) <= limits.max_bytes / 2) {
    return;
  }
  // The file is closed first, because Windows can refuse to rename a file that is open.
  file_.reset();
  try {
    folder_.Rename(name_, OldName(name_));
  } catch (const Error& e) {
    // The journal is opened again under its own name, so the object stays usable after the error.
    Open();
    throw Error(kErrJournal, "Unable to set the undo journal '" + path() + "' aside as '" +
                                 folder_.PathOf(OldName(name_)) + "': " + e.description());
  }
  try {
    Open();
  } catch (const Error& e) {
    throw Error(kErrJournal,
                "Unable to begin a new undo journal '" + path() + "': " + e.description());
  }
}

// Takes the older file first, which keeps the result in order of age. The two end offsets describe
// the current file alone, since an offset into the older one would mean nothing to a caller.
journal::ParsedJournal JournalFile::ReadAll() {
  journal::ParsedJournal all;
  auto add = [&all](const journal::ParsedJournal& part) {
    all.records.insert(all.records.end(), part.records.begin(), part.records.end());
    all.writes.insert(all.writes.end(), part.writes.begin(), part.writes.end());
  };
  if (folder_.Has(OldName(name_))) {
    const std::unique_ptr<File> old = folder_.Open(OldName(name_), File::Mode::Read);
    add(journal::ParseJournal(ReadAllBytes(*old).view()));
    old->Close();
  }
  if (exists()) {
    std::string bytes(static_cast<std::size_t>(size_), '\0');
    ReadAt(0, bytes.data(), bytes.size());
    const journal::ParsedJournal current = journal::ParseJournal(bytes);
    add(current);
    all.intact_end = current.intact_end;
    all.records_end = current.records_end;
  }
  return all;
}

}  // namespace fenwold
