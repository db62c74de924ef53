// The history of an archive's writes as its undo journal keeps it: what `history` lists and what
// undo chooses from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/journal_record.h"

namespace fenwold {

// One write as the history shows it.
struct HistoryRecord {
  enum class State {
    Done,        // in place, and flushed
    RolledBack,  // interrupted or failed, and its old bytes put back
    Unfinished,  // interrupted, not yet rolled back
    Abandoned,   // interrupted, and closed without being applied: the archive held bytes that its
                 // record does not explain, or was another file
  };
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

// The writes of a journal's records, oldest first, each with the state its markers give it.
std::vector<HistoryRecord> HistoryOf(const journal::ParsedJournal& journal);

// The archive's journal, oldest first; empty when it has none.
std::vector<HistoryRecord> ReadHistory(const std::string& gob_path,
                                       const std::string& journal_folder = {});

// "2026-12-22 07:01:02 UTC" for seconds since 1970.
std::string FormatUtcTime(std::int64_t seconds);

}  // namespace fenwold
