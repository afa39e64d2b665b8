// One tick of cComm's receive poll, with 1024 bytes waiting, with none, and every other tick a
// whole frame (so that every quiet tick looks for the frame boundary that ends a burst): the
// time per tick, and the heap allocations per tick, counted by the benchmarks' allocation counter. The
// program fails (exit status 1) when any measured tick allocated, so that the short run under
// CTest guards the rule that a poll allocates nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/Seams.h"
#include "serial/SerialLibrary.h"
#include "serial/cComm.h"
#include "support/HandDriven.h"

#include "AllocationCounter.h"

namespace {

// Worst figure of any run, and whether anything was measured at all.
double gWorstAllocationsPerTick = 0;
std::uint64_t gTicksMeasured = 0;

// The smallest library a poll can run on: every read finds `waiting` bytes.
class WaitingBytesLibrary : public testsupport::QuietSerialLibrary {
 public:
  explicit WaitingBytesLibrary(int waiting) : waiting_(waiting) {}
  int sio_read(int, std::uint8_t* buffer, int length) override {
    const int count = waiting_ < length ? waiting_ : length;
    std::memset(buffer, 0x5A, static_cast<std::size_t>(count));
    return count;
  }

 private:
  int waiting_;
};

// Every other read finds one whole reply frame, the others nothing.
class FrameEveryOtherReadLibrary : public testsupport::QuietSerialLibrary {
 public:
  int sio_read(int, std::uint8_t* buffer, int length) override {
    static constexpr std::uint8_t kFrame[] = {0x01, 0x03, 0x02, 0x00, 0xFD, 0x79, 0xC5};
    if ((reads_++ % 2) != 0 || length < static_cast<int>(sizeof kFrame)) return 0;
    std::memcpy(buffer, kFrame, sizeof kFrame);
    return static_cast<int>(sizeof kFrame);
  }

 private:
  std::uint64_t reads_ = 0;
};

template <class Library>
void PollTickOn(benchmark::State& state, Library& library) {
  testsupport::HandTimer timer;
  testsupport::HandClock clock;
  serial::cComm comm(library, clock);
  comm.InitObject(timer);
  if (comm.OpenComm(1, 9600, 0, 0) != serial::cComm::kOpened) {
    state.SkipWithError("open failed");
    return;
  }
  // The window and the detector both listen while a detection runs.
  int onComm = 0;
  auto windowSub = comm.OnComm.Subscribe([&onComm] { ++onComm; });
  auto detectorSub = comm.OnComm.Subscribe([&onComm] { ++onComm; });

  std::uint64_t allocations = 0;
  benchsupport::StartCountingAllocations();
  for (auto _ : state) {
    clock.Step(50);
    timer.Fire();
    if (comm.DataLen() == serial::cComm::kRxBufferSize) {
      // Emptying the buffer is the reader's work, not the poll's: neither timed nor counted.
      allocations += benchsupport::StopCountingAllocations();
      state.PauseTiming();
      benchmark::DoNotOptimize(comm.GetData());
      state.ResumeTiming();
      benchsupport::StartCountingAllocations();
    }
  }
  allocations += benchsupport::StopCountingAllocations();

  const auto iterations = static_cast<double>(state.iterations());
  const double perTick = iterations > 0 ? static_cast<double>(allocations) / iterations : 0;
  state.counters["allocs_per_tick"] = perTick;
  if (perTick > gWorstAllocationsPerTick) gWorstAllocationsPerTick = perTick;
  gTicksMeasured += state.iterations();
  benchmark::DoNotOptimize(onComm);
}

void PollTick(benchmark::State& state, int waiting) {
  WaitingBytesLibrary library(waiting);
  PollTickOn(state, library);
}

void BM_PollTick1024BytesWaiting(benchmark::State& state) { PollTick(state, 1024); }
void BM_PollTickNothingWaiting(benchmark::State& state) { PollTick(state, 0); }
void BM_PollTickFrameEveryOtherTick(benchmark::State& state) {
  FrameEveryOtherReadLibrary library;
  PollTickOn(state, library);
}

BENCHMARK(BM_PollTick1024BytesWaiting);
BENCHMARK(BM_PollTickNothingWaiting);
BENCHMARK(BM_PollTickFrameEveryOtherTick);

}  // namespace

int main(int argc, char** argv) {
  // The count must see an allocation, or a 0 below would prove nothing.
  if (!benchsupport::AllocationCountingWorks()) {
    std::fprintf(stderr, "allocation counting does not work\n");
    return 1;
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  if (gTicksMeasured == 0) {
    std::fprintf(stderr, "no poll tick was measured\n");
    return 1;
  }
  if (gWorstAllocationsPerTick > 0) {
    std::fprintf(stderr, "a poll tick allocated: %.3f allocations per tick\n",
                 gWorstAllocationsPerTick);
    return 1;
  }
  return 0;
}
