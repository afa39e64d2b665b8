// The program tw17: the seams on Qt and the operating system, the two windows, and start-up.
#include <QApplication>
#include <QFileInfo>

#include "app/Artwork.h"
#include "app/Module1.h"
#include "app/QtSeams.h"
#include "app/frmMain.h"
#include "app/frmSplash.h"
#include "serial/SystemSerialLibrary.h"
#ifdef _WIN32
#include "serial/win32/Win32TickClock.h"
#endif

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // The settings store and the message boxes' default caption go by the executable's name.
  const QString baseName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  QCoreApplication::setApplicationName(baseName);
  app::RegisterFontSubstitutes();
  QApplication::setWindowIcon(app::AppIcon());

  const std::unique_ptr<serial::SerialLibrary> library = serial::MakeSystemSerialLibrary();
#ifdef _WIN32
  serial::Win32TickClock clock;  // GetTickCount
#else
  app::QtTickClock clock;
#endif
  app::QtDialogs dialogs;
  app::QtSettingsStore settings;
  app::QtEventPump pump;
  app::QtShell shell;

  app::frmMain mainWindow(app::frmMainSeams{
      .library = *library,
      .clock = clock,
      .makeTimer = [] { return std::make_unique<app::QtTimer>(); },
      .dialogs = dialogs,
      .settings = settings,
      .pump = pump,
      .appName = baseName.toStdString(),
  });
  app::Module1 module(shell);
  app::frmSplash splash(module, std::make_unique<app::QtTimer>(),
                        [&mainWindow] { mainWindow.ShowWindow(); });
  module.Main(splash);
  return QApplication::exec();
}
