// SendData: the write time-out scaled to the rate during the write, the saved one restored
// after it, the whole array written, and OnSend raised last with the caller's array.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cCommTestRig.h"

namespace {

using ccommtest::Rig;
using testsupport::SioCall;
using testsupport::SioOp;
using ::testing::ElementsAre;

const codec::Bytes kRequest = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};

// The expected time-out is 512 bit times in ms, but at least 512 ms: at 300 baud 1000/300 x 512 =
// 1706.7, so 1707, while at 1200 baud a bit lasts under 1 ms and the floor of 512 applies.
struct TimeoutCase {
  int rate;
  std::uint32_t writeTimeoutMs;
};

class cCommSendTimeoutTest : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(cCommSendTimeoutTest, WriteRunsUnderTheScaledTimeoutWhichIsRestoredAfterwards) {
  const TimeoutCase c = GetParam();
  Rig rig;
  rig.lib.AddPort(1);
  ASSERT_EQ(rig.comm->OpenComm(1, c.rate, 0, 0), 0);
  // Drops the calls made by the open, so that the exact list below holds those of SendData alone.
  rig.lib.ClearCalls();
  rig.comm->SendData(kRequest);

  // The order matters: the old time-out (100) must be read before it is overwritten, the rate must
  // be known before scaling, and the restore must follow the write. The 8 in the Write entry is
  // the frame's length.
  EXPECT_THAT(rig.lib.Calls(),
              ElementsAre(SioCall{SioOp::GetWriteTimeouts, 1, 100}, SioCall{SioOp::GetBaud, 1},
                          SioCall{SioOp::SetWriteTimeouts, 1, c.writeTimeoutMs},
                          SioCall{SioOp::Write, 1, 8}, SioCall{SioOp::SetWriteTimeouts, 1, 100}));
  ASSERT_EQ(rig.lib.Writes(1).size(), 1u);
  EXPECT_EQ(rig.lib.Writes(1)[0].bytes, kRequest);
  EXPECT_EQ(rig.lib.Writes(1)[0].writeTimeoutMs, c.writeTimeoutMs);
  EXPECT_EQ(rig.lib.WriteTimeoutMs(1), 100u);
}

INSTANTIATE_TEST_SUITE_P(
    TableRates, cCommSendTimeoutTest,
    ::testing::Values(TimeoutCase{921600, 512}, TimeoutCase{9600, 512}, TimeoutCase{1200, 512},
                      TimeoutCase{600, 853}, TimeoutCase{300, 1707}, TimeoutCase{150, 3413},
                      TimeoutCase{134, 3821}, TimeoutCase{110, 4655}, TimeoutCase{75, 6827},
                      TimeoutCase{50, 10240}));

// The bit time is kept as a real number until the product is rounded: 7 baud gives
// 142.857 x 512 = 73142.9 -> 73143, where rounding first would give 143 x 512 = 73216.
TEST(cCommSendTest, BitTimeIsRoundedOnlyAfterScaling) {
  Rig rig;
  rig.lib.AddPort(1);
  ASSERT_EQ(rig.comm->OpenComm(1, 9600, 0, 0), 0);
  rig.lib.SetReportedRate(1, 7);  // the port now answers 7 baud
  rig.comm->SendData(kRequest);
  EXPECT_EQ(rig.lib.Writes(1).at(0).writeTimeoutMs, 73143u);
}

TEST(cCommSendTest, PortThatCannotTellItsRateWritesUnderTheShortestTimeout) {
  Rig rig;
  rig.lib.AddPort(1);
  ASSERT_EQ(rig.comm->OpenComm(1, 9600, 0, 0), 0);
  // Without a rate there is no bit time to scale by, so the floor of 512 ms is used and the write
  // still goes out.
  rig.lib.SetFailure(1, SioOp::GetBaud, serial::kSioBadPort);
  rig.comm->SendData(kRequest);
  EXPECT_EQ(rig.lib.Writes(1).at(0).writeTimeoutMs, 512u);
  EXPECT_EQ(rig.lib.WriteTimeoutMs(1), 100u);
}

TEST(cCommSendTest, OnSendComesLastWithTheCallersArray) {
  Rig rig;
  rig.lib.AddPort(2);
  ASSERT_EQ(rig.comm->OpenComm(2, 9600, 0, 0), 0);
  const codec::Bytes* seen = nullptr;
  std::size_t writesAtRaise = 0;
  std::uint32_t timeoutAtRaise = 0;
  // The library's state is sampled inside the handler, since after SendData returns it would no
  // longer show whether the write and the restore came before the raise.
  auto sub = rig.comm->OnSend.Subscribe([&](const codec::Bytes& bytes) {
    seen = &bytes;
    writesAtRaise = rig.lib.Writes(2).size();
    timeoutAtRaise = rig.lib.WriteTimeoutMs(2);
  });
  const codec::Bytes frame = kRequest;
  rig.comm->SendData(frame);
  // Compares addresses, not contents: the handler must get the caller's own array, and an equal
  // copy would fail.
  EXPECT_EQ(seen, &frame);
  EXPECT_EQ(writesAtRaise, 1u);
  EXPECT_EQ(timeoutAtRaise, 100u);
}

TEST(cCommSendTest, FailedWriteStillRestoresTheTimeoutAndRaisesOnSend) {
  Rig rig;
  rig.lib.AddPort(2);
  ASSERT_EQ(rig.comm->OpenComm(2, 9600, 0, 0), 0);
  // The injected result replaces the write, so no bytes are recorded for the port, yet the steps
  // after the write must still run.
  rig.lib.SetFailure(2, SioOp::Write, -5);
  int sends = 0;
  auto sub = rig.comm->OnSend.Subscribe([&](const codec::Bytes&) { ++sends; });
  rig.comm->SendData(kRequest);
  EXPECT_EQ(sends, 1);
  EXPECT_EQ(rig.lib.WriteTimeoutMs(2), 100u);
  EXPECT_TRUE(rig.lib.Writes(2).empty());
}

TEST(cCommSendTest, ThePeerReceivesTheFrameAtLineSpeed) {
  Rig rig;
  auto& peer = rig.OpenWithPeer(1, 1200);
  rig.time.AdvanceBy(5);
  rig.comm->SendData(kRequest);  // 80 bits at 1200: 66.7 ms
  // The send starts at 5 and the frame counts as heard on the first whole millisecond after 66.7,
  // at 5 + 67 = 72; this step stops at 71.
  rig.time.AdvanceBy(66);
  EXPECT_TRUE(peer.Received().empty());
  rig.time.AdvanceBy(1);
  EXPECT_THAT(peer.Received(), ElementsAre(kRequest));
}

}  // namespace
