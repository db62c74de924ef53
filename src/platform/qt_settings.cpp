/*
 * Keeps string settings in a per-user INI file through a QSettings object opened afresh for each
 * call.
 */
#include "platform/qt_settings.h"

#include <QCoreApplication>
#include <QSettings>

#include "ground/error.h"

namespace fenwold {
namespace {

QString Key(const std::string& section, const std::string& key) {
  // QSettings takes the part before the slash as the INI section.
  return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

QSettings Open(const std::string& app) {
  const QString name = QString::fromStdString(app);
  return QSettings(QSettings::IniFormat, QSettings::UserScope, name, name);
}

}  // namespace

std::string QtSettingsStore::Read(const std::string& app, const std::string& section,
                                  const std::string& key) {
  // A missing key gives an invalid QVariant and so an empty string, the same as a stored empty
  // value.
  return Open(app).value(Key(section, key)).toString().toStdString();
}

void QtSettingsStore::Write(const std::string& app, const std::string& section,
                            const std::string& key, const std::string& value) {
  QSettings settings = Open(app);
  settings.setValue(Key(section, key), QString::fromStdString(value));
  // setValue() changes only memory; sync() writes the file, so a failure shows in status() before
  // this returns.
  settings.sync();
  if (settings.status() != QSettings::NoError) {
    throw Error(kErrPathAccess,
                "Unable to write the setting to '" + settings.fileName().toStdString() + "'");
  }
}

std::string ProgramFolder() { return QCoreApplication::applicationDirPath().toStdString(); }

}  // namespace fenwold
