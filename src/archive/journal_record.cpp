/*
 * Turns writes and markers into self-checking byte records and back, without keeping state between
 * calls. Header and Finish frame a record with its length at both ends, a checksum and an end
 * mark, so that it can be found from the front or from the back. EncodeWrite puts the old bytes
 * between them, with the new bytes stored as differences. On the way back, ParseJournal goes
 * through DecodeHeader, CheckFrame and DecodeWrite and stops at the first record that fails.
 * Lengths read from the bytes are compared with what is left before they are used.
 */
#include "archive/journal_record.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "archive/digest.h"

namespace fenwold::journal {
namespace {

constexpr char kFileMagic[8] = {'F', 'W', 'J', 'O', 'U', 'R', 'N', 'L'};
constexpr char kRecordMagic[4] = {'F', 'W', 'J', 'R'};
// The last byte must not be zero: RecordsEnd takes trailing zeros for unused room and would cut
// the record short.
constexpr char kEndMagic[4] = {'F', 'W', 'J', '$'};
constexpr char kHeaderEnd[4] = {'\r', '\n', '\x1a', '\n'};
// A range's new bytes are kept as the runs where they differ from its old bytes; two runs closer
// than this are kept as one, which costs fewer bytes than a second run's header.
constexpr std::size_t kRunGap = 16;

// Numbers are stored low byte first whatever the machine's own order, so 0x0102 becomes 02 01 00
// 00.
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutText(std::string& out, std::string_view text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}
// Overwrites eight bytes already in the string and does not grow it.
void SetU64(std::string& out, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Does not check bounds; callers make sure that the bytes are there. The cast to unsigned char
// keeps a byte such as 0x80 from being sign-extended over the higher ones.
std::uint64_t GetNumber(std::string_view bytes, std::size_t at, int size) {
  std::uint64_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// Reads the little-endian fields of a record body; a read past its end marks it damaged.
class Reader {
 public:
  // Holds a view, so the record's bytes must outlive the reader.
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  std::size_t left() const { return bytes_.size() - at_; }
  std::uint64_t U64() { return Number(8); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Number(4)); }
  std::string_view Bytes(std::uint64_t n) {
    // A failure sticks: later reads give zero or nothing, so a caller may read several fields and
    // test ok() once. The comparison is made in 64 bits before any cast, so a huge damaged length
    // cannot wrap the position.
    if (!ok_ || n > left()) {
      ok_ = false;
      return {};
    }
    const std::string_view out = bytes_.substr(at_, static_cast<std::size_t>(n));
    at_ += static_cast<std::size_t>(n);
    return out;
  }
  std::string Text() { return std::string(Bytes(U32())); }

 private:
  std::uint64_t Number(int size) {
    const std::string_view b = Bytes(static_cast<std::uint64_t>(size));
    return ok_ ? GetNumber(b, 0, size) : 0;
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// Relies on the kinds being numbered without gaps from Write to Abandoned; one added outside that
// range would be taken for damage.
bool KnownKind(std::uint32_t kind) {
  return kind >= static_cast<std::uint32_t>(RecordKind::Write) &&
         kind <= static_cast<std::uint32_t>(RecordKind::Abandoned);
}

// The 12 bytes left out are the checksum (8) and the end mark (4), so a marker of 52 bytes is
// summed over its first 40.
std::uint64_t FrameChecksum(std::string_view record) {
  // Everything before the checksum itself: the header, the body and the trailer's length.
  return Digest64Of(record.substr(0, record.size() - 12));
}

// The fields lie at fixed offsets that DecodeHeader reads back: mark 0, kind 4, length 8, id 16,
// reference 24, making 32 bytes in all.
std::string Header(RecordKind kind, std::uint64_t id, std::uint64_t reference) {
  std::string out(kRecordMagic, sizeof kRecordMagic);
  PutU32(out, static_cast<std::uint32_t>(kind));
  PutU64(out, 0);  // the length, once it is known
  PutU64(out, id);
  PutU64(out, reference);
  return out;
}

std::string Finish(std::string record) {
  const std::uint64_t length = record.size() + kTrailerSize;
  // The length has to be in place before the checksum is taken, since the checksum covers it. A
  // marker is 32 + 20 = 52 bytes, the trailer being a length, a checksum and the end mark.
  SetU64(record, 8, length);
  PutU64(record, length);
  PutU64(record, Digest64Of(record));
  record.append(kEndMagic, sizeof kEndMagic);
  return record;
}

struct Run {
  std::size_t at;
  std::size_t length;
};

// The XOR of eight bytes of each side at `i`.
std::uint64_t Differences(std::string_view a, std::string_view b, std::size_t i) {
  // Copied with memcpy because the offsets need not be aligned. Equal bytes come out as zero,
  // whatever the machine's byte order.
  std::uint64_t x, y;
  std::memcpy(&x, a.data() + i, 8);
  std::memcpy(&y, b.data() + i, 8);
  return x ^ y;
}

// The first offset from `i` on where the two sides are equal (`equal`) or differ (not `equal`),
// eight bytes at a time while none of them is such a byte; `n` when there is none.
std::size_t NextWhere(std::string_view a, std::string_view b, std::size_t i, bool equal) {
  // A zero byte turns into FF when 1 is taken from it, which sets its high bit, while a byte such
  // as 80 is masked out by ~d. A borrow can also flag a byte above a zero one, so the test tells
  // only that the block has an equal byte, not which.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const std::size_t n = a.size();
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t d = Differences(a, b, i);
    // A zero byte in d is an equal byte: (d - ones) & ~d & highs is non-zero exactly then.
    const bool any = equal ? ((d - kOnes) & ~d & kHighs) != 0 : d != 0;
    if (any) break;
  }
  while (i < n && (a[i] == b[i]) != equal) ++i;
  // The byte loop has found the exact place inside the block that stopped the fast loop, or among
  // the last bytes when fewer than eight remain.
  return i;
}

// Where the new bytes differ from the old, as runs.
std::vector<Run> RunsOf(std::string_view old_bytes, std::string_view new_bytes) {
  // Both sides must have the same length, which EncodeWrite checks first. The runs come out
  // ascending and apart, as DecodeWrite requires; equal sides give none.
  std::vector<Run> runs;
  const std::size_t n = old_bytes.size();
  std::size_t i = 0;
  while (i < n) {
    i = NextWhere(old_bytes, new_bytes, i, false);
    if (i == n) break;
    const std::size_t end = NextWhere(old_bytes, new_bytes, i, true);
    // If bytes 0 to 3 and 10 to 11 differ, the gap is 6 and they become one run of 12 bytes, equal
    // ones included. A second run starting at 20 leaves a gap of 16 and stays separate.
    if (!runs.empty() && i - (runs.back().at + runs.back().length) < kRunGap) {
      runs.back().length = end - runs.back().at;
    } else {
      runs.push_back({i, end - i});
    }
    i = end;
  }
  return runs;
}

}  // namespace

std::string FileHeader() {
  std::string out(kFileMagic, sizeof kFileMagic);
  PutU32(out, kFormatVersion);
  // Ends in non-zero bytes, as every record does, so that the zero room after the records never
  // reaches into it. They also catch a copy made as text (a line end changed) at once.
  out.append(kHeaderEnd, sizeof kHeaderEnd);
  return out;
}

// The marks at both ends are compared before the version, so a newer format is recognised only if
// it keeps this 16-byte layout. A version below the current one counts as not a journal.
FileHeaderCheck CheckFileHeader(std::string_view bytes, std::uint32_t& version) {
  version = 0;
  if (bytes.size() < kFileHeaderSize || std::memcmp(bytes.data(), kFileMagic, 8) != 0 ||
      std::memcmp(bytes.data() + 12, kHeaderEnd, 4) != 0) {
    return FileHeaderCheck::NotAJournal;
  }
  version = static_cast<std::uint32_t>(GetNumber(bytes, 8, 4));
  if (version > kFormatVersion) return FileHeaderCheck::Newer;
  return version == kFormatVersion ? FileHeaderCheck::Ok : FileHeaderCheck::NotAJournal;
}

// Looks at the first 32 bytes alone. The length it returns has only a lower bound, so the caller
// must compare it with the bytes it really has.
std::optional<RecordHeader> DecodeHeader(std::string_view bytes) {
  if (bytes.size() < kRecordHeaderSize || std::memcmp(bytes.data(), kRecordMagic, 4) != 0) {
    return std::nullopt;
  }
  const auto kind = static_cast<std::uint32_t>(GetNumber(bytes, 4, 4));
  if (!KnownKind(kind)) return std::nullopt;
  RecordHeader header;
  header.kind = static_cast<RecordKind>(kind);
  header.length = GetNumber(bytes, 8, 8);
  header.id = GetNumber(bytes, 16, 8);
  header.reference = GetNumber(bytes, 24, 8);
  if (header.length < kMarkerSize) return std::nullopt;
  // Markers have no body, so another length is damage.
  if (header.kind != RecordKind::Write && header.length != kMarkerSize) return std::nullopt;
  return header;
}

// Works from the end of the view, so it accepts a bare trailer as well as a whole record.
std::optional<std::uint64_t> DecodeTrailerLength(std::string_view bytes) {
  if (bytes.size() < kTrailerSize) return std::nullopt;
  const std::string_view trailer = bytes.substr(bytes.size() - kTrailerSize);
  if (std::memcmp(trailer.data() + 16, kEndMagic, 4) != 0) return std::nullopt;
  const std::uint64_t length = GetNumber(trailer, 0, 8);
  if (length < kMarkerSize) return std::nullopt;
  return length;
}

// The view must hold exactly one record. The checksum, the one test that reads it all, comes last,
// and the lower bound in DecodeHeader keeps the subtraction of 12 from wrapping.
std::optional<RecordHeader> CheckFrame(std::string_view record) {
  const std::optional<RecordHeader> header = DecodeHeader(record);
  if (!header || header->length != record.size()) return std::nullopt;
  const std::optional<std::uint64_t> length = DecodeTrailerLength(record);
  if (!length || *length != record.size()) return std::nullopt;
  if (GetNumber(record, record.size() - 12, 8) != FrameChecksum(record)) return std::nullopt;
  return header;
}

// Carries the id of the write it closes, which ReadEnd compares with the record before it.
std::string EncodeMarker(RecordKind kind, std::uint64_t write_id) {
  return Finish(Header(kind, write_id, 0));
}

std::string EncodeWrite(const WriteRecord& r) {
  // An estimate for reserve alone: seven 8-byte numbers, then three text lengths and the range
  // count at 4 bytes each. A range of 100 bytes with one run of 8 adds 32 + 100 + 4 + 16 + 8 =
  // 160.
  std::size_t size = kRecordHeaderSize + 8 * 7 + 4 * 4 + r.archive.path.size() + r.command.size() +
                     r.entry.size() + kTrailerSize;
  std::vector<std::vector<Run>> runs;
  runs.reserve(r.ranges.size());
  for (const RangeRecord& range : r.ranges) {
    // DecodeWrite rebuilds the new bytes over a copy of the old ones, so a change of length could
    // not be represented.
    if (range.new_bytes.size() != range.old_bytes.size()) {
      throw std::logic_error("a journal range's old and new bytes differ in length");
    }
    runs.push_back(RunsOf(range.old_bytes, range.new_bytes));
    size += 8 * 4 + range.old_bytes.size() + 4;
    for (const Run& run : runs.back()) size += 16 + run.length;
  }
  std::string out = Header(RecordKind::Write, r.id, r.undoes);
  out.reserve(size);
  PutU64(out, static_cast<std::uint64_t>(r.time));
  PutU64(out, r.archive.file.device);
  PutU64(out, r.archive.file.file_system);
  PutU64(out, r.archive.file.index_high);
  PutU64(out, r.archive.file.index_low);
  PutU64(out, static_cast<std::uint64_t>(r.archive.file.birth_ns));
  PutU64(out, static_cast<std::uint64_t>(r.archive.length));
  PutText(out, r.archive.path);
  PutText(out, r.command);
  PutText(out, r.entry);
  PutU32(out, static_cast<std::uint32_t>(r.ranges.size()));
  for (std::size_t i = 0; i < r.ranges.size(); ++i) {
    const RangeRecord& range = r.ranges[i];
    PutU64(out, static_cast<std::uint64_t>(range.offset));
    PutU64(out, range.old_bytes.size());
    PutU64(out, Digest64Of(range.old_bytes));
    PutU64(out, Digest64Of(range.new_bytes));
    out += range.old_bytes;
    // Runs are written in the order of RunsOf, with offsets relative to the range and not to the
    // archive.
    PutU32(out, static_cast<std::uint32_t>(runs[i].size()));
    for (const Run& run : runs[i]) {
      PutU64(out, run.at);
      PutU64(out, run.length);
      out.append(range.new_bytes, run.at, run.length);
    }
  }
  return Finish(std::move(out));
}

std::optional<WriteRecord> DecodeWrite(std::string_view record) {
  const std::optional<RecordHeader> header = CheckFrame(record);
  if (!header || header->kind != RecordKind::Write) return std::nullopt;
  // The reader sees the body alone, so a damaged length inside it cannot run into the trailer.
  Reader in(record.substr(kRecordHeaderSize, record.size() - kRecordHeaderSize - kTrailerSize));
  WriteRecord w;
  w.id = header->id;
  w.undoes = header->reference;
  w.time = static_cast<std::int64_t>(in.U64());
  w.archive.file.device = in.U64();
  w.archive.file.file_system = in.U64();
  w.archive.file.index_high = in.U64();
  w.archive.file.index_low = in.U64();
  w.archive.file.birth_ns = static_cast<std::int64_t>(in.U64());
  w.archive.length = static_cast<std::int64_t>(in.U64());
  w.archive.path = in.Text();
  w.command = in.Text();
  w.entry = in.Text();
  const std::uint32_t count = in.U32();
  // Starts below zero so that a first range at offset 0 passes the order check.
  std::int64_t previous_end = -1;
  // A damaged count, however large, ends the loop as soon as the body runs out.
  for (std::uint32_t i = 0; in.ok() && i < count; ++i) {
    RangeRecord range;
    range.offset = static_cast<std::int64_t>(in.U64());
    const std::uint64_t length = in.U64();
    const std::uint64_t old_digest = in.U64();
    const std::uint64_t new_digest = in.U64();
    // Every range's bytes lie in the record, so a length beyond what is left is damage.
    if (!in.ok() || length == 0 || length > in.left() || range.offset < 0 ||
        range.offset > w.archive.length ||
        length > static_cast<std::uint64_t>(w.archive.length - range.offset) ||
        range.offset <= previous_end) {
      return std::nullopt;
    }
    // The length was checked against the remaining bytes above, so damage cannot cause an
    // allocation larger than the record.
    range.old_bytes = std::string(in.Bytes(length));
    // The new bytes begin as the old ones and the runs are laid over them: AAAAAAAA with BBB at 2
    // becomes AABBBAAA.
    range.new_bytes = range.old_bytes;
    const std::uint32_t run_count = in.U32();
    std::uint64_t run_floor = 0;
    for (std::uint32_t k = 0; in.ok() && k < run_count; ++k) {
      const std::uint64_t at = in.U64();
      const std::uint64_t run_length = in.U64();
      // Testing at against length first keeps length - at from wrapping. In a range of 8 bytes, a
      // run of 3 at 6 is refused because only 2 bytes remain.
      if (!in.ok() || at < run_floor || run_length == 0 || at > length ||
          run_length > length - at) {
        return std::nullopt;
      }
      const std::string_view bytes = in.Bytes(run_length);
      if (!in.ok()) return std::nullopt;
      range.new_bytes.replace(static_cast<std::size_t>(at), bytes.size(), bytes);
      run_floor = at + run_length;
    }
    // The digests check the result of the rebuild, not just the stored bytes, so old and new bytes
    // are both verified before a caller compares or restores with them.
    if (!in.ok() || Digest64Of(range.old_bytes) != old_digest ||
        Digest64Of(range.new_bytes) != new_digest) {
      return std::nullopt;
    }
    previous_end = range.offset + static_cast<std::int64_t>(length);
    w.ranges.push_back(std::move(range));
  }
  // Left-over bytes are refused as well as missing ones: a body that does not end exactly here was
  // not laid out this way.
  if (!in.ok() || in.left() != 0 || w.ranges.size() != count) return std::nullopt;
  return w;
}

// Returns the offset just past the last non-zero byte, or 0 for nothing but zeros. Those bytes may
// still belong to a torn record, so this finds an end without vouching for it.
std::size_t RecordsEnd(std::string_view bytes) {
  // Sixty-four bytes at a time over the zero room, then byte by byte.
  std::size_t n = bytes.size();
  // For 200 bytes whose last non-zero one is at 69, n drops to 136 and 72, the next block stops
  // the loop, and the byte loop ends at 70.
  while (n >= 64) {
    std::uint64_t words[8];
    std::memcpy(words, bytes.data() + n - 64, 64);
    std::uint64_t any = 0;
    for (const std::uint64_t word : words) any |= word;
    if (any != 0) break;
    n -= 64;
  }
  while (n > 0 && bytes[n - 1] == '\0') --n;
  return n;
}

ParsedJournal ParseJournal(std::string_view bytes) {
  ParsedJournal parsed;
  parsed.header = CheckFileHeader(bytes, parsed.version);
  // Without a valid file header no record is looked for, and the caller finds the reason in
  // header.
  if (parsed.header != FileHeaderCheck::Ok) return parsed;
  parsed.records_end = std::max(RecordsEnd(bytes), kFileHeaderSize);
  std::size_t at = kFileHeaderSize;
  while (parsed.records_end - at >= kMarkerSize) {
    const std::optional<RecordHeader> header = DecodeHeader(bytes.substr(at));
    // Bounding the length by what remains keeps at from passing records_end, so the subtraction in
    // the loop condition cannot wrap.
    if (!header || header->length > parsed.records_end - at) break;
    const std::string_view record = bytes.substr(at, static_cast<std::size_t>(header->length));
    if (!CheckFrame(record)) break;
    if (header->kind == RecordKind::Write) {
      std::optional<WriteRecord> write = DecodeWrite(record);
      // Leaves before either list is extended, so records does not name a write that writes lacks.
      if (!write) break;
      parsed.writes.push_back(std::move(*write));
    }
    parsed.records.push_back(*header);
    at += record.size();
  }
  // Below records_end when something damaged follows. A file header of 16, a write of 500, a
  // marker of 52 and 30 torn bytes give intact_end 568 and records_end 598, and SetDamageAside
  // cuts at 568.
  parsed.intact_end = at;
  return parsed;
}

}  // namespace fenwold::journal
