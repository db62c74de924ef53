#include "text/text_diff.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace fenwold {
namespace {

using Lines = std::vector<std::string>;

TEST(UnifiedDiff, PrintsHunksAsDiffDoes) {
  const struct {
    const char* what;
    Lines before, after;
    int context;
    std::string expected;
  } cases[] = {
      {"equal", {"a\n", "b\n"}, {"a\n", "b\n"}, 3, ""},
      {"both empty", {}, {}, 3, ""},
      {"one line changed amid context",
       {"1\n", "2\n", "3\n", "4\n", "5\n", "6\n", "7\n", "8\n", "9\n"},
       {"1\n", "2\n", "3\n", "4\n", "five\n", "6\n", "7\n", "8\n", "9\n"},
       3,
       "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
      {"into an empty text",
       {},
       {"x\n", "y"},
       3,
       "@@ -0,0 +1,2 @@\n+x\n+y\n\\ No newline at end of file\n"},
      {"everything removed", {"x\n"}, {}, 3, "@@ -1 +0,0 @@\n-x\n"},
      {"a line end added to the last line",
       {"a\n", "b"},
       {"a\n", "b\n"},
       3,
       "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
      {"insertion at the start without context",
       {"a\n", "b\n"},
       {"new\n", "a\n", "b\n"},
       0,
       "@@ -0,0 +1 @@\n+new\n"},
      {"two changes far apart make two hunks",
       {"a\n", "1\n", "2\n", "3\n", "b\n"},
       {"A\n", "1\n", "2\n", "3\n", "B\n"},
       1,
       "@@ -1,2 +1,2 @@\n-a\n+A\n 1\n@@ -4,2 +4,2 @@\n 3\n-b\n+B\n"},
      {"two changes close together share one",
       {"a\n", "1\n", "2\n", "b\n"},
       {"A\n", "1\n", "2\n", "B\n"},
       1,
       "@@ -1,4 +1,4 @@\n-a\n+A\n 1\n 2\n-b\n+B\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(UnifiedDiff(c.before, c.after, c.context), c.expected);
  }
}

// Applies unified-diff hunks to `before`, checking that every context and removed line matches.
Lines Apply(const Lines& before, const std::string& diff) {
  Lines result;
  std::size_t next = 0;  // the next line of `before` not yet copied
  std::istringstream in(diff);
  std::string line;
  char last_mark = 0;
  while (std::getline(in, line)) {
    if (line.rfind("@@ -", 0) == 0) {
      std::size_t start = std::stoul(line.substr(4));
      const std::size_t comma = line.find(',');
      const std::size_t space = line.find(' ', 4);
      // A comma after the space belongs to the new range: in "@@ -1 +0,0 @@" the space is at 5 and
      // the comma at 8, so the old count was left out and is 1, not 0.
      const bool empty = comma < space && std::stoul(line.substr(comma + 1)) == 0;
      if (!empty) --start;  // 1-based, but the line before an empty range
      EXPECT_GE(start, next) << line;
      while (next < start) result.push_back(before[next++]);
      continue;
    }
    if (line.rfind("\\ ", 0) == 0) {
      // The line before it had no line end: a removed one in `before`, else the last one added.
      if (last_mark == '-') {
        EXPECT_NE(before[next - 1].back(), '\n') << line;
      } else if (!result.empty() && !result.back().empty() && result.back().back() == '\n') {
        // Takes back the line end that was appended to an added line; a context line is copied
        // from `before` as it is and has none to lose.
        result.back().pop_back();
      }
      continue;
    }
    const char mark = last_mark = line[0];
    const std::string text = line.substr(1) + "\n";
    if (mark == '+') {
      result.push_back(text);
      continue;
    }
    EXPECT_LT(next, before.size()) << line;
    // EXPECT_LT does not stop the function, so this keeps the index in range.
    if (next >= before.size()) break;
    std::string expected = before[next];
    if (expected.empty() || expected.back() != '\n') expected += '\n';
    EXPECT_EQ(text, expected) << line;
    // Copies the original rather than `text`, which has a line end even where `before` has none. A
    // removed line is only stepped over.
    if (mark == ' ') result.push_back(before[next]);
    ++next;
  }
  while (next < before.size()) result.push_back(before[next++]);
  return result;
}

// The number of lines removed and added by a shortest edit, by dynamic programming.
std::size_t ShortestEditLength(const Lines& a, const Lines& b) {
  // lcs[i][j] is the length of the longest common subsequence of a from i on and b from j on; the
  // extra row and column stay 0.
  std::vector<std::vector<std::size_t>> lcs(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    }
  }
  // Lines outside the common part are removed or added once each: 4 and 3 lines with 2 in common
  // take 3 edits.
  return a.size() + b.size() - 2 * lcs[0][0];
}

TEST(UnifiedDiff, HunksTurnTheFirstTextIntoTheSecondWithAShortestEdit) {
  std::mt19937 rng(15);
  auto text = [&](std::size_t max_lines) {
    Lines lines(rng() % (max_lines + 1));
    for (std::string& line : lines)
      line = std::string(1, static_cast<char>('a' + rng() % 4)) + "\n";
    if (!lines.empty() && rng() % 3 == 0) lines.back().pop_back();
    return lines;
  };
  for (int round = 0; round < 400; ++round) {
    const Lines before = text(14);
    const Lines after = text(14);
    const int context = static_cast<int>(rng() % 4);
    const std::string diff = UnifiedDiff(before, after, context);
    SCOPED_TRACE(diff);
    EXPECT_EQ(Apply(before, diff), after);
    std::size_t edits = 0;
    std::istringstream in(diff);
    for (std::string line; std::getline(in, line);) {
      // Hunk headers start with @ and line-end notes with a backslash, so only edits are counted.
      edits += (line[0] == '-' || line[0] == '+') ? 1 : 0;
    }
    EXPECT_EQ(edits, ShortestEditLength(before, after));
    EXPECT_EQ(diff.empty(), before == after);
  }
}

TEST(UnifiedDiff, TextsThatDifferInVeryManyLinesStillGiveACorrectDiff) {
  // Only the last line is common, so the shortest edit has 12000 steps. The test asks for a
  // correct diff, not for a shortest one.
  Lines before, after;
  for (int i = 0; i < 6000; ++i) {
    before.push_back("old " + std::to_string(i) + "\n");
    after.push_back("new " + std::to_string(i) + "\n");
  }
  before.push_back("same\n");
  after.push_back("same\n");
  EXPECT_EQ(Apply(before, UnifiedDiff(before, after)), after);
}

}  // namespace
}  // namespace fenwold
