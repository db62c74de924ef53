// The undo journal's file format (docs/journal.md): a file header, then records back to back,
// each framed by a header and a trailer that carries its length and checksum, so that the journal
// can be read from either end and a torn or damaged record is recognised and never applied.
//
// This is the one place that turns records into bytes and bytes into records; nothing here reads
// or writes a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"

namespace fenwold::journal {

// The version this program writes and reads. A journal of a newer version is refused, never
// misread.
inline constexpr std::uint32_t kFormatVersion = 2;
inline constexpr std::size_t kFileHeaderSize = 16;
inline constexpr std::size_t kRecordHeaderSize = 32;
inline constexpr std::size_t kTrailerSize = 20;
inline constexpr std::size_t kMarkerSize = kRecordHeaderSize + kTrailerSize;

enum class RecordKind : std::uint32_t {
  Write = 1,        // what a write is about to change, before it changes it
  Done = 2,         // the write's bytes are all in place and flushed
  RolledBack = 3,   // the write's old bytes are back in place and flushed
  MustRestore = 4,  // a write that failed and could not be put back whole: the next open must
                    // put it back, even where the archive happens to hold its new bytes
  Abandoned = 5,    // closed without being applied: the archive held bytes the record does not
                    // explain, or was not the file it was made for (the user was told)
};

// A record's header, decoded the same way wherever a record is read.
struct RecordHeader {
  RecordKind kind = RecordKind::Write;
  std::uint64_t length = 0;     // of the whole record, header and trailer included
  std::uint64_t id = 0;         // a write's own id; for a marker, the id of the write it closes
  std::uint64_t reference = 0;  // a write that undoes another: that write's id; else 0
};

// What the journal's file header says.
enum class FileHeaderCheck { Ok, NotAJournal, Newer };
std::string FileHeader();
// `bytes` holds at least kFileHeaderSize bytes; `version` receives the version found.
FileHeaderCheck CheckFileHeader(std::string_view bytes, std::uint32_t& version);

// The header at the start of `bytes` (at least kRecordHeaderSize long); none when its magic or
// kind is not a record's.
std::optional<RecordHeader> DecodeHeader(std::string_view bytes);
// The record length that the trailer at the end of `bytes` (at least kTrailerSize long) gives;
// none when it is not a trailer.
std::optional<std::uint64_t> DecodeTrailerLength(std::string_view bytes);
// The header of a whole record when its frame holds: both magics, both lengths, the checksum, a
// known kind, a marker's fixed size.
std::optional<RecordHeader> CheckFrame(std::string_view record);

// The archive a write record was made for.
struct ArchiveRecord {
  FileIdentity file;
  std::int64_t length = 0;
  std::string path;  // as the writer opened it, for messages
};

// One range a write changes: its old bytes and the bytes it is to hold, the same length.
struct RangeRecord {
  std::int64_t offset = 0;  // 0-based
  std::string old_bytes;
  std::string new_bytes;
};

struct WriteRecord {
  std::uint64_t id = 0;
  std::uint64_t undoes = 0;  // the write this one takes back, or 0
  std::int64_t time = 0;     // seconds since 1970, UTC
  ArchiveRecord archive;
  std::string command;
  std::string entry;
  std::vector<RangeRecord> ranges;  // in order of offset, neither overlapping nor touching
};

std::string EncodeWrite(const WriteRecord& record);
std::string EncodeMarker(RecordKind kind, std::uint64_t write_id);
// A write record from its whole bytes; none when its frame fails or what it holds does not add up
// (ranges out of order, runs outside their range, a digest that does not match its bytes).
std::optional<WriteRecord> DecodeWrite(std::string_view record);

// The records of a whole journal file, for the history and for checking a journal through.
struct ParsedJournal {
  FileHeaderCheck header = FileHeaderCheck::Ok;
  std::uint32_t version = 0;
  std::vector<RecordHeader> records;  // every intact record, in order (writes and markers)
  std::vector<WriteRecord> writes;    // the write records among them, decoded
  std::size_t intact_end = 0;         // where the intact records end
  std::size_t records_end = 0;        // where the records end (the zero room after them not)
};
// Reads from the start and stops at the first record that is damaged or cut short. The bytes
// after the records' end are zero room made ahead; the records' end is the last non-zero byte.
ParsedJournal ParseJournal(std::string_view bytes);

// Where the records of a journal's bytes end: after the last non-zero byte.
std::size_t RecordsEnd(std::string_view bytes);

}  // namespace fenwold::journal
