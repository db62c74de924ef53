/*
 * Turns a parsed journal into the list of writes and formats times for display. HistoryOf works in
 * three passes: it lists the writes, lets the markers set their states, then flags the writes an
 * undo took back. The last pass must follow the second, because it relies on final states.
 */
#include "archive/history.h"

#include <cstdio>
#include <map>

#include "archive/journal_file.h"
#include "platform/file_identity.h"
#include "platform/user_state.h"

namespace fenwold {

std::vector<HistoryRecord> HistoryOf(const journal::ParsedJournal& journal) {
  std::vector<HistoryRecord> history;
  std::map<std::uint64_t, std::size_t> by_id;
  for (const journal::WriteRecord& w : journal.writes) {
    HistoryRecord h;
    h.id = w.id;
    h.time = w.time;
    h.command = w.command;
    h.entry = w.entry;
    h.undoes = w.undoes;
    h.state = HistoryRecord::State::Unfinished;
    for (const journal::RangeRecord& r : w.ranges) {
      h.ranges.push_back({r.offset, static_cast<std::int64_t>(r.old_bytes.size())});
    }
    // An index stays valid while the vector grows, where a pointer would not.
    by_id[h.id] = history.size();
    history.push_back(std::move(h));
  }
  // Markers apply in stored order, so the last one that sets a state wins; one whose write is not
  // listed is skipped.
  for (const journal::RecordHeader& marker : journal.records) {
    const auto it = by_id.find(marker.id);
    if (it == by_id.end()) continue;
    HistoryRecord::State& state = history[it->second].state;
    switch (marker.kind) {
      case journal::RecordKind::Done:
        state = HistoryRecord::State::Done;
        break;
      case journal::RecordKind::RolledBack:
        state = HistoryRecord::State::RolledBack;
        break;
      case journal::RecordKind::Abandoned:
        state = HistoryRecord::State::Abandoned;
        break;
      case journal::RecordKind::Write:
      case journal::RecordKind::MustRestore:
        break;  // still to be put back
    }
  }
  for (const HistoryRecord& h : history) {
    // An undo counts only once it is Done: if undo 4 of write 3 was rolled back, 3 is not flagged.
    if (h.state != HistoryRecord::State::Done || h.undoes == 0) continue;
    if (const auto undone = by_id.find(h.undoes); undone != by_id.end()) {
      history[undone->second].undone = true;
    }
  }
  return history;
}

std::vector<HistoryRecord> ReadHistory(const std::string& gob_path,
                                       const std::string& journal_folder) {
  const PrivateFolder folder(JournalFolderPath(journal_folder), false);
  if (!folder.exists()) return {};
  JournalFile journal(folder, JournalName(IdentityOf(gob_path)), JournalFile::Access::Read);
  return HistoryOf(journal.ReadAll());
}

std::string FormatUtcTime(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division truncates towards zero, so -1 gives day 0 and rest -1; this turns it into day -1 at
  // 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Civil date from a day count (the proleptic Gregorian calendar), without the C library's time
  // zone state.
  days += 719468;
  // Days now count from 1 March of year 0, which puts the leap day at a year's end.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0: for second 0, doy 306 gives mp 10 and day 1, hence 1 January.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February end a year begun in March, so they add one: 369 + 4 * 400 + 1 = 1970.
  const std::int64_t year = yoe + era * 400 + (month <= 2);
  char text[128];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld UTC",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
  return text;
}

}  // namespace fenwold
