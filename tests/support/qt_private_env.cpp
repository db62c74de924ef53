/*
 * Sets environment variables that Qt reads as the application starts, then puts a filter in front
 * of its message handler.
 */
#include "support/qt_private_env.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

namespace fenwold::test {
namespace {

QtMessageHandler g_default_handler = nullptr;

void QuietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QLatin1String("does not support propagateSizeHints"))) return;
  g_default_handler(type, context, text);
}

}  // namespace

void UsePrivateQtEnvironment(const QString& folder) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  for (const char* name :
       {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    QDir().mkpath(path);
    // Owner-only access matters for XDG_RUNTIME_DIR, as Qt warns about a runtime folder with other
    // permissions.
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(name, path.toLocal8Bit());
  }
  // The replaced handler receives what the filter lets through. Call this once: a second call
  // would store the filter as its own fallback, and it would recurse without end.
  g_default_handler = qInstallMessageHandler(QuietOffscreenNotes);
}

}  // namespace fenwold::test
