// main() of the window benchmarks: Qt on the offscreen platform (unless told otherwise), every
// per-user folder Qt may touch pointed into the fixture's private folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include "bench_fixture.h"

namespace {

QtMessageHandler g_default_handler = nullptr;

void QuietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QLatin1String("does not support propagateSizeHints"))) return;
  g_default_handler(type, context, text);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QString private_folder = QString::fromStdString(fenwold::bench::PrivateConfigFolder());
  for (const char* name :
       {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString folder = private_folder + QLatin1Char('/') + QLatin1String(name);
    QDir().mkpath(folder);
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(name, folder.toLocal8Bit());
  }
  g_default_handler = qInstallMessageHandler(QuietOffscreenNotes);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
