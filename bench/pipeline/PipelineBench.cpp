// Figures of the request pipeline (pipeline::Protocol on the real cComm).
//
// BM_ReplyLatency: a read against the simulated module on the simulated line at 9600 baud, in
// virtual time. The counters are virtual milliseconds from the reply's last byte being readable
// on the port to its value being set in the field. The poll that reads the last byte comes 0 to
// 49 ms after it; the next poll adds nothing while the bytes are a whole frame, and ends the
// burst there (silence_ms: last byte to OnComm, 50 to 99 ms); then the 300 ms reply delay. So
// 350 to 399 ms in all, below the 450 to 499 ms that waiting for more than 100 ms of silence
// gave (the third poll). Each press falls at a different phase of the poll, so
// min and max span the poll's granularity. The wall time is that of simulating one whole read
// (about 0.6 s of virtual time).
//
// BM_PressRead, BM_ParseReply: CPU time and heap allocations of one read press (request text,
// frame, CRC, write, log line) and of one reply taken, checked, decoded and logged.
// BM_CrcOf: CRC-16/MODBUS over a request and over a full receive buffer.
//
// The program exits with status 1 when a latency falls outside 350..399 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "codec/FrameCodec.h"
#include "pipeline/Protocol.h"
#include "pipeline/View.h"
#include "serial/cComm.h"
#include "sim/Tw17Model.h"
#include "support/SimModulePeer.h"
#include "support/SimSerial.h"
#include "support/HandDriven.h"
#include "support/VirtualTime.h"

#include "AllocationCounter.h"

namespace {

double gLatencyMin = std::numeric_limits<double>::max();
double gLatencyMax = 0;

// Text boxes by name, lists that take any index; records when "TC" was last set.
class BenchView final : public pipeline::View {
 public:
  explicit BenchView(const testsupport::VirtualTime* time = nullptr) : time_(time) {}
  std::string Text(std::string_view control) const override {
    const auto it = texts_.find(control);
    return it == texts_.end() ? std::string{} : it->second;
  }
  void SetText(std::string_view control, const std::string& text) override {
    texts_[std::string(control)] = text;
    if (control == "TC" && !text.empty() && time_ != nullptr) valueSetAtMs = time_->Now();
  }
  int ListIndex(std::string_view) const override { return -1; }
  bool SetListIndex(std::string_view, int) override { return true; }
  int ListCount(std::string_view) const override { return 0; }
  std::string ListItem(std::string_view, int) const override { return {}; }
  void SetFillColor(std::string_view, std::uint32_t) override {}
  bool IsEnabled(std::string_view) const override { return true; }
  void SetEnabled(std::string_view, bool) override {}
  void AppendMonitor(const std::string& text) override {
    ++lines;
    lastLine = text;
  }
  std::string DecimalSeparator() const override { return "."; }

  std::uint64_t valueSetAtMs = 0;
  std::uint64_t lines = 0;
  std::string lastLine;

 private:
  const testsupport::VirtualTime* time_;
  std::map<std::string, std::string, std::less<>> texts_;
};

class NoDialogs final : public platform::Dialogs {
 public:
  void MsgBox(const std::string&, const std::string&, platform::MsgIcon,
              platform::MsgButtons) override {
    ++shown;
  }
  int shown = 0;
};

// A library whose reads hand out one scripted reply per read, and whose writes go nowhere.
class ReplyLibrary final : public testsupport::QuietSerialLibrary {
 public:
  int sio_read(int, std::uint8_t* buffer, int length) override {
    if (!armed) return 0;
    armed = false;
    const int count = std::min(length, static_cast<int>(reply.size()));
    std::copy_n(reply.begin(), count, buffer);
    return count;
  }

  codec::Bytes reply;
  bool armed = false;
};

void BM_ReplyLatency(benchmark::State& state) {
  testsupport::VirtualTime time(0xFFFF0000u);
  testsupport::SimSerialLibrary library(time);
  testsupport::VirtualTimer pollTimer(time);
  testsupport::VirtualTimer Timer1(time);
  serial::cComm oComm(library, time);
  BenchView view(&time);
  NoDialogs dialogs;
  sim::Tw17Model model(sim::ModuleConfig{}, time.Ticks());
  testsupport::SimModulePeer module(time, library, 1, model);
  pipeline::Protocol protocol(view, dialogs, oComm, Timer1);
  library.AddPort(1);
  oComm.InitObject(pollTimer);
  Timer1.SetInterval(300);
  view.SetText("Slaveaddr", "1");
  if (oComm.OpenComm(1, 9600, 0, 0) != serial::cComm::kOpened) {
    state.SkipWithError("open failed");
    return;
  }

  std::uint64_t onCommAtMs = 0;
  auto onCommWatch = oComm.OnComm.Subscribe([&] { onCommAtMs = time.Now(); });
  double sum = 0;
  double silenceSum = 0;
  double delaySum = 0;
  double low = std::numeric_limits<double>::max();
  double high = 0;
  std::int64_t reads = 0;
  std::uint64_t phase = 0;
  for (auto _ : state) {
    // A new phase against the 50 ms poll for every read: 0, 7, 14, ... 49 ms.
    time.AdvanceBy(1000 + phase);
    phase = (phase + 7) % 50;
    view.SetText("TC", "");
    view.valueSetAtMs = 0;
    module.ClearSent();
    protocol.Press("Command8");
    const bool shown = time.RunUntil([&view] { return view.valueSetAtMs != 0; }, 2000);
    if (!shown || module.Sent().size() != 1 || dialogs.shown != 0) {
      state.SkipWithError("the reply was not shown");
      return;
    }
    const auto arrived = static_cast<double>(module.Sent()[0].arrivedMs);
    const double latency = static_cast<double>(view.valueSetAtMs) - arrived;
    sum += latency;
    silenceSum += static_cast<double>(onCommAtMs) - arrived;
    delaySum += static_cast<double>(view.valueSetAtMs - onCommAtMs);
    low = std::min(low, latency);
    high = std::max(high, latency);
    ++reads;
    library.ClearCalls();
  }
  state.counters["latency_virtual_ms_mean"] = sum / static_cast<double>(reads);
  state.counters["latency_virtual_ms_min"] = low;
  state.counters["latency_virtual_ms_max"] = high;
  state.counters["silence_ms_mean"] = silenceSum / static_cast<double>(reads);
  state.counters["delay_ms_mean"] = delaySum / static_cast<double>(reads);
  gLatencyMin = std::min(gLatencyMin, low);
  gLatencyMax = std::max(gLatencyMax, high);
}
BENCHMARK(BM_ReplyLatency)->Unit(benchmark::kMicrosecond);

struct PipelineRig {
  PipelineRig() : oComm(library, clock), protocol(view, dialogs, oComm, Timer1) {
    oComm.InitObject(pollTimer);
    Timer1.SetInterval(300);
    view.SetText("Slaveaddr", "1");
    oComm.OpenComm(1, 9600, 0, 0);
  }
  ReplyLibrary library;
  testsupport::HandClock clock;
  testsupport::HandTimer pollTimer;
  testsupport::HandTimer Timer1;
  serial::cComm oComm;
  BenchView view;
  NoDialogs dialogs;
  pipeline::Protocol protocol;
};

void BM_PressRead(benchmark::State& state) {
  PipelineRig rig;
  benchsupport::StartCountingAllocations();
  for (auto _ : state) rig.protocol.Press("Command8");
  const std::uint64_t allocations = benchsupport::StopCountingAllocations();
  state.counters["allocs_per_press"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PressRead);

void BM_ParseReply(benchmark::State& state) {
  PipelineRig rig;
  rig.library.reply = codec::Bytes{0x01, 0x03, 0x02, 0x00, 0xFD, 0x79, 0xC5};
  rig.protocol.SetReplyKind(2);
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    // Getting the bytes into cComm's buffer is the poll's work: neither timed nor counted.
    state.PauseTiming();
    rig.library.armed = true;
    rig.clock.Step(50);
    rig.pollTimer.Fire();
    benchsupport::StartCountingAllocations();
    state.ResumeTiming();
    rig.protocol.ParseReply();
    state.PauseTiming();
    allocations += benchsupport::StopCountingAllocations();
    state.ResumeTiming();
  }
  if (rig.view.lastLine != "接收: \r\n01 03 02 00 FD 79 C5" || rig.view.Text("TC") != "25.3") {
    state.SkipWithError("the reply was not decoded");
  }
  state.counters["allocs_per_reply"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ParseReply);

void BM_CrcOf(benchmark::State& state) {
  const codec::Bytes data(static_cast<std::size_t>(state.range(0)), 0xA5);
  std::uint8_t crcL = 0;
  std::uint8_t crcH = 0;
  for (auto _ : state) {
    codec::GetCRC(data, static_cast<std::int16_t>(data.size()), crcL, crcH);
    benchmark::DoNotOptimize(crcL);
    benchmark::DoNotOptimize(crcH);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CrcOf)->Arg(6)->Arg(20480);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gLatencyMax > 0 && (gLatencyMin < 350 || gLatencyMax > 399)) {
    std::fprintf(stderr, "reply latency %.0f..%.0f ms, outside the designed 350..399 ms\n",
                 gLatencyMin, gLatencyMax);
    return 1;
  }
  return 0;
}
