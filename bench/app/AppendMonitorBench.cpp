// AppendMonitor with 100,000 frame lines on the real main window (offscreen): the time of the
// last 10,000 appends against the first 10,000, which must stay within 1.5x, beside the same
// measure for rebuilding the whole text per line (as "text = text + line + CR LF" does), which
// grows with the text. Both in one run; the counters are in milliseconds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/frmMain.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"

namespace {

using Clock = std::chrono::steady_clock;

class NoDialogs final : public platform::Dialogs {
 public:
  void MsgBox(const std::string&, const std::string&, platform::MsgIcon, platform::MsgButtons) override {}
};

class NoStore final : public platform::SettingsStore {
 public:
  std::string GetSetting(const std::string&, const std::string&, const std::string&,
                         const std::string& d) const override { return d; }
  bool SaveSetting(const std::string&, const std::string&, const std::string&,
                   const std::string&) override { return true; }
};

const char* Line(int i) { return i % 2 == 0 ? "接收: " : "01 03 02 00 FD 78 35"; }

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double g_appendRatio = 0;

void BM_AppendMonitor(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const int window = lines / 10;
  for (auto _ : state) {
    testsupport::VirtualTime time;
    testsupport::SimSerialLibrary library(time);
    NoDialogs dialogs;
    NoStore store;
    testsupport::VirtualPump pump(time);
    app::frmMain form(app::frmMainSeams{
        .library = library,
        .clock = time,
        .makeTimer = [&time] { return std::make_unique<testsupport::VirtualTimer>(time); },
        .dialogs = dialogs,
        .settings = store,
        .pump = pump,
        .appName = "tw17-bench",
    });
    form.show();
    QApplication::processEvents();
    const std::string texts[2] = {Line(0), Line(1)};
    Clock::duration first{}, last{};
    const auto start = Clock::now();
    for (int i = 0; i < lines; ++i) {
      const auto t0 = Clock::now();
      form.AppendMonitor(texts[i % 2]);
      const auto dt = Clock::now() - t0;
      if (i < window) first += dt;
      if (i >= lines - window) last += dt;
    }
    QApplication::processEvents();  // the repaint of the final state
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    state.counters["first_ms"] = Ms(first);
    state.counters["last_ms"] = Ms(last);
    state.counters["last_over_first"] = Ms(last) / Ms(first);
    g_appendRatio = Ms(last) / Ms(first);
  }
}
BENCHMARK(BM_AppendMonitor)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The whole text set anew per line. Quadratic, so it runs on fewer lines; its ratio already
// shows the growth that the append avoids.
void BM_RebuildWholeText(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const int window = lines / 10;
  for (auto _ : state) {
    QPlainTextEdit box;
    box.resize(670, 107);
    box.show();
    QApplication::processEvents();
    Clock::duration first{}, last{};
    const auto start = Clock::now();
    for (int i = 0; i < lines; ++i) {
      const auto t0 = Clock::now();
      box.setPlainText(box.toPlainText() + QString::fromUtf8(Line(i)) + QStringLiteral("\r\n"));
      box.moveCursor(QTextCursor::End);
      const auto dt = Clock::now() - t0;
      if (i < window) first += dt;
      if (i >= lines - window) last += dt;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    state.counters["first_ms"] = Ms(first);
    state.counters["last_ms"] = Ms(last);
    state.counters["last_over_first"] = Ms(last) / Ms(first);
  }
}
BENCHMARK(BM_RebuildWholeText)->Arg(3000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// --check: exit non-zero when the append's last-over-first ratio is above 1.5.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  bool check = false;
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) == "--check") {
      check = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (check && !(g_appendRatio > 0 && g_appendRatio <= 1.5)) {
    std::fprintf(stderr, "AppendMonitor: last 10,000 appends took %.2fx the first 10,000\n",
                 g_appendRatio);
    return 1;
  }
  return 0;
}
