// A 64-bit digest of bytes, for telling whether bytes are still those seen before without keeping
// them: the published XXH64 function with seed 0, which takes in 32 bytes a step on four
// independent lanes. It tells accidental changes apart (a different input of the same length
// comes to the same digest about once in 2^64); it is no defence against deliberate forgery.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fenwold {

// Fed in parts of any lengths, it comes to the same value as over the whole.
class Digest64 {
 public:
  Digest64();
  void Add(std::string_view bytes);
  std::uint64_t Result() const;

 private:
  std::uint64_t lanes_[4];
  std::uint64_t total_ = 0;
  unsigned char pending_[32];  // the start of a step not yet complete
  std::size_t pending_size_ = 0;
};

std::uint64_t Digest64Of(std::string_view bytes);

}  // namespace fenwold
