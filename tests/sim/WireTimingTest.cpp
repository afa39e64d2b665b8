// The wire's timing in virtual nanoseconds: character times, the tool's bytes as they arrive,
// and the module's frames going out byte by byte.
#include "sim/WireTiming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sim::Nanos;
using sim::OutboundWire;
using sim::Output;
using sim::Parity;
using sim::StopBits;

TEST(InboundWire, PiecesFollowEachOtherAtTheLineRateAndKnowTheSilenceBefore) {
  constexpr Nanos C = 1000;
  sim::InboundWire wire;
  const auto first = wire.Arrive(5000, 8, C);
  EXPECT_EQ(first.start, 5000);
  EXPECT_FALSE(first.silenceBefore);
  EXPECT_EQ(first.ArrivalOf(0), 6000);  // the first byte's stop bit ends one character later
  EXPECT_EQ(first.ArrivalOf(7), 13000);
  // Read while the first is still on the wire: it follows without a gap.
  const auto second = wire.Arrive(7000, 2, C);
  EXPECT_EQ(second.start, 13000);
  EXPECT_EQ(second.silenceBefore, 0);
  // Read later: the silence since the last byte ended.
  const auto third = wire.Arrive(20000, 1, C);
  EXPECT_EQ(third.start, 20000);
  EXPECT_EQ(third.silenceBefore, 20000 - 15000);
}

// Records what the wire does and when.
class RecordingSink final : public OutboundWire::Sink {
 public:
  Nanos now = 0;
  std::vector<std::string> events;
  bool refuseBegin = false;
  int failWriteAfter = -1;  // writes allowed before one fails (once); -1: never

  bool Begin(const Output& output) override {
    events.push_back(std::to_string(now) + " begin " + Name(output));
    return !refuseBegin;
  }
  bool Write(const Output& output, std::span<const std::uint8_t> bytes) override {
    if (failWriteAfter == 0) {
      failWriteAfter = -1;
      return false;
    }
    if (failWriteAfter > 0) --failWriteAfter;
    events.push_back(std::to_string(now) + " write " + Name(output) + " " +
                     std::to_string(bytes.size()));
    return true;
  }
  void End(const Output& output) override {
    events.push_back(std::to_string(now) + " end " + Name(output));
  }
  static std::string Name(const Output& output) { return std::string(1, char(output.frame[0])); }
};

// A frame of n bytes named by its first byte, at 9600 8N1 (1,041,666 ns a character).
Output FrameOf(char name, std::size_t n) {
  Output output;
  output.frame.assign(n, static_cast<std::uint8_t>(name));
  output.line = {9600, Parity::None, StopBits::One};
  return output;
}
constexpr Nanos C = 1'041'666;

struct OutboundWireTest : ::testing::Test {
  void PumpAt(Nanos t) {
    sink.now = t;
    wire.Pump(t, sink);
  }
  OutboundWire wire;
  RecordingSink sink;
};

TEST_F(OutboundWireTest, AFrameGoesOutOneCharacterAByteFromItsEarliestStart) {
  wire.Queue(FrameOf('A', 7), 100);
  EXPECT_EQ(wire.NextDue(), 100 + C);
  PumpAt(100 + C - 1);
  EXPECT_TRUE(sink.events.empty());
  PumpAt(100 + C);
  PumpAt(100 + 3 * C + C / 2);  // two more are due, not the fourth
  EXPECT_EQ(wire.NextDue(), 100 + 4 * C);
  PumpAt(100 + 7 * C);
  EXPECT_TRUE(wire.Idle());
  EXPECT_EQ(sink.events, (std::vector<std::string>{
                             std::to_string(100 + C) + " begin A",
                             std::to_string(100 + C) + " write A 1",
                             std::to_string(100 + 3 * C + C / 2) + " write A 2",
                             std::to_string(100 + 7 * C) + " write A 4",
                             std::to_string(100 + 7 * C) + " end A",
                         }));
}

TEST_F(OutboundWireTest, FramesWaitForTheWireAndGoInTheOrderOfTheirEarliestStart) {
  wire.Queue(FrameOf('B', 2), 10 * C);
  wire.Queue(FrameOf('A', 3), 0);  // earlier: goes first
  wire.Queue(FrameOf('C', 1), 1);  // its start falls while A is on the wire: after A, before B
  PumpAt(100 * C);  // late: everything due at once, still in order and whole
  EXPECT_EQ(sink.events, (std::vector<std::string>{
                             std::to_string(100 * C) + " begin A",
                             std::to_string(100 * C) + " write A 3",
                             std::to_string(100 * C) + " end A",
                             std::to_string(100 * C) + " begin C",
                             std::to_string(100 * C) + " write C 1",
                             std::to_string(100 * C) + " end C",
                             std::to_string(100 * C) + " begin B",
                             std::to_string(100 * C) + " write B 2",
                             std::to_string(100 * C) + " end B",
                         }));
}

TEST_F(OutboundWireTest, AFrameUnderWayIsNotOvertakenAndTheNextStartsWhenItEnds) {
  wire.Queue(FrameOf('A', 4), 0);
  PumpAt(C);  // A is under way
  wire.Queue(FrameOf('B', 1), 0);
  EXPECT_EQ(wire.NextDue(), 2 * C);  // A's second byte
  PumpAt(4 * C);
  EXPECT_EQ(wire.NextDue(), 5 * C);  // B begins as A's last byte ends
  PumpAt(5 * C);
  EXPECT_EQ(sink.events.back(), std::to_string(5 * C) + " end B");
  EXPECT_EQ(sink.events[2], std::to_string(4 * C) + " write A 3");
}

TEST_F(OutboundWireTest, ARefusedFrameTakesNoTimeAndAFailedWriteFreesTheWire) {
  sink.refuseBegin = true;
  wire.Queue(FrameOf('A', 5), 0);
  wire.Queue(FrameOf('B', 1), 0);
  PumpAt(C);
  EXPECT_TRUE(wire.Idle());  // both refused at their first byte, at once
  EXPECT_EQ(sink.events.size(), 2U);

  sink.refuseBegin = false;
  sink.events.clear();
  sink.failWriteAfter = 1;
  wire.Queue(FrameOf('C', 4), 10 * C);
  wire.Queue(FrameOf('D', 1), 10 * C);
  PumpAt(11 * C);  // C's first byte
  EXPECT_EQ(wire.NextDue(), 12 * C);
  // Its second fails: the wire was C's only for the byte that went, so D, which could begin
  // when that byte ended, is due at once.
  PumpAt(12 * C);
  EXPECT_TRUE(wire.Idle());
  EXPECT_EQ(sink.events, (std::vector<std::string>{
                             std::to_string(11 * C) + " begin C",
                             std::to_string(11 * C) + " write C 1",
                             std::to_string(12 * C) + " begin D",
                             std::to_string(12 * C) + " write D 1",
                             std::to_string(12 * C) + " end D",
                         }));
}

}  // namespace
