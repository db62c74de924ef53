/*
 * Folds whole 32-byte blocks into four running lanes as bytes arrive and holds the unfinished rest
 * back for the next call. Result mixes the lanes, the total length and that rest into one number;
 * it changes no member, so more bytes may be added afterwards. The constants, the rotations and
 * their order fix the value, and digests computed before a change to them would no longer match.
 */
#include "archive/digest.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace fenwold {
namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

// r must lie between 1 and 63, since a shift by 64 is undefined.
constexpr std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// Little-endian reads, whatever the processor's order.
std::uint64_t Read64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped = swapped << 8 | ((v >> (8 * i)) & 0xFF);
    v = swapped;
  }
  return v;
}
std::uint32_t Read32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t Round(std::uint64_t lane, std::uint64_t input) {
  lane += input * kPrime2;
  return Rotl(lane, 31) * kPrime1;
}

std::uint64_t Merge(std::uint64_t h, std::uint64_t lane) {
  h ^= Round(0, lane);
  return h * kPrime1 + kPrime4;
}

// One step of 32 bytes into the four lanes.
void Step(std::uint64_t* lanes, const unsigned char* p) {
  lanes[0] = Round(lanes[0], Read64(p));
  lanes[1] = Round(lanes[1], Read64(p + 8));
  lanes[2] = Round(lanes[2], Read64(p + 16));
  lanes[3] = Round(lanes[3], Read64(p + 24));
}

}  // namespace

Digest64::Digest64() : lanes_{kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1} {}

void Digest64::Add(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  total_ += n;
  // With 20 bytes held and 50 arriving, 12 complete the held block, one further step takes 32 and
  // 6 are held again.
  if (pending_size_ > 0) {
    const std::size_t take = std::min(n, sizeof pending_ - pending_size_);
    std::memcpy(pending_ + pending_size_, p, take);
    pending_size_ += take;
    p += take;
    n -= take;
    // Going on from here would set pending_size_ to the 0 bytes left and lose what is held.
    if (pending_size_ < sizeof pending_) return;
    Step(lanes_, pending_);
    pending_size_ = 0;
  }
  // The four lanes stay in registers across the steps.
  std::uint64_t lanes[4] = {lanes_[0], lanes_[1], lanes_[2], lanes_[3]};
  for (; n >= 32; p += 32, n -= 32) Step(lanes, p);
  std::memcpy(lanes_, lanes, sizeof lanes);
  if (n > 0) std::memcpy(pending_, p, n);
  pending_size_ = n;
}

std::uint64_t Digest64::Result() const {
  std::uint64_t h;
  // Below 32 bytes no step has run and the lanes still hold their starting values, so they are
  // left out.
  if (total_ >= 32) {
    h = Rotl(lanes_[0], 1) + Rotl(lanes_[1], 7) + Rotl(lanes_[2], 12) + Rotl(lanes_[3], 18);
    for (const std::uint64_t lane : lanes_) h = Merge(h, lane);
  } else {
    h = kPrime5;  // the seed, 0, plus the fifth prime
  }
  h += total_;
  const unsigned char* p = pending_;
  std::size_t n = pending_size_;
  // Fifteen held bytes go in as one group of eight, one of four and three single bytes.
  for (; n >= 8; p += 8, n -= 8) h = Rotl(h ^ Round(0, Read64(p)), 27) * kPrime1 + kPrime4;
  if (n >= 4) {
    h = Rotl(h ^ (std::uint64_t{Read32(p)} * kPrime1), 23) * kPrime2 + kPrime3;
    p += 4;
    n -= 4;
  }
  for (; n > 0; ++p, --n) h = Rotl(h ^ (*p * kPrime5), 11) * kPrime1;
  // Shifting high bits down lets them affect the low ones, since multiplication carries only
  // upwards.
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

std::uint64_t Digest64Of(std::string_view bytes) {
  Digest64 digest;
  digest.Add(bytes);
  return digest.Result();
}

}  // namespace fenwold
