// The program tw17.exe: the native Win32 front end. The command line, the seams on Win32, the
// two windows, start-up, and the message loop; the program ends when no window is left.
#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SteadyTickClock.h"
#include "serial/SystemSerialLibrary.h"
#include "ui_win32/Win32MainWindow.h"
#include "ui_win32/Win32Seams.h"
#include "ui_win32/Win32SplashWindow.h"
#include "ui_win32/Win32Text.h"
#include "window/CommandLine.h"
#include "window/Module1.h"

namespace {

std::wstring ExecutablePath() {
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n);
  return path;
}

// A window program has no console of its own: the answer goes to the standard handles it was
// given (a pipe or file), else to the console of the program that started it.
void Write(DWORD which, const std::string& text) {
  if (text.empty()) return;
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    handle = GetStdHandle(which);
  }
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = ui_win32::Widen(text);
    DWORD written = 0;
    WriteConsoleW(handle, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    DWORD written = 0;
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

window::CommandLineAnswer ReadCommandLine(const std::string& program) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(ui_win32::Narrow(argv[i]));
  LocalFree(argv);
  const std::vector<std::string_view> views(args.begin(), args.end());
  window::HelpFacts facts;
  facts.program = program;
  facts.portsFromEnvironment = false;
  facts.qtOptions = false;
  facts.settingsLocation = "HKEY_CURRENT_USER\\Software\\" + program + "\\Config";
  return window::ReadCommandLine(views, facts);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The settings store and the message boxes' default caption go by the executable's name.
  const std::string appName =
      ui_win32::Narrow(std::filesystem::path(ExecutablePath()).stem().wstring());
  if (const auto answer = ReadCommandLine(appName);
      answer.action == window::CommandLineAnswer::Action::Exit) {
    Write(STD_OUTPUT_HANDLE, answer.out);
    Write(STD_ERROR_HANDLE, answer.err);
    return answer.status;
  }

  const std::unique_ptr<serial::SerialLibrary> library = serial::MakeSystemSerialLibrary();
  platform::SteadyTickClock clock;
  ui_win32::Win32Dialogs dialogs(appName);
  ui_win32::RegistrySettingsStore settings;
  ui_win32::Win32EventPump pump;
  ui_win32::Win32Shell shell;

  int windows = 2;
  const auto windowGone = [&windows] {
    if (--windows == 0) PostQuitMessage(0);
  };
  ui_win32::Win32MainWindow mainWindow(window::frmMainSeams{
      .library = *library,
      .clock = clock,
      .makeTimer = [] { return std::make_unique<ui_win32::Win32Timer>(); },
      .dialogs = dialogs,
      .settings = settings,
      .pump = pump,
      .appName = appName,
  });
  mainWindow.OnDestroyed(windowGone);
  window::Module1 module(shell);
  ui_win32::Win32SplashWindow splash(module, std::make_unique<ui_win32::Win32Timer>(),
                                     [&mainWindow] { mainWindow.ShowWindow(); });
  splash.OnDestroyed(windowGone);
  module.Main(splash.Model());

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // The window's keys, then Tab and the arrow keys between the main window's controls.
    if (mainWindow.PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
