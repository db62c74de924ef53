// Qt for the GUI tests and the window benchmarks: the offscreen platform unless another is asked
// for, and every per-user folder Qt may touch inside a private folder, so that nothing reads or
// writes a real user's settings.
#pragma once

#include <QString>

namespace fenwold::test {

// Call before the QApplication is made. Also silences the offscreen platform's note about size
// hints, which it prints for every dialog it lays out.
void UsePrivateQtEnvironment(const QString& folder);

}  // namespace fenwold::test
