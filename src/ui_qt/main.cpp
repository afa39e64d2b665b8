// The program tw17 on Qt: the command line, the seams on Qt and the operating system, the two
// windows, and start-up.
#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>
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

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

#ifndef _WIN32
int gSignalPipe[2] = {-1, -1};
bool gEndRequested = false;  // set on the UI thread when the pipe is read

extern "C" void OnEndSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

// SIGTERM, SIGHUP and SIGINT end the program as closing the window does: the event loop ends,
// the window unloads and closes the port, so its lock and exclusive mode are given back. The
// handler only writes to a pipe; the loop reads it.
void QuitOnEndSignals(QApplication& application) {
  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &application);
  QObject::connect(notifier, &QSocketNotifier::activated, &application, [] {
    char drained[16];
    while (::read(gSignalPipe[0], drained, sizeof drained) > 0) {
    }
    // exit() rather than quit(), which a window may refuse. A signal read by an event pass
    // before exec() is kept in gEndRequested, as exec() would forget the exit.
    gEndRequested = true;
    QCoreApplication::exit(0);
  });
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(number, &action, nullptr);
}
#endif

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
#ifndef _WIN32
  QuitOnEndSignals(application);
#endif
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
#ifndef _WIN32
  if (gEndRequested) return 0;
#endif
  return QApplication::exec();
}
