// The name -> last record index of a catalogue read into memory (CatalogueData), which the
// editor's lookup makes once and then reads on every selection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "catalogue/data.h"
#include "platform/file.h"

namespace fenwold {

// What the lookups need of a catalogue beyond its records: name -> the last record of that name.
// Each record has an entry, 1 + the record's index, kept grouped by the top bits of its name's
// hash (about four records a group), with where each group starts, so that a lookup reads one
// place in the starts and compares the names of one small group.
class CatalogueIndex {
 public:
  void Clear();
  // Enters every name. Raises only for want of memory.
  void Build(const CatalogueData& data);
  bool built() const { return group_bits_ != 0; }
  // The last record named `name`, or none.
  std::optional<std::uint32_t> Find(const CatalogueData& data, std::string_view name) const;

 private:
  // The entries are first sorted by the top bits of the hash into regions small enough for the
  // processor's cache, then each region into its groups.
  static constexpr int kRegionBits = 8;
  static constexpr std::size_t kRegions = std::size_t{1} << kRegionBits;

  std::unique_ptr<std::uint32_t, LargeDeleter> entries_;
  std::unique_ptr<std::uint32_t, LargeDeleter> starts_;  // of each group, and the end
  int group_bits_ = 0;                                   // 0: no index made
};

// The hash of a name that the index groups by: every byte taken in, few dependent steps.
std::uint32_t HashName(std::string_view name);

// The 128-bit product of a and b with its two 64-bit halves folded together by exclusive or,
// computed from 32-bit halves so that every compiler and processor gives the same.
std::uint64_t FoldedProduct(std::uint64_t a, std::uint64_t b);

}  // namespace fenwold
