// main() of the GUI test programs: the real widgets on Qt's offscreen platform, with every
// per-user folder Qt may touch pointed into a private temporary folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "support/qt_private_env.h"

int main(int argc, char* argv[]) {
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  fenwold::test::UsePrivateQtEnvironment(home.path());
  QApplication app(argc, argv);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.filePath("settings"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
