// The undo journal's reader, which runs at the start of every command over a file on the user's
// disk: any bytes end the reading without a crash or a hang, and a record is taken only when it is
// whole and valid: each write read re-encodes to a record that reads back the same, its ranges lie
// inside the archive it names, in order, each with old and new bytes of one length.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archive/history.h"
#include "archive/journal_record.h"
#include "check.h"

namespace {

using fenwold::fuzz::Require;
namespace journal = fenwold::journal;

void CheckWrite(const journal::WriteRecord& w) {
  std::int64_t previous_end = -1;
  for (const journal::RangeRecord& range : w.ranges) {
    Require(range.old_bytes.size() == range.new_bytes.size() && !range.old_bytes.empty(),
            "a range's old and new bytes have one length");
    Require(range.offset > previous_end, "ranges are in order, apart");
    previous_end = range.offset + static_cast<std::int64_t>(range.old_bytes.size());
    Require(previous_end <= w.archive.length, "a range lies inside the archive it names");
  }
  const std::string encoded = journal::EncodeWrite(w);
  const std::optional<journal::WriteRecord> again = journal::DecodeWrite(encoded);
  Require(again.has_value(), "a write read back re-encodes to a valid record");
  Require(journal::EncodeWrite(*again) == encoded, "a re-encoded write reads back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const journal::ParsedJournal parsed = journal::ParseJournal(bytes);
  Require(parsed.intact_end <= size && parsed.records_end <= size, "the reading stays inside");
  if (parsed.header != journal::FileHeaderCheck::Ok) {
    Require(parsed.records.empty() && parsed.writes.empty(),
            "nothing is read from a file that is not a journal of this version");
    return 0;
  }
  Require(parsed.intact_end <= parsed.records_end, "intact records end where the records do");
  std::size_t writes = 0;
  for (const journal::RecordHeader& record : parsed.records) {
    if (record.kind == journal::RecordKind::Write) ++writes;
  }
  Require(writes == parsed.writes.size(), "every write record read is decoded whole");
  for (const journal::WriteRecord& w : parsed.writes) CheckWrite(w);
  // Each record's own frame holds on its own.
  std::size_t at = journal::kFileHeaderSize;
  for (const journal::RecordHeader& record : parsed.records) {
    Require(
        journal::CheckFrame(bytes.substr(at, static_cast<std::size_t>(record.length))).has_value(),
        "a record read is whole");
    at += static_cast<std::size_t>(record.length);
  }
  Require(at == parsed.intact_end, "the records read end where the intact part does");
  fenwold::HistoryOf(parsed);
  return 0;
}
