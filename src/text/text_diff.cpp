#include "text/text_diff.h"

#include <algorithm>
#include <cstddef>

namespace fenwold {
namespace {

enum class Op { Keep, Remove, Add };

// Beyond this many differing lines a shortest edit costs more time and memory than it is worth;
// the middle is then replaced whole, which is still a correct diff.
constexpr int kMaxEdits = 2000;

using Lines = std::vector<std::string>;

// Myers' greedy shortest edit script for a[0..n) to b[0..m). Each round d keeps the furthest x
// reached on every diagonal k = x - y, so the path can be traced back from the end.
bool ShortestEdit(const std::string* a, int n, const std::string* b, int m, std::vector<Op>& ops) {
  std::vector<std::vector<int>> rounds;  // rounds[d][(k + d) / 2]: furthest x on diagonal k
  auto furthest = [&](int d, int k) { return rounds[d][(k + d) / 2]; };
  int found = -1;
  for (int d = 0; d <= std::min(n + m, kMaxEdits) && found < 0; ++d) {
    std::vector<int> row(d + 1);
    for (int k = -d; k <= d; k += 2) {
      int x;
      if (d == 0) {
        x = 0;
      } else if (k == -d || (k != d && furthest(d - 1, k - 1) < furthest(d - 1, k + 1))) {
        x = furthest(d - 1, k + 1);  // one line of b added
      } else {
        x = furthest(d - 1, k - 1) + 1;  // one line of a removed
      }
      int y = x - k;
      while (x < n && y < m && a[x] == b[y]) ++x, ++y;
      row[(k + d) / 2] = x;
      if (x >= n && y >= m) found = d;
    }
    rounds.push_back(std::move(row));
  }
  if (found < 0) return false;

  std::vector<Op> reversed;
  int x = n, y = m;
  for (int d = found; d > 0; --d) {
    const int k = x - y;
    const bool added = k == -d || (k != d && furthest(d - 1, k - 1) < furthest(d - 1, k + 1));
    const int prev_k = added ? k + 1 : k - 1;
    const int prev_x = furthest(d - 1, prev_k);
    const int prev_y = prev_x - prev_k;
    const int snake_x = added ? prev_x : prev_x + 1;
    for (; x > snake_x; --x) reversed.push_back(Op::Keep);
    reversed.push_back(added ? Op::Add : Op::Remove);
    x = prev_x;
    y = prev_y;
  }
  for (; x > 0; --x) reversed.push_back(Op::Keep);
  ops.insert(ops.end(), reversed.rbegin(), reversed.rend());
  return true;
}

std::vector<Op> EditScript(const Lines& a, const Lines& b) {
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
    ++suffix;
  }
  std::vector<Op> ops(prefix, Op::Keep);
  const int n = static_cast<int>(a.size() - prefix - suffix);
  const int m = static_cast<int>(b.size() - prefix - suffix);
  if (!ShortestEdit(a.data() + prefix, n, b.data() + prefix, m, ops)) {
    ops.insert(ops.end(), static_cast<std::size_t>(n), Op::Remove);
    ops.insert(ops.end(), static_cast<std::size_t>(m), Op::Add);
  }
  ops.insert(ops.end(), suffix, Op::Keep);
  return ops;
}

// "-3" for one line, "-3,2" for more, "-2,0" (the line before) for none.
std::string RangeText(std::size_t first, std::size_t count) {
  if (count == 1) return std::to_string(first + 1);
  return std::to_string(count == 0 ? first : first + 1) + "," + std::to_string(count);
}

void AppendLine(std::string& out, char mark, const std::string& line) {
  out += mark;
  out += line;
  if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::string UnifiedDiff(const Lines& before, const Lines& after, int context) {
  const std::vector<Op> ops = EditScript(before, after);
  const std::size_t size = ops.size();
  const std::size_t around = static_cast<std::size_t>(std::max(context, 0));
  // Lines of each text consumed before op i.
  std::vector<std::size_t> at_a(size + 1, 0), at_b(size + 1, 0);
  for (std::size_t i = 0; i < size; ++i) {
    at_a[i + 1] = at_a[i] + (ops[i] != Op::Add ? 1 : 0);
    at_b[i + 1] = at_b[i] + (ops[i] != Op::Remove ? 1 : 0);
  }

  std::string out;
  std::size_t i = 0;
  while (i < size) {
    if (ops[i] == Op::Keep) {
      ++i;
      continue;
    }
    const std::size_t start = i >= around ? i - around : 0;
    std::size_t end = i;
    for (;;) {
      while (end < size && ops[end] != Op::Keep) ++end;
      std::size_t kept = 0;
      while (end + kept < size && ops[end + kept] == Op::Keep) ++kept;
      if (end + kept < size && kept <= 2 * around) {
        end += kept;  // the next change is close enough to share this hunk
        continue;
      }
      end += std::min(kept, around);
      break;
    }
    out += "@@ -" + RangeText(at_a[start], at_a[end] - at_a[start]) + " +" +
           RangeText(at_b[start], at_b[end] - at_b[start]) + " @@\n";
    for (std::size_t j = start; j < end; ++j) {
      switch (ops[j]) {
        case Op::Keep:
          AppendLine(out, ' ', before[at_a[j]]);
          break;
        case Op::Remove:
          AppendLine(out, '-', before[at_a[j]]);
          break;
        case Op::Add:
          AppendLine(out, '+', after[at_b[j]]);
          break;
      }
    }
    i = end;
  }
  return out;
}

}  // namespace fenwold
