// Measures the Win32 monitor box over a shift, for the figures of docs/performance.md: one main
// window logs frame lines through AppendMonitor (hidden, so filling is quick) up to 1,000,000
// lines; at 1,000, 100,000 and 1,000,000 lines it prints the mean time of the next SAMPLES
// appends with the window shown and hidden, and the process's working set beyond what it had
// before the first line, per line. Not a test: timings vary.
//   wine win32_append_figures.exe [SAMPLES] [LINES]
#include <windows.h>
#undef AddPort  // winspool's, not the simulated library's
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "support/AppFakes.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"
#include "ui_win32/Win32MainWindow.h"

namespace {

double WorkingSetBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return static_cast<double>(counters.WorkingSetSize);
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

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
  const long last = argc > 2 ? std::atol(argv[2]) : 1000000;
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
  Pump();
  const std::string lines[2] = {"接收: ", "01 03 02 00 FD 79 C5"};
  const double before = WorkingSetBytes();
  long logged = 0;
  std::printf("| lines logged | window shown | window hidden | working set per line |\n|---|---|---|---|\n");
  for (const long mark : {1000L, 100000L, 1000000L}) {
    if (mark > last) break;
    ::ShowWindow(window.Handle(), SW_HIDE);
    for (; logged < mark; ++logged) window.AppendMonitor(lines[logged % 2]);
    Pump();
    const double bytes = WorkingSetBytes() - before;
    double us[2] = {};
    for (const bool shown : {true, false}) {
      ::ShowWindow(window.Handle(), shown ? SW_SHOW : SW_HIDE);
      Pump();
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < samples; ++i) window.AppendMonitor(lines[i % 2]);
      us[shown ? 0 : 1] =
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / samples;
      logged += samples;
    }
    std::printf("| %ld | %.1f us | %.1f us | %.0f bytes |\n", mark, us[0], us[1],
                bytes / static_cast<double>(mark));
    std::fflush(stdout);
  }
  return 0;
}
