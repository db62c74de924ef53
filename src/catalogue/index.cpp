#include "catalogue/index.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace fenwold {
namespace {

std::uint64_t Load8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
std::uint64_t Load4(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

std::uint64_t FoldedProduct(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kLow = 0xFFFFFFFF;
  const std::uint64_t a_low = a & kLow, a_high = a >> 32;
  const std::uint64_t b_low = b & kLow, b_high = b >> 32;
  const std::uint64_t low_low = a_low * b_low;
  const std::uint64_t high_low = a_high * b_low;
  const std::uint64_t low_high = a_low * b_high;
  const std::uint64_t high_high = a_high * b_high;
  // The middle column: low_high is at most 2^64 - 2^33 + 1 and the other two terms at most
  // 2^32 - 1 each, so their sum does not overflow.
  const std::uint64_t middle = (low_low >> 32) + (high_low & kLow) + low_high;
  const std::uint64_t low = (middle << 32) | (low_low & kLow);
  const std::uint64_t high = high_high + (high_low >> 32) + (middle >> 32);
  return low ^ high;
}

// A hash of a name that takes in every byte with few dependent steps: sixteen bytes per step,
// and the last sixteen (or fewer) bytes read in overlapping words, so no byte-by-byte tail.
std::uint32_t HashName(std::string_view name) {
  constexpr std::uint64_t kS0 = 0xA0761D6478BD642F;
  constexpr std::uint64_t kS1 = 0xE7037ED1A0B428DB;
  const char* p = name.data();
  std::size_t n = name.size();
  std::uint64_t seed = kS0 ^ n;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (n <= 16) {
    if (n >= 4) {
      const std::size_t step = (n >> 3) << 2;
      a = (Load4(p) << 32) | Load4(p + step);
      b = (Load4(p + n - 4) << 32) | Load4(p + n - 4 - step);
    } else if (n > 0) {
      a = (std::uint64_t{static_cast<unsigned char>(p[0])} << 16) |
          (std::uint64_t{static_cast<unsigned char>(p[n >> 1])} << 8) |
          static_cast<unsigned char>(p[n - 1]);
    }
  } else {
    for (; n > 16; p += 16, n -= 16) seed = FoldedProduct(Load8(p) ^ kS1, Load8(p + 8) ^ seed);
    a = Load8(p + n - 16);
    b = Load8(p + n - 8);
  }
  const std::uint64_t h = FoldedProduct(kS1 ^ name.size(), FoldedProduct(a ^ kS1, b ^ seed));
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

void CatalogueIndex::Clear() {
  entries_.reset();
  starts_.reset();
  group_bits_ = 0;
}

void CatalogueIndex::Build(const CatalogueData& data) {
  Clear();
  const std::size_t records = data.records.size();
  // Each record's entry, with its name's hash in the high half, by region. Room for a region's
  // share and a little more is made once rather than grown a few entries at a time; a region that
  // fills anyway grows as a vector does.
  std::vector<std::vector<std::uint64_t>> regions(kRegions);
  for (std::vector<std::uint64_t>& region : regions) {
    region.reserve(records / kRegions + records / (4 * kRegions) + 8);
  }
  for (std::size_t i = 0; i < records; ++i) {
    const std::uint32_t hash = HashName(data.NameBytes(i));
    regions[hash >> (32 - kRegionBits)].push_back((std::uint64_t{hash} << 32) | (i + 1));
  }
  // About four records a group, and at least one group a region.
  int group_bits = kRegionBits;
  while (group_bits < 32 && (records >> group_bits) > 4) ++group_bits;
  const int in_region_bits = group_bits - kRegionBits;
  const std::size_t groups = std::size_t{1} << group_bits;
  entries_.reset(static_cast<std::uint32_t*>(
      AllocateLarge(std::max<std::size_t>(records, 1) * sizeof(std::uint32_t))));
  starts_.reset(static_cast<std::uint32_t*>(AllocateLarge((groups + 1) * sizeof(std::uint32_t))));
  std::uint32_t* const entries = entries_.get();
  std::uint32_t* const starts = starts_.get();
  starts[groups] = static_cast<std::uint32_t>(records);
  // Each region's entries are counted by group and then put in their groups, while the region
  // sits in the processor's cache.
  std::vector<std::uint32_t> next(std::size_t{1} << in_region_bits);
  const std::uint32_t group_mask = static_cast<std::uint32_t>(next.size() - 1);
  const auto group_of = [&](std::uint64_t entry) {
    return static_cast<std::uint32_t>(entry >> (64 - group_bits)) & group_mask;
  };
  std::uint32_t at = 0;
  for (std::size_t r = 0; r < kRegions; ++r) {
    std::fill(next.begin(), next.end(), 0);
    for (const std::uint64_t entry : regions[r]) ++next[group_of(entry)];
    for (std::size_t g = 0; g < next.size(); ++g) {
      starts[(r << in_region_bits) + g] = at;
      at += std::exchange(next[g], at);
    }
    for (const std::uint64_t entry : regions[r]) {
      entries[next[group_of(entry)]++] = static_cast<std::uint32_t>(entry);
    }
    regions[r] = {};
  }
  group_bits_ = group_bits;
}

std::optional<std::uint32_t> CatalogueIndex::Find(const CatalogueData& data,
                                                  std::string_view name) const {
  if (group_bits_ == 0) return std::nullopt;
  const std::uint32_t hash = HashName(name);
  const std::size_t group = hash >> (32 - group_bits_);
  // Of the records of one name, the last in the file has the largest number. The group's few
  // records are told apart by their names.
  std::uint32_t best = 0;
  const std::uint32_t* const entries = entries_.get();
  for (std::uint32_t e = starts_.get()[group], end = starts_.get()[group + 1]; e < end; ++e) {
    const std::uint32_t entry = entries[e];
    if (entry > best && data.NameBytes(entry - 1) == name) best = entry;
  }
  if (best == 0) return std::nullopt;
  return best - 1;
}

}  // namespace fenwold
