// The program tw17: the command line, the seams on Qt and the operating system, the two
// windows, and start-up.
#include <QApplication>
#include <QFileInfo>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "app/Artwork.h"
#include "app/Module1.h"
#include "app/QtSeams.h"
#include "app/frmMain.h"
#include "app/frmSplash.h"
#include "serial/SystemSerialLibrary.h"
#include "window/CommandLine.h"
#ifdef _WIN32
#include "serial/win32/Win32TickClock.h"
#endif

namespace {

// --help, --version and refused arguments are answered here, before Qt looks for a display.
window::CommandLineAnswer ReadCommandLine(int argc, char** argv) {
  window::HelpFacts facts;
  if (argc > 0 && argv[0] != nullptr && *argv[0] != '\0') {
    facts.program = std::filesystem::path(argv[0]).stem().string();
  }
#ifdef _WIN32
  facts.portsFromEnvironment = false;
  facts.settingsLocation = "HKEY_CURRENT_USER\\Software\\" + facts.program + "\\Config";
#else
  facts.settingsLocation = app::QtSettingsStore().FileName(facts.program);
#endif
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return window::ReadCommandLine(args, facts);
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answer = ReadCommandLine(argc, argv);
      answer.action == window::CommandLineAnswer::Action::Exit) {
    std::cout << answer.out << std::flush;
    std::cerr << answer.err << std::flush;
    return answer.status;
  }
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
