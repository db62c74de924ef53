// main() of the window benchmarks: Qt on the offscreen platform (unless told otherwise), every
// per-user folder Qt may touch pointed into the fixture's private folder.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench_fixture.h"
#include "support/qt_private_env.h"

int main(int argc, char* argv[]) {
  fenwold::test::UsePrivateQtEnvironment(
      QString::fromStdString(fenwold::bench::PrivateConfigFolder()));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
