// Loaded into the real program tw17 with LD_PRELOAD by window-figures.sh; nothing of it is part
// of tw17. Once the splash has gone and the main window is up, it does what a user would: it
// leaves the program idle with the port closed, opens port 1 at 9600 baud with the open button
// and leaves it idle again, then presses the read button "Command8" until the monitor box holds
// the asked number of lines, and at last presses "CLR". It measures the process itself (VmRSS,
// CPU time) and prints each figure to standard error as "figure <name> <value>", then quits.
//
// Environment: TW17_FIGURES_IDLE_S (seconds of each idle spell, default 20),
// TW17_FIGURES_LINES (lines to log, default 100000).
#include <time.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

int EnvInt(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

// CPU time of the whole process so far (every thread, user and system), in ms. Finer than the
// 10 ms ticks of utime and stime in /proc/self/stat, which would round an idle minute away.
double CpuMs() {
  timespec t{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return -1;
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

long VmRssKb() {
  std::ifstream file("/proc/self/status");
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

void Figure(const char* name, double value) {
  std::fprintf(stderr, "figure %s %.3f\n", name, value);
  std::fflush(stderr);
}

void Fail(const char* why) {
  std::fprintf(stderr, "figures: %s\n", why);
  QCoreApplication::exit(2);
}

QWidget* Visible(const char* objectName) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String(objectName) && w->isVisible()) return w;
  }
  return nullptr;
}

template <class T>
T* Child(QWidget* window, const char* name) {
  return window->findChild<T*>(QLatin1String(name));
}

class Driver {
 public:
  void Begin() { WaitForMainWindow(); }

 private:
  void After(int ms, void (Driver::*step)()) {
    QTimer::singleShot(ms, qApp, [this, step] { (this->*step)(); });
  }

  void WaitForMainWindow() {
    main_ = Visible("frmMain");
    if (main_ == nullptr || Visible("frmSplash") != nullptr) {
      After(100, &Driver::WaitForMainWindow);
      return;
    }
    Figure("rss_started_kb", static_cast<double>(VmRssKb()));
    After(1000, &Driver::StartIdleClosed);  // let the start settle
  }

  void StartIdle() {
    cpuStart_ = CpuMs();
    wall_.start();
  }
  double CpuPerMinute() const {
    return (CpuMs() - cpuStart_) * 60000.0 / static_cast<double>(wall_.elapsed());
  }

  void StartIdleClosed() {
    StartIdle();
    After(idleS_ * 1000, &Driver::EndIdleClosed);
  }
  void EndIdleClosed() {
    Figure("cpu_ms_per_min_closed", CpuPerMinute());
    Figure("rss_idle_closed_kb", static_cast<double>(VmRssKb()));

    auto* port = Child<QComboBox>(main_, "ComboPort");
    auto* rate = Child<QComboBox>(main_, "Combt");
    auto* open = Child<QPushButton>(main_, "cmdOpenPort");
    auto* close = Child<QPushButton>(main_, "cmdClosePort");
    if (!port || !rate || !open || !close || port->count() < 1) return Fail("no port listed");
    port->setCurrentIndex(0);
    rate->setCurrentIndex(rate->findText(QStringLiteral("9600")));
    open->click();
    if (!close->isEnabled()) return Fail("the port did not open");
    After(1000, &Driver::StartIdleOpen);
  }

  void StartIdleOpen() {
    StartIdle();
    After(idleS_ * 1000, &Driver::EndIdleOpen);
  }
  void EndIdleOpen() {
    Figure("cpu_ms_per_min_open", CpuPerMinute());
    Figure("rss_idle_open_kb", static_cast<double>(VmRssKb()));
    box_ = Child<QPlainTextEdit>(main_, "txtMonitor");
    read_ = Child<QPushButton>(main_, "Command8");
    auto* address = Child<QLineEdit>(main_, "Slaveaddr");
    if (!box_ || !read_ || !address) return Fail("controls missing");
    address->setText(QStringLiteral("1"));
    wall_.start();
    LogLines();
  }

  // Presses in batches, so that the poll and the replies run in between as they would.
  void LogLines() {
    for (int i = 0; i < 200 && box_->blockCount() < lines_; ++i) read_->click();
    if (box_->blockCount() < lines_) {
      After(0, &Driver::LogLines);
      return;
    }
    Figure("lines_logged", box_->blockCount());
    Figure("logging_s", static_cast<double>(wall_.elapsed()) / 1000.0);
    After(2000, &Driver::Finish);  // the replies still on the line, the repaint
  }

  void Finish() {
    Figure("rss_lines_kb", static_cast<double>(VmRssKb()));
    auto* clear = Child<QPushButton>(main_, "Command23");
    if (!clear) return Fail("no CLR button");
    clear->click();
    After(1000, &Driver::AfterClear);
  }

  void AfterClear() {
    Figure("rss_cleared_kb", static_cast<double>(VmRssKb()));
    QCoreApplication::exit(0);
  }

  int idleS_ = EnvInt("TW17_FIGURES_IDLE_S", 20);
  int lines_ = EnvInt("TW17_FIGURES_LINES", 100000);
  QWidget* main_ = nullptr;
  QPlainTextEdit* box_ = nullptr;
  QPushButton* read_ = nullptr;
  double cpuStart_ = 0;
  QElapsedTimer wall_;
};

void StartDriver() {
  static Driver driver;
  QTimer::singleShot(0, qApp, [] { driver.Begin(); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
