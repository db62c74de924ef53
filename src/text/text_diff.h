// A line-by-line comparison of two texts in the unified format of `diff -u`.
#pragma once

#include <string>
#include <vector>

namespace fenwold {

// The hunks ("@@ -a,b +c,d @@" and the lines marked ' ', '-' or '+') that turn `before` into
// `after`, with `context` unchanged lines around each change; empty when the two are equal.
// A line holds its text and its line end "\n"; a last line without one is followed by
// "\ No newline at end of file", as diff prints it. The edit is a shortest one unless the texts
// differ in very many lines, when the differing middle is shown as removed and added whole.
std::string UnifiedDiff(const std::vector<std::string>& before,
                        const std::vector<std::string>& after, int context = 3);

}  // namespace fenwold
