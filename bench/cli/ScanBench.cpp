// tw17ctl scan of stations 1 to 247 at 9600 8N1 in virtual time, on a line with three modules
// (stations 3, 120 and 247, answering at once): every station is asked once, and a station that
// does not answer costs its time-out, the frames' line time and 50 ms. The counters are virtual
// milliseconds for the whole command and the line time of 247 requests and replies (8 and 7
// bytes, 10 bits a byte), the least any scan that asks every station once could take.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FakeEnvironment.h"
#include "RegisterBank.h"
#include "cli/Commands.h"
#include "codec/LineTiming.h"
#include "device/Catalogue.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"

namespace {

const double kScanLineMs =
    247.0 * static_cast<double>(codec::LineTimeUs(8 + 7, codec::Framing{9600})) / 1000.0;

void BM_Scan247StationsAt9600(benchmark::State& state) {
  double ms = 0;
  for (auto _ : state) {
    testsupport::VirtualTime time;
    testsupport::SimSerialLibrary library(time);
    clitest::RegisterBank bank(library, 1);
    for (const std::uint8_t station : {3, 120, 247}) {
      bank.Set(station, device::registers::kHardwareId, station);
    }
    clitest::FakeEnvironment env(time, library);
    library.AddPort(1);  // listed
    const std::vector<std::string> args{"scan"};
    const auto start = time.Now();
    if (cli::Run(args, env) != 0) std::fprintf(stderr, "scan failed: %s\n", env.err.str().c_str());
    ms = static_cast<double>(time.Now() - start);
  }
  state.counters["virtual_ms"] = ms;
  state.counters["line_ms"] = kScanLineMs;
  state.counters["ratio_to_line"] = ms / kScanLineMs;
}
BENCHMARK(BM_Scan247StationsAt9600)->Unit(benchmark::kMillisecond);

}  // namespace
