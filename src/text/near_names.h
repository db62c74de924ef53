// Close names for one that was not found, for a hint such as "did you mean 'Graphics'?". Only a
// lookup that has already failed pays for it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fenwold {

// Names (UTF-8) are compared by their characters with the case of the letters of Windows-1252
// set aside. A name that differs from the wanted one only in case is always close; otherwise a
// name is close when the edit distance between the two (insertions, deletions, substitutions and
// swaps of two neighbouring characters) is at most 1 for a wanted name of 3 to 5 characters and
// at most 2 for a longer one. Shorter names have only their case-only twins.
class NearNames {
 public:
  explicit NearNames(std::string_view wanted, std::size_t most = 3);

  // Weighs one candidate; one equal to a candidate already kept counts once.
  void Consider(std::string_view candidate);
  // The closest, at most `most` of them: case-only differences first, then by distance, ties in
  // the order they were considered.
  std::vector<std::string> Best() const;

 private:
  struct Near {
    std::size_t distance;
    std::string name;
  };
  std::u32string wanted_;
  std::size_t limit_;
  std::size_t most_;
  std::vector<Near> best_;  // sorted, at most most_
  // Reused for every candidate.
  std::u32string candidate_;
  std::vector<std::size_t> rows_[3];
};

// "'A'", "'A' or 'B'", "'A', 'B' or 'C'": the names quoted for a message.
std::string QuotedChoices(const std::vector<std::string>& names);

}  // namespace fenwold
