// Measures the Win32 monitor box's append (window::MainView::AppendMonitor on the real edit
// control) when the box already holds N lines, for the figures of docs/performance.md: prints
// the mean time of an append of a frame line per N, with the window shown and hidden. Not a
// test: timings vary.   wine win32_append_figures.exe [SAMPLES]
#include <windows.h>
#undef AddPort  // winspool's, not the simulated library's

#include <chrono>
#include <cstdio>
#include <string>

#include "support/AppFakes.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"
#include "ui_win32/Win32MainWindow.h"

int main(int argc, char** argv) {
  testsupport::VirtualTime time;
  testsupport::SimSerialLibrary library(time);
  library.AddPort(1);
  apptest::MemoryStore store;
  testsupport::VirtualPump pump(time);
  apptest::ScriptedFileChooser chooser;
  class QuietDialogs final : public platform::Dialogs {
   public:
    void MsgBox(const std::string&, const std::string&, platform::MsgIcon, platform::MsgButtons) override {}
  } dialogs;
  const int samples = argc > 1 ? std::atoi(argv[1]) : 200;
  const int sizes[] = {1000, 10000, 100000};
  for (const int lines : sizes) {
    ui_win32::Win32MainWindow window(window::frmMainSeams{
        .library = library,
        .clock = time,
        .makeTimer = [&time] { return std::make_unique<testsupport::VirtualTimer>(time); },
        .dialogs = dialogs,
        .settings = store,
        .pump = pump,
        .appName = "tw17-figures",
        .fileChooser = &chooser,
    });
    window.ShowWindow();
    // Fill the box to N lines in one go (as many appends would leave it).
    std::wstring text;
    for (int i = 0; i < lines; ++i) text += i % 2 ? L"01 03 02 00 FD 79 C5\r\n" : L"接收: \r\n";
    SetWindowTextW(window.Control("txtMonitor"), text.c_str());
    // Shown (the box redraws after each append), then hidden (the edit control's own work).
    for (const bool shown : {true, false}) {
      ::ShowWindow(window.Handle(), shown ? SW_SHOW : SW_HIDE);
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < samples; ++i) window.AppendMonitor(i % 2 ? "01 03 02 00 FD 79 C5" : "接收: ");
      const auto us =
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      std::printf("append at %d lines, window %s: %.1f us\n", lines, shown ? "shown" : "hidden",
                  us / samples);
    }
  }
  return 0;
}
