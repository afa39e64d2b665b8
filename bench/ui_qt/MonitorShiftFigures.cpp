// The monitor box over a shift, for docs/performance.md: one shown main window (offscreen) logs
// a frame line after another through AppendMonitor, up to 1,000,000 lines; at 1,000, 100,000 and
// 1,000,000 lines it prints the mean time of the next 10,000 appends (drops of the box's first lines among them), the process's resident
// memory beyond what it had before the first line, per line, and the text logged per line.
// Not a test: timings and memory vary.   monitor_shift_figures [LINES]
#include <QApplication>
#include <malloc.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "support/AppFakes.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"
#include "ui_qt/QtMainWindow.h"

namespace {

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    std::getline(status, key);
  }
  return 0;
}

class QuietDialogs final : public platform::Dialogs {
 public:
  void MsgBox(const std::string&, const std::string&, platform::MsgIcon, platform::MsgButtons) override {}
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const long last = argc > 1 ? std::atol(argv[1]) : 1000000;
  testsupport::VirtualTime time;
  testsupport::SimSerialLibrary library(time);
  library.AddPort(1);
  apptest::MemoryStore store;
  testsupport::VirtualPump pump(time);
  QuietDialogs dialogs;
  ui_qt::QtMainWindow window(window::frmMainSeams{
      .library = library,
      .clock = time,
      .makeTimer = [&time] { return std::make_unique<testsupport::VirtualTimer>(time); },
      .dialogs = dialogs,
      .settings = store,
      .pump = pump,
      .appName = "tw17-figures",
  });
  window.ShowWindow();
  QApplication::processEvents();
  const std::string lines[2] = {"接收: ", "01 03 02 00 FD 79 C5"};
  const long before = ResidentKiB();
  long logged = 0;
  double text = 0;
  std::printf("| lines logged | append, mean of the next 10,000 | resident memory per line | text per line |\n");
  std::printf("|---|---|---|---|\n");
  for (const long mark : {1000L, 100000L, 1000000L}) {
    if (mark > last) break;
    for (; logged < mark; ++logged) {
      window.AppendMonitor(lines[logged % 2]);
      text += static_cast<double>(lines[logged % 2].size() + 2);
    }
    QApplication::processEvents();
    malloc_trim(0);  // what the allocator keeps for reuse is not the box's
    const long kib = ResidentKiB();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10000; ++i) window.AppendMonitor(lines[i % 2]);
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    logged += 10000;
    text += 10000 * 14.5;
    QApplication::processEvents();
    std::printf("| %ld | %.1f µs | %.0f bytes | %.1f bytes |\n", mark, us / 10000,
                (kib - before) * 1024.0 / static_cast<double>(mark), text / static_cast<double>(logged));
  }
  return 0;
}
