// One tick of cComm's receive poll, with 1024 bytes waiting and with none: the time per tick,
// and the heap allocations per tick, counted here by replacing the global operator new. The
// program fails (exit status 1) when any measured tick allocated, so that the short run under
// CTest guards the rule that a poll allocates nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Seams.h"
#include "serial/SerialLibrary.h"
#include "serial/cComm.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<std::uint64_t> gAllocations{0};

// Worst figure of any run, and whether anything was measured at all.
double gWorstAllocationsPerTick = 0;
std::uint64_t gTicksMeasured = 0;

void* Allocate(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
  }
  if (size == 0) size = 1;
  return std::malloc(size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  if (gCounting.load(std::memory_order_relaxed)) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
  }
  const auto align = static_cast<std::size_t>(alignment);
  const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
  return std::aligned_alloc(align, rounded);
}

// The smallest library a poll can run on: every read finds `waiting` bytes.
class WaitingBytesLibrary : public serial::SerialLibrary {
 public:
  explicit WaitingBytesLibrary(int waiting) : waiting_(waiting) {}
  int sio_open(int) override { return 0; }
  int sio_close(int) override { return 0; }
  int sio_ioctl(int, int, int) override { return 0; }
  int sio_flowctrl(int, int) override { return 0; }
  int sio_DTR(int, int) override { return 0; }
  int sio_RTS(int, int) override { return 0; }
  int sio_getbaud(int) override { return 9600; }
  int sio_GetWriteTimeouts(int, std::uint32_t& timeoutMs) override {
    timeoutMs = 100;
    return 0;
  }
  int sio_SetWriteTimeouts(int, std::uint32_t) override { return 0; }
  int sio_read(int, std::uint8_t* buffer, int length) override {
    const int count = waiting_ < length ? waiting_ : length;
    std::memset(buffer, 0x5A, static_cast<std::size_t>(count));
    return count;
  }
  int sio_write(int, const std::uint8_t*, int count) override { return count; }

 private:
  int waiting_;
};

// A lent timer ticked by hand, and a clock that moves 50 ms per tick as the real poll does.
class HandTimer : public platform::Timer {
 public:
  int Interval() const override { return interval_; }
  void SetInterval(int ms) override { interval_ = ms; }
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  void Fire() { Tick.Raise(); }

 private:
  int interval_ = 0;
  bool enabled_ = false;
};

class StepClock : public platform::TickClock {
 public:
  std::uint32_t Ticks() const override { return ticks_; }
  void Step(std::uint32_t ms) { ticks_ += ms; }

 private:
  std::uint32_t ticks_ = 0;
};

void PollTick(benchmark::State& state, int waiting) {
  WaitingBytesLibrary library(waiting);
  HandTimer timer;
  StepClock clock;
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

  gAllocations = 0;
  gCounting = true;
  for (auto _ : state) {
    clock.Step(50);
    timer.Fire();
    if (comm.DataLen() == serial::cComm::kRxBufferSize) {
      // Emptying the buffer is the reader's work, not the poll's: neither timed nor counted.
      gCounting = false;
      state.PauseTiming();
      benchmark::DoNotOptimize(comm.GetData());
      state.ResumeTiming();
      gCounting = true;
    }
  }
  gCounting = false;

  const auto iterations = static_cast<double>(state.iterations());
  const double perTick = iterations > 0 ? static_cast<double>(gAllocations.load()) / iterations : 0;
  state.counters["allocs_per_tick"] = perTick;
  if (perTick > gWorstAllocationsPerTick) gWorstAllocationsPerTick = perTick;
  gTicksMeasured += state.iterations();
  benchmark::DoNotOptimize(onComm);
}

void BM_PollTick1024BytesWaiting(benchmark::State& state) { PollTick(state, 1024); }
void BM_PollTickNothingWaiting(benchmark::State& state) { PollTick(state, 0); }

BENCHMARK(BM_PollTick1024BytesWaiting);
BENCHMARK(BM_PollTickNothingWaiting);

}  // namespace

// The replacements pair malloc with free; GCC cannot see that through the inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  if (void* p = AllocateAligned(size, alignment)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  if (void* p = AllocateAligned(size, alignment)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  // The count must see an allocation, or a 0 below would prove nothing.
  gCounting = true;
  void* probe = ::operator new(16);
  gCounting = false;
  ::operator delete(probe);
  if (gAllocations.load() != 1) {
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
