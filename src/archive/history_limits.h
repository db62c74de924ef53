// How much history the journals keep, as the per-user settings hold it (HistoryCount and
// HistoryBytes, beside the archive choice): one reading for every front end.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "archive/journal_file.h"
#include "text/text.h"

namespace fenwold {

// The largest values the journal takes; the least is 1 for both.
inline constexpr std::uint64_t kMaxHistoryCount =
    static_cast<std::uint64_t>(std::numeric_limits<decltype(JournalLimits::max_records)>::max());
inline constexpr std::uint64_t kMaxHistoryBytes =
    static_cast<std::uint64_t>(std::numeric_limits<decltype(JournalLimits::max_bytes)>::max());

// The limits the two settings name. A value that is missing, or not a whole number from 1 to its
// largest (a file edited by hand, say), leaves that limit at its default.
inline JournalLimits HistoryLimitsFromSettings(std::string_view count, std::string_view bytes) {
  JournalLimits limits;
  if (const auto n = ParseWholeNumber(count, 1, kMaxHistoryCount)) {
    limits.max_records = static_cast<decltype(JournalLimits::max_records)>(*n);
  }
  if (const auto n = ParseWholeNumber(bytes, 1, kMaxHistoryBytes)) {
    limits.max_bytes = static_cast<decltype(JournalLimits::max_bytes)>(*n);
  }
  return limits;
}

}  // namespace fenwold
