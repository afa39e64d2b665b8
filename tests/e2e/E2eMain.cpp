// GoogleTest main for the end-to-end tests: one QApplication for the run, offscreen unless the
// caller chose a platform, and the settings store in a folder of its own that is removed at the
// end, so that the tests never touch the user's stored port and rate.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/QtRuntimeDir.h"

#include "ui_qt/Artwork.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config(QDir::tempPath() + QStringLiteral("/tw17-e2e-config-XXXXXX"));
  if (!config.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  const testsupport::QtRuntimeDir runtimeDir;
  QApplication application(argc, argv);
  ui_qt::ApplyClassicStyle();  // as the program looks
  QCoreApplication::setApplicationName(QStringLiteral("tw17-e2e"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
