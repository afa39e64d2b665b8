// The program tw17 on Qt: the command line, the seams on Qt and the operating system, the two
// windows, and start-up.
#include <QApplication>
#include <QFileInfo>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "platform/SteadyTickClock.h"
#include "serial/SystemSerialLibrary.h"
#include "ui_qt/Artwork.h"
#include "ui_qt/QtMainWindow.h"
#include "ui_qt/QtSeams.h"
#include "ui_qt/QtSplashWindow.h"
#include "ui_qt/QtTranslations.h"
#include "window/CommandLine.h"
#include "window/Module1.h"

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
  facts.settingsLocation = ui_qt::QtSettingsStore().FileName(facts.program);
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
  ui_qt::InstallQtTranslations(application);  // without Qt's translations, its own texts stay English
  ui_qt::ApplyClassicStyle();
  ui_qt::RegisterFontSubstitutes();
  QApplication::setWindowIcon(ui_qt::AppIcon());

  const std::unique_ptr<serial::SerialLibrary> library = serial::MakeSystemSerialLibrary();
  platform::SteadyTickClock clock;
  ui_qt::QtDialogs dialogs;
  ui_qt::QtSettingsStore settings;
  ui_qt::QtEventPump pump;
  ui_qt::QtShell shell;

  ui_qt::QtMainWindow mainWindow(window::frmMainSeams{
      .library = *library,
      .clock = clock,
      .makeTimer = [] { return std::make_unique<ui_qt::QtTimer>(); },
      .dialogs = dialogs,
      .settings = settings,
      .pump = pump,
      .appName = baseName.toStdString(),
  });
  window::Module1 module(shell);
  ui_qt::QtSplashWindow splash(module, std::make_unique<ui_qt::QtTimer>(),
                               [&mainWindow] { mainWindow.ShowWindow(); });
  module.Main(splash.Model());
  return QApplication::exec();
}
