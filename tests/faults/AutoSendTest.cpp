// The module's automatic sending for ten simulated minutes, the monitor box growing. What
// "nothing lost" means here: every byte the module sent reaches a take in order (up to the
// receive buffer's 20480 bytes, beyond which a burst's excess is dropped); every take that is
// exactly one frame of the module (a frame that arrived alone) is logged, and nothing else is;
// nothing is sent that the user did not press; memory grows only with the box's text.
//
// Frames are delimited by more than 100 ms of silence and then wait 300 ms, restarted by every
// further OnComm. So at the fastest interval, 1 (100 ms), the frames never leave 100 ms of
// silence and form one endless burst; at 2 (200 ms) every OnComm restarts the 300 ms wait before
// it ends. At those intervals no frame arrives alone and the box does not grow. From 4 (400 ms)
// on every frame arrives alone and is logged: at 4 each frame is taken by the 300 ms wait that
// the previous frame's OnComm started, 50 ms after it came; from 5 on by its own.
#include <gtest/gtest.h>

#include <ostream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdint>
#include <string>
#include <vector>

#include "FaultRig.h"

namespace faults {
namespace {

constexpr std::uint64_t kWarmUpMs = 60'000;
constexpr std::uint64_t kRunMs = 600'000;  // ten minutes

// Follows the module's frames into the takes without storing more than the receive buffer.
class AutoSendLedger {
 public:
  explicit AutoSendLedger(FaultRig& rig) : rig_(rig) {
    pending_.reserve(serial::cComm::kRxBufferSize + 4096);
    lengths_.reserve(16384);
    rig.modulePeer.onSent = [this](const testsupport::SimModulePeer::SentFrame& sent) {
      ++framesSent;
      if (sent.kind == sim::Output::Kind::AutoSend) ++autoFramesSent;
      lengths_.push_back(sent.onLine.size());
      for (std::uint8_t b : sent.onLine) {
        if (pending_.size() < pending_.capacity()) {
          pending_.push_back(b);
        } else {
          ++beyondStored_;
        }
      }
    };
    rig.onTake = [this](const codec::Bytes& take) { OnTake(take); };
    monitorSeen_ = rig.view.monitor.size();
  }

  // A press logs its "发送" line; only takes are followed here.
  void AfterPress() { monitorSeen_ = rig_.view.monitor.size(); }

  std::uint64_t framesSent = 0;
  std::uint64_t autoFramesSent = 0;
  std::uint64_t framesAlone = 0;
  std::uint64_t takes = 0;
  std::uint64_t overflowTakes = 0;
  std::uint64_t droppedBytes = 0;
  std::uint64_t takesNotInOrder = 0;   // a take that is not the next bytes the module sent
  std::uint64_t takesSplittingAFrame = 0;
  std::uint64_t wrongLogs = 0;         // an alone frame not logged, or anything else logged

 private:
  void OnTake(const codec::Bytes& take) {
    ++takes;
    const std::size_t newLines = rig_.view.monitor.size() - monitorSeen_;
    monitorSeen_ = rig_.view.monitor.size();
    const bool inOrder = take.size() <= pending_.size() &&
                         std::equal(take.begin(), take.end(), pending_.begin());
    if (!inOrder) ++takesNotInOrder;

    const bool alone = inOrder && !lengths_.empty() && take.size() == lengths_[head_];
    if (alone) {
      ++framesAlone;
      if (newLines != 1 || rig_.view.monitor.back() != ReceivedLine(take)) ++wrongLogs;
    } else if (newLines != 0) {
      ++wrongLogs;
    }

    if (take.size() == serial::cComm::kRxBufferSize) {
      // A full buffer: whatever came on top of it in the same burst was dropped.
      ++overflowTakes;
      droppedBytes += pending_.size() + beyondStored_ - take.size();
      pending_.clear();
      beyondStored_ = 0;
      lengths_.clear();
      head_ = 0;
      return;
    }
    std::size_t consumed = 0;
    while (head_ < lengths_.size() && consumed + lengths_[head_] <= take.size()) {
      consumed += lengths_[head_++];
    }
    if (consumed != take.size()) ++takesSplittingAFrame;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(
                                                          std::min(take.size(), pending_.size())));
    if (head_ == lengths_.size()) {
      lengths_.clear();
      head_ = 0;
    }
  }

  FaultRig& rig_;
  std::vector<std::uint8_t> pending_;
  std::uint64_t beyondStored_ = 0;
  std::vector<std::size_t> lengths_;
  std::size_t head_ = 0;
  std::size_t monitorSeen_ = 0;
};

std::size_t BoxBytes(const FakeView& view) {
  std::size_t bytes = view.monitor.capacity() * sizeof(std::string);
  for (const auto& line : view.monitor) bytes += line.capacity() + 1;
  return bytes;
}

// Bytes of the heap in use; 0 where the C library cannot tell (the memory check is skipped).
std::size_t HeapInUse() {
#if defined(__GLIBC__)
  return mallinfo2().uordblks;
#else
  return 0;
#endif
}

struct AutoSendCase {
  int interval;          // tenths of a second
  bool everyFrameAlone;  // else: no frame arrives alone
};
void PrintTo(const AutoSendCase& c, std::ostream* os) { *os << "interval " << c.interval; }

class AutoSend : public testing::TestWithParam<AutoSendCase> {};

TEST_P(AutoSend, TenMinutesLoseNothingAndMemoryFollowsTheBox) {
  const AutoSendCase c = GetParam();
  SCOPED_TRACE(testing::Message() << "interval " << c.interval);
  FaultRig rig({.rate = 9600, .startTick = 0xFFF00000u});
  AutoSendLedger ledger(rig);

  rig.view.Type("SNEDTIME", std::to_string(c.interval));
  ASSERT_TRUE(rig.protocol.Press("Command27"));
  ledger.AfterPress();
  rig.time.AdvanceBy(1000);
  ASSERT_TRUE(rig.protocol.Press("Command19"));
  ledger.AfterPress();

  rig.time.AdvanceBy(kWarmUpMs);
  rig.library.ClearCalls();
  rig.modulePeer.ClearSent();
  const std::size_t heapBefore = HeapInUse();
  const std::size_t boxBefore = BoxBytes(rig.view);
  const std::uint64_t framesBefore = ledger.autoFramesSent;
  const std::uint64_t aloneBefore = ledger.framesAlone;
  // The simulated library and module record every call and frame; keep those records (test
  // support, not the tool) from growing with the run.
  for (std::uint64_t t = 0; t < kRunMs; t += 1000) {
    rig.time.AdvanceBy(1000);
    rig.library.ClearCalls();
    rig.modulePeer.ClearSent();
  }
  const std::size_t heapAfter = HeapInUse();
  const std::size_t boxAfter = BoxBytes(rig.view);
  const std::uint64_t framesInRun = ledger.autoFramesSent - framesBefore;
  const std::uint64_t aloneInRun = ledger.framesAlone - aloneBefore;

  EXPECT_EQ(framesInRun, kRunMs / (c.interval * 100u));
  if (c.everyFrameAlone) {
    EXPECT_EQ(aloneInRun, framesInRun);
  } else {
    EXPECT_EQ(aloneInRun, 0u);
    EXPECT_EQ(boxAfter, boxBefore);
  }
  EXPECT_EQ(rig.pollsOverBuffer, 0u);
  EXPECT_LE(rig.maxDataLen, serial::cComm::kRxBufferSize);

#if defined(__GLIBC__)
  // What the tool holds beyond the box's text stays flat; allocator overhead per line aside.
  const double growth = static_cast<double>(heapAfter) - static_cast<double>(heapBefore);
  const double box = static_cast<double>(boxAfter - boxBefore);
  const double lines = static_cast<double>(aloneInRun);
  EXPECT_LE(growth, box + 16.0 * lines + 64.0 * 1024)
      << "heap grew by " << growth << " bytes, the box by " << box;
  if (c.everyFrameAlone) {
    EXPECT_GE(growth, box * 0.5) << "the measurement sees nothing";
  }
  RecordProperty("heap_growth_bytes", std::to_string(static_cast<long long>(growth)));
  RecordProperty("box_growth_bytes", std::to_string(static_cast<long long>(box)));
#endif

  // Switching it off: the rest of the burst completes; then a read is decoded again.
  ASSERT_TRUE(rig.protocol.Press("Command22"));
  ledger.AfterPress();
  rig.time.AdvanceBy(2000);
  ASSERT_TRUE(rig.protocol.Press("Command8"));
  ledger.AfterPress();
  rig.time.AdvanceBy(1000);
  const codec::Bytes reply = rig.modulePeer.Sent().back().frame;
  EXPECT_EQ(rig.view.monitor.back(), ReceivedLine(reply));
  EXPECT_EQ(rig.view.Text("TC"), ExpectedText(Shown::TenthsWithMarker, reply));

  EXPECT_EQ(ledger.takesNotInOrder, 0u);
  EXPECT_EQ(ledger.takesSplittingAFrame, 0u);
  EXPECT_EQ(ledger.wrongLogs, 0u);
  if (c.everyFrameAlone) {
    EXPECT_EQ(ledger.overflowTakes, 0u);
    EXPECT_EQ(ledger.droppedBytes, 0u);
  }
  // Four presses, four frames on the line, no other.
  EXPECT_EQ(rig.Written(), (std::vector<std::string>{
                               rig.Written().at(0), "01 06 00 0E 00 01 29 C9",
                               "01 06 00 0E 00 00 E8 09", "01 03 00 00 00 01 84 0A"}));
  EXPECT_TRUE(rig.dialogs.Shown().empty());
  std::printf("interval %d: %llu frames in the run, %llu alone; %llu takes, %llu overflowed, "
              "%llu bytes dropped; heap %+lld bytes, box %+lld bytes\n",
              c.interval, static_cast<unsigned long long>(framesInRun),
              static_cast<unsigned long long>(aloneInRun),
              static_cast<unsigned long long>(ledger.takes),
              static_cast<unsigned long long>(ledger.overflowTakes),
              static_cast<unsigned long long>(ledger.droppedBytes),
              static_cast<long long>(heapAfter) - static_cast<long long>(heapBefore),
              static_cast<long long>(boxAfter) - static_cast<long long>(boxBefore));
}

INSTANTIATE_TEST_SUITE_P(Intervals, AutoSend,
                         testing::Values(AutoSendCase{1, false}, AutoSendCase{2, false},
                                         AutoSendCase{4, true}, AutoSendCase{5, true}),
                         [](const auto& info) {
                           return "every" + std::to_string(info.param.interval * 100) + "ms";
                         });

}  // namespace
}  // namespace faults
