// Qt wants a private runtime folder (XDG_RUNTIME_DIR, mode 0700) and warns at every start of a
// program without one, as under ctest or CI. A Qt test program without one makes its own here,
// before its QApplication, for itself and the programs it starts; it goes at the end.
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

namespace testsupport {

class QtRuntimeDir {
 public:
  QtRuntimeDir() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") || !dir_.isValid()) return;
    qputenv("XDG_RUNTIME_DIR", dir_.path().toLocal8Bit());  // QTemporaryDir makes it 0700
  }

 private:
  QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/tw17-runtime-XXXXXX")};
};

}  // namespace testsupport
