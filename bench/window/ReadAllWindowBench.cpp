// 全部读取 in the window model (window::ReadAll on pipeline::Protocol and the real cComm) against
// the simulated module on the simulated line, in virtual time, against its designed time.
//
// Each read of the run is one request and one 7-byte reply, paced by the window's own timing:
// the wire (request and reply at the line's rate; the simulated module answers at once), the
// silence that ends the burst (the poll that reads the reply's last byte comes 0 to 49 ms after
// it, the next quiet poll ends the burst: 50 to 99 ms), the 300 ms reply delay of Timer1, and
// ReadAll's own 50 ms poll, which presses the next button 0 to 49 ms after the take. So a read
// takes wire + 350 to wire + 448 ms, and a run of N reads N times that; the counters give the
// run's virtual milliseconds (mean, min, max over runs started at different phases of the
// poll), the designed bounds, and the ratio of the mean to the designed mean
// (wire + 74.5 + 300 + 24.5 ms a read). The wall time is that of simulating one whole run.
//
// The program exits with status 1 when a run falls outside its designed bounds, leaves a field
// unread or logs "无应答".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "codec/LineTiming.h"
#include "pipeline/Protocol.h"
#include "pipeline/View.h"
#include "serial/cComm.h"
#include "sim/Tw17Model.h"
#include "support/SimModulePeer.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"
#include "window/ReadAll.h"

namespace {

bool gOutside = false;

// Texts by name, lists that take any index, every button enabled; counts the fields, lists and
// the indicator a value went to.
class BenchView final : public pipeline::View {
 public:
  std::string Text(std::string_view control) const override {
    const auto it = texts_.find(control);
    return it == texts_.end() ? std::string{} : it->second;
  }
  void SetText(std::string_view control, const std::string& text) override {
    texts_[std::string(control)] = text;
    if (!text.empty() && text != " ") set_[std::string(control)] = true;
  }
  int ListIndex(std::string_view) const override { return -1; }
  bool SetListIndex(std::string_view control, int index) override {
    if (index >= 0) set_[std::string(control)] = true;
    return true;
  }
  int ListCount(std::string_view) const override { return 0; }
  std::string ListItem(std::string_view, int) const override { return {}; }
  void SetFillColor(std::string_view control, std::uint32_t) override {
    set_[std::string(control)] = true;
  }
  bool IsEnabled(std::string_view) const override { return true; }
  void SetEnabled(std::string_view, bool) override {}
  void AppendMonitor(const std::string& text) override {
    if (text == pipeline::kNoAnswerLog) ++noAnswers;
  }
  std::string DecimalSeparator() const override { return "."; }

  // Fields and lists a value went to since the last call.
  std::size_t TakeSetCount() {
    const std::size_t n = set_.size();
    set_.clear();
    return n;
  }
  int noAnswers = 0;

 private:
  std::map<std::string, std::string, std::less<>> texts_;
  std::map<std::string, bool, std::less<>> set_;
};

class NoDialogs final : public platform::Dialogs {
 public:
  void MsgBox(const std::string&, const std::string&, platform::MsgIcon,
              platform::MsgButtons) override {
    ++shown;
  }
  int shown = 0;
};

void BM_ReadAll(benchmark::State& state) {
  const auto rate = static_cast<std::int32_t>(state.range(0));
  testsupport::VirtualTime time(0xFFFF0000u);
  testsupport::SimSerialLibrary library(time);
  testsupport::VirtualTimer pollTimer(time);
  testsupport::VirtualTimer Timer1(time);
  serial::cComm oComm(library, time);
  BenchView view;
  NoDialogs dialogs;
  sim::ModuleConfig config;
  config.baudIndex = sim::BaudIndexOf(rate).value_or(sim::kDefaultBaudIndex);
  sim::Tw17Model model(config, time.Ticks());
  testsupport::SimModulePeer module(time, library, 1, model);
  pipeline::Protocol protocol(view, dialogs, oComm, Timer1);
  window::ReadAll readAll(view, dialogs, protocol, oComm,
                          std::make_unique<testsupport::VirtualTimer>(time));
  library.AddPort(1);
  oComm.InitObject(pollTimer);
  Timer1.SetInterval(300);
  view.SetText("Slaveaddr", "1");
  view.TakeSetCount();
  if (oComm.OpenComm(1, rate, 0, 0) != serial::cComm::kOpened) {
    state.SkipWithError("open failed");
    return;
  }

  const std::size_t reads = window::ReadAll::Buttons().size();
  const codec::Framing framing{.baud = rate};
  const double wireMs = static_cast<double>(codec::LineTimeUs(8, framing) + codec::LineTimeUs(7, framing)) / 1000.0;
  const double designedLow = static_cast<double>(reads) * (wireMs + 50 + 300 + 0);
  const double designedHigh = static_cast<double>(reads) * (wireMs + 99 + 300 + 49);
  const double designedMean = static_cast<double>(reads) * (wireMs + 74.5 + 300 + 24.5);
  double sum = 0;
  double low = std::numeric_limits<double>::max();
  double high = 0;
  std::int64_t runs = 0;
  std::uint64_t phase = 0;
  for (auto _ : state) {
    // A new phase against the 50 ms polls for every run.
    time.AdvanceBy(2500 + phase);
    phase = (phase + 7) % 50;
    module.ClearSent();
    const std::uint64_t startMs = time.Now();
    readAll.Start();
    const bool ended = time.RunUntil([&] { return !readAll.Running(); }, 60000);
    const auto runMs = static_cast<double>(time.Now() - startMs);
    const std::size_t filled = view.TakeSetCount();
    if (!ended || module.Sent().size() != reads || filled < reads || view.noAnswers != 0 ||
        dialogs.shown != 0) {
      std::fprintf(stderr, "ended %d sent %zu of %zu filled %zu no answers %d boxes %d\n", ended,
                   module.Sent().size(), reads, filled, view.noAnswers, dialogs.shown);
      state.SkipWithError("the run did not read every field");
      gOutside = true;
      return;
    }
    sum += runMs;
    low = std::min(low, runMs);
    high = std::max(high, runMs);
    ++runs;
    library.ClearCalls();
  }
  const double mean = sum / static_cast<double>(runs);
  state.counters["reads"] = static_cast<double>(reads);
  state.counters["run_virtual_ms_mean"] = mean;
  state.counters["run_virtual_ms_min"] = low;
  state.counters["run_virtual_ms_max"] = high;
  state.counters["per_read_ms_mean"] = mean / static_cast<double>(reads);
  state.counters["designed_ms_low"] = designedLow;
  state.counters["designed_ms_high"] = designedHigh;
  state.counters["ratio_to_designed_mean"] = mean / designedMean;
  if (low < designedLow || high > designedHigh) gOutside = true;
}
BENCHMARK(BM_ReadAll)->Arg(9600)->Arg(1200)->Arg(115200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gOutside) {
    std::fprintf(stderr, "a read all fell outside its designed time\n");
    return 1;
  }
  return 0;
}
