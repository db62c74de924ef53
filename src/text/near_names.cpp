#include "text/near_names.h"

#include <algorithm>
#include <cstdint>

namespace fenwold {
namespace {

// The letters of Windows-1252 in one case, everything else as it is.
char32_t Folded(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  switch (c) {
    case 0x152:  // OE ligature
    case 0x160:  // S with caron
    case 0x17D:  // Z with caron
      return c + 1;
    case 0x178:  // Y with diaeresis
      return 0xFF;
    default:
      return c;
  }
}

// The characters of UTF-8 text, folded; a byte outside any sequence stands for itself.
void FoldedCharacters(std::string_view text, std::u32string& out) {
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t code = lead;
    if (lead >= 0xC0 && lead < 0xF8) {
      length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      code = lead & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) {
        const auto next =
            i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : std::uint8_t{0};
        if ((next & 0xC0) != 0x80) {
          length = 1;
          code = lead;
          break;
        }
        code = code << 6 | (next & 0x3F);
      }
    }
    out += Folded(code);
    i += length;
  }
}

}  // namespace

NearNames::NearNames(std::string_view wanted, std::size_t most) : most_(most) {
  FoldedCharacters(wanted, wanted_);
  limit_ = wanted_.size() <= 2 ? 0 : wanted_.size() <= 5 ? 1 : 2;
}

void NearNames::Consider(std::string_view candidate) {
  FoldedCharacters(candidate, candidate_);
  const std::u32string& a = wanted_;
  const std::u32string& b = candidate_;
  const std::size_t n = a.size(), m = b.size();
  if ((n > m ? n - m : m - n) > limit_) return;
  // The optimal string alignment distance, row by row, given up as soon as every cell of a row
  // is past the limit.
  const std::size_t past = limit_ + 1;
  for (auto& row : rows_) row.assign(m + 1, past);
  std::vector<std::size_t>* before = &rows_[0];  // row i - 2
  std::vector<std::size_t>* last = &rows_[1];    // row i - 1
  std::vector<std::size_t>* row = &rows_[2];     // row i
  for (std::size_t j = 0; j <= m; ++j) (*last)[j] = std::min(j, past);
  for (std::size_t i = 1; i <= n; ++i) {
    (*row)[0] = std::min(i, past);
    std::size_t least = (*row)[0];
    for (std::size_t j = 1; j <= m; ++j) {
      std::size_t d = std::min(
          {(*last)[j] + 1, (*row)[j - 1] + 1, (*last)[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d = std::min(d, (*before)[j - 2] + 1);
      }
      (*row)[j] = std::min(d, past);
      least = std::min(least, (*row)[j]);
    }
    if (least > limit_) return;  // a row's least never falls in the rows below it
    std::swap(before, last);
    std::swap(last, row);
  }
  const std::size_t distance = (*last)[m];
  if (distance > limit_) return;
  for (const Near& kept : best_) {
    if (kept.name == candidate) return;
  }
  const auto place =
      std::upper_bound(best_.begin(), best_.end(), distance,
                       [](std::size_t d, const Near& kept) { return d < kept.distance; });
  if (static_cast<std::size_t>(place - best_.begin()) >= most_) return;
  best_.insert(place, Near{distance, std::string(candidate)});
  if (best_.size() > most_) best_.pop_back();
}

std::vector<std::string> NearNames::Best() const {
  std::vector<std::string> names;
  for (const Near& kept : best_) names.push_back(kept.name);
  return names;
}

std::string QuotedChoices(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += "'" + names[i] + "'";
  }
  return text;
}

}  // namespace fenwold
