// GoogleTest main for the window tests: one QApplication for the whole run, offscreen unless the
// caller chose another platform (test discovery runs the binary outside ctest's environment).
#include <QApplication>
#include <gtest/gtest.h>

#include "support/QtRuntimeDir.h"

#include "ui_qt/Artwork.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const testsupport::QtRuntimeDir runtimeDir;
  QApplication application(argc, argv);
  ui_qt::ApplyClassicStyle();
  QCoreApplication::setApplicationName(QStringLiteral("tw17"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
