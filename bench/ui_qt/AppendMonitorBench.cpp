// AppendMonitor on the real main window (offscreen), beside rebuilding the whole text per line
// ("text = text + line + CR LF", then the caret to the end) on the same monitor box.
//
// BM_AppendAt, BM_RebuildAt/N: one line added to a box that already holds 1,000 or 100,000
// lines. Each line is timed on its own; the counters give the median and the mean. The append
// takes 1,000 lines at each size, on two windows in turn.
//
// BM_AppendMonitor, the growth check: two windows, a fresh one and one already holding 90,000
// lines, take 10,000 appends each, one after the other in turn, so that both meet the machine
// in the same state at the same moments. last_over_first is the median append on the full box
// (the last 10,000 of 100,000 lines) over the median on the fresh one (the first 10,000). An
// append delayed by another process is one sample of 10,000 and moves neither median, and a
// slower spell of the machine slows both boxes alike. A box whose append grows with its text
// scores about 19 here (its rebuild shows far more).
//
// --check: exit 1 when last_over_first is above 1.5.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "support/QtRuntimeDir.h"
#include "ui_qt/MonitorBox.h"
#include "ui_qt/QtMainWindow.h"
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

// The two lines of a logged reply, in turn.
const std::string kLines[2] = {"接收: ", "01 03 02 00 FD 79 C5"};

// A shown main window on virtual time, loaded, with nothing on the line.
class BenchWindow {
 public:
  BenchWindow()
      : form_(window::frmMainSeams{
            .library = library_,
            .clock = time_,
            .makeTimer = [this] { return std::make_unique<testsupport::VirtualTimer>(time_); },
            .dialogs = dialogs_,
            .settings = store_,
            .pump = pump_,
            .appName = "tw17-bench",
        }) {
    form_.ShowWindow();
    QApplication::processEvents();
  }
  ui_qt::QtMainWindow& Form() { return form_; }
  ui_qt::MonitorBox& Box() { return *static_cast<ui_qt::MonitorBox*>(form_.Control("txtMonitor")); }
  void Fill(int lines) {
    for (int i = 0; i < lines; ++i) form_.AppendMonitor(kLines[i % 2]);
    QApplication::processEvents();
  }

 private:
  testsupport::VirtualTime time_;
  testsupport::SimSerialLibrary library_{time_};
  NoDialogs dialogs_;
  NoStore store_;
  testsupport::VirtualPump pump_{time_};
  ui_qt::QtMainWindow form_;
};

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

double Mean(const std::vector<double>& v) {
  return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

template <class Fn>
double TimeUs(Fn&& fn) {
  const auto t0 = Clock::now();
  fn();
  return Micros(Clock::now() - t0);
}

void Report(benchmark::State& state, const std::vector<double>& us) {
  state.SetIterationTime(std::accumulate(us.begin(), us.end(), 0.0) / 1e6);
  state.counters["per_line_us"] = Median(us);
  state.counters["mean_us"] = Mean(us);
  state.counters["lines_timed"] = static_cast<double>(us.size());
}

// Both sizes in one benchmark, appended to in turn, so that machine noise cannot favour one.
void BM_AppendAt(benchmark::State& state) {
  constexpr int kSmall = 1000;
  constexpr int kLarge = 100000;
  constexpr int kTimed = 1000;
  for (auto _ : state) {
    BenchWindow small;
    BenchWindow large;
    small.Fill(kSmall);
    large.Fill(kLarge);
    std::vector<double> smallUs, largeUs;
    smallUs.reserve(kTimed);
    largeUs.reserve(kTimed);
    for (int i = 0; i < kTimed; ++i) {
      smallUs.push_back(TimeUs([&] { small.Form().AppendMonitor(kLines[i % 2]); }));
      largeUs.push_back(TimeUs([&] { large.Form().AppendMonitor(kLines[i % 2]); }));
    }
    state.SetIterationTime((std::accumulate(smallUs.begin(), smallUs.end(), 0.0) +
                            std::accumulate(largeUs.begin(), largeUs.end(), 0.0)) / 1e6);
    state.counters["at_1000_us"] = Median(smallUs);
    state.counters["at_1000_mean_us"] = Mean(smallUs);
    state.counters["at_100000_us"] = Median(largeUs);
    state.counters["at_100000_mean_us"] = Mean(largeUs);
  }
}
BENCHMARK(BM_AppendAt)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RebuildAt(benchmark::State& state) {
  const int held = static_cast<int>(state.range(0));
  // A rebuild at 100,000 lines costs a sizeable fraction of a second: a few suffice.
  const int timed = held >= 100000 ? 5 : 200;
  for (auto _ : state) {
    BenchWindow window;
    ui_qt::MonitorBox& box = window.Box();
    std::string text;
    for (int i = 0; i < held; ++i) text += kLines[i % 2] + "\r\n";
    box.SetText(text);
    QApplication::processEvents();
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(timed));
    for (int i = 0; i < timed; ++i) {
      us.push_back(TimeUs([&] {
        box.SetText(box.Text() + kLines[i % 2] + "\r\n");
        box.moveCursor(QTextCursor::End);
      }));
    }
    Report(state, us);
  }
}
BENCHMARK(BM_RebuildAt)->Arg(1000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

double g_appendRatio = 0;

void BM_AppendMonitor(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const int window = lines / 10;
  for (auto _ : state) {
    BenchWindow fresh;
    BenchWindow full;
    full.Fill(lines - window);
    std::vector<double> first, last;
    first.reserve(static_cast<std::size_t>(window));
    last.reserve(static_cast<std::size_t>(window));
    for (int i = 0; i < window; ++i) {
      first.push_back(TimeUs([&] { fresh.Form().AppendMonitor(kLines[i % 2]); }));
      last.push_back(TimeUs([&] { full.Form().AppendMonitor(kLines[i % 2]); }));
    }
    QApplication::processEvents();  // the repaint of the final state
    state.SetIterationTime((std::accumulate(first.begin(), first.end(), 0.0) +
                            std::accumulate(last.begin(), last.end(), 0.0)) / 1e6);
    state.counters["first_us"] = Median(first);
    state.counters["last_us"] = Median(last);
    state.counters["last_over_first"] = Median(last) / Median(first);
    // The ratio of the sums, for comparison: it takes every delay the machine adds.
    state.counters["sum_ratio"] = Mean(last) / Mean(first);
    g_appendRatio = Median(last) / Median(first);
  }
}
BENCHMARK(BM_AppendMonitor)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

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
  const testsupport::QtRuntimeDir runtimeDir;
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (check && !(g_appendRatio > 0 && g_appendRatio <= 1.5)) {
    std::fprintf(stderr,
                 "AppendMonitor: the median append at 90,000-100,000 lines took %.2fx the median "
                 "at 0-10,000\n",
                 g_appendRatio);
    return 1;
  }
  return 0;
}
