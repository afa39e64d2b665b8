// tw17ctl read all against the simulated module on the simulated line at 9600 8N1, in virtual
// time: 21 requests of 8 bytes and 21 replies of 7 bytes, 10 bits a byte, are 328.1 ms of line
// time. The counters are virtual milliseconds for the whole command (port open to the last
// value printed) and their ratio to that line time, for a module that answers at once and for
// one that waits 4 ms (3.5 characters at 9600 baud, as tw17-sim on a pty and a standard RTU
// slave do) before each answer. The window needs about 21 x 475 ms for the same reads.
//
// The program exits with status 1 when the module that answers at once takes more than 1.3
// times the line time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FakeEnvironment.h"
#include "cli/Commands.h"
#include "codec/LineTiming.h"
#include "sim/Tw17Model.h"
#include "support/SimModulePeer.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"

namespace {

// 21 reads of one register: request and reply, at 9600 8N1.
const double kLineMs =
    21.0 * static_cast<double>(codec::LineTimeUs(8 + 7, codec::Framing{9600})) / 1000.0;
bool gTooSlow = false;

double ReadAllVirtualMs(std::uint32_t replyDelayMs) {
  testsupport::VirtualTime time;
  testsupport::SimSerialLibrary library(time);
  library.AddPort(1);
  sim::Tw17Model model(sim::ModuleConfig{}, time.Ticks());
  testsupport::SimModulePeer peer(time, library, 1, model);
  peer.SetReplyDelayMs(replyDelayMs);
  clitest::FakeEnvironment env(time, library);
  const std::vector<std::string> args{"read", "all"};
  const auto start = time.Now();
  if (cli::Run(args, env) != 0) std::fprintf(stderr, "read all failed: %s\n", env.err.str().c_str());
  return static_cast<double>(time.Now() - start);
}

void BM_ReadAllVirtualTime(benchmark::State& state) {
  const auto delay = static_cast<std::uint32_t>(state.range(0));
  double ms = 0;
  for (auto _ : state) ms = ReadAllVirtualMs(delay);
  state.counters["virtual_ms"] = ms;
  state.counters["line_ms"] = kLineMs;
  state.counters["ratio_to_line"] = ms / kLineMs;
  if (delay == 0 && ms > 1.3 * kLineMs) gTooSlow = true;
}
BENCHMARK(BM_ReadAllVirtualTime)->Arg(0)->Arg(4)->ArgName("reply_delay_ms")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gTooSlow) {
    std::fprintf(stderr, "read all took more than 1.3 times the line time\n");
    return 1;
  }
  return 0;
}
