// The receive poll in virtual time: bursts delimited by more than 100 ms of silence between
// polls, the takes of GetData, a close or a vanished device in the middle, the tick wrap and an
// overfull buffer. Polls run at 50, 100, 150 ... ms after the open at 0.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

#include "cCommTestRig.h"
#include "support/HandDriven.h"

namespace {

using ccommtest::Rig;
using serial::cComm;
using testsupport::SioOp;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

const codec::Bytes kFirst3 = {0x01, 0x03, 0x02};
const codec::Bytes kLast4 = {0x00, 0xFA, 0x38, 0x33};

codec::Bytes Concat(codec::Bytes a, const codec::Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(cCommReceiveTest, ReplySplitOverTwoPollsIsOneBurstAndOneOnComm) {
  Rig rig;
  auto& peer = rig.OpenWithPeer();
  ASSERT_EQ(rig.opened, 0);
  peer.SendAt(40, kFirst3);  // in by 44: read at 50
  peer.SendAt(70, kLast4);   // in by 75: read at 100
  rig.time.AdvanceBy(50);
  EXPECT_EQ(rig.comm->DataLen(), 3);
  EXPECT_FALSE(rig.comm->RxIdle());
  rig.time.AdvanceBy(50);
  EXPECT_EQ(rig.comm->DataLen(), 7);
  rig.time.AdvanceBy(1000);
  EXPECT_THAT(rig.onCommAt, ElementsAre(250u));  // first poll more than 100 ms after 100
  EXPECT_TRUE(rig.comm->RxIdle());
  EXPECT_EQ(rig.comm->DataLen(), 7);
  EXPECT_EQ(rig.comm->GetData(), Concat(kFirst3, kLast4));
}

struct GapCase {
  int pollsBetween;  // the second frame is read this many polls after the first
  std::vector<std::uint64_t> onCommAt;
};

class cCommGapTest : public ::testing::TestWithParam<GapCase> {};

// A gap of up to 100 ms between receiving polls keeps the burst going; the poll that reads
// bytes never raises OnComm, so even 150 ms between reads is one burst if no poll in between
// saw more than 100 ms.
TEST_P(cCommGapTest, BurstEndsOnlyAfterMoreThan100MsBetweenPolls) {
  const GapCase c = GetParam();
  Rig rig;
  auto& peer = rig.OpenWithPeer();
  peer.SendAt(40, kFirst3);
  peer.SendAt(40 + 50 * static_cast<std::uint64_t>(c.pollsBetween), kLast4);
  rig.time.AdvanceBy(2000);
  EXPECT_THAT(rig.onCommAt, ElementsAreArray(c.onCommAt));
}

INSTANTIATE_TEST_SUITE_P(Polls, cCommGapTest,
                         ::testing::Values(GapCase{1, {250}}, GapCase{2, {300}},
                                           GapCase{3, {350}}, GapCase{4, {200, 400}}));

TEST(cCommReceiveTest, TwoFrames80MsApartGiveOneOnCommWithBoth) {
  Rig rig;
  auto& peer = rig.OpenWithPeer();
  const codec::Bytes reply = {0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x33};
  const codec::Bytes echo = {0x01, 0x06, 0x00, 0x10, 0x00, 0x02, 0x08, 0x0E};
  const std::uint64_t firstEnd = peer.SendAt(10, reply);
  peer.SendAt(firstEnd + 80, echo);
  rig.time.AdvanceBy(2000);
  EXPECT_EQ(rig.onCommAt.size(), 1u);
  EXPECT_EQ(rig.comm->DataLen(), 15);
  EXPECT_EQ(rig.comm->GetData(), Concat(reply, echo));
}

// A timer the test fires by hand, so that the silence can be set to the millisecond.
using ManualTimer = testsupport::HandTimer;

struct SilenceCase {
  std::uint32_t startTick;
  std::uint64_t silenceMs;
  bool raised;
};

class cCommSilenceTest : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(cCommSilenceTest, OnCommNeedsStrictlyMoreThan100MsSinceTheReceivingPoll) {
  const SilenceCase c = GetParam();
  testsupport::VirtualTime time(c.startTick);
  testsupport::SimSerialLibrary lib(time);
  ManualTimer timer;
  cComm comm(lib, time);
  comm.InitObject(timer);
  lib.AddPort(1);
  auto& peer = lib.Attach(1);
  ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
  int onComm = 0;
  auto sub = comm.OnComm.Subscribe([&] { ++onComm; });

  time.AdvanceBy(peer.Send(kFirst3));
  timer.Fire();  // receives
  ASSERT_EQ(comm.DataLen(), 3);
  time.AdvanceBy(c.silenceMs);
  timer.Fire();
  EXPECT_EQ(onComm, c.raised ? 1 : 0);
  timer.Fire();
  EXPECT_EQ(onComm, c.raised ? 1 : 0) << "a second poll must not raise it again";
}

INSTANTIATE_TEST_SUITE_P(
    Boundary, cCommSilenceTest,
    ::testing::Values(SilenceCase{0, 0, false}, SilenceCase{0, 99, false},
                      SilenceCase{0, 100, false}, SilenceCase{0, 101, true},
                      SilenceCase{0, 60000, true},
                      // The same across the wrap of the 32-bit tick count.
                      SilenceCase{0xFFFFFFC0u, 100, false}, SilenceCase{0xFFFFFFC0u, 101, true},
                      SilenceCase{0xFFFFFFFBu, 101, true}));

TEST(cCommReceiveTest, BurstAcrossTheTickWrapStillCompletes) {
  Rig rig(0xFFFFFF00u);  // the tick count wraps 256 ms after the open
  auto& peer = rig.OpenWithPeer();
  peer.SendAt(240, kFirst3);  // read at 250, tick 0xFFFFFFFA
  peer.SendAt(290, kLast4);   // read at 300, tick 0x0000002C
  rig.time.AdvanceBy(2000);
  EXPECT_THAT(rig.onCommAt, ElementsAre(450u));
  EXPECT_EQ(rig.comm->GetData(), Concat(kFirst3, kLast4));
}

TEST(cCommReceiveTest, GetDataTakesAllThenOnlyIndexZeroIsLeft) {
  Rig rig;
  auto& peer = rig.OpenWithPeer();
  peer.SendAt(40, kFirst3);
  peer.SendAt(70, kLast4);
  rig.time.AdvanceBy(300);
  ASSERT_EQ(rig.comm->DataLen(), 7);
  EXPECT_EQ(rig.comm->GetData(), Concat(kFirst3, kLast4));
  EXPECT_EQ(rig.comm->DataLen(), 0);
  EXPECT_THAT(rig.comm->GetData(), ElementsAre(0x01));
  EXPECT_EQ(rig.comm->DataLen(), 0);

  // The next burst is gathered from index 0 again.
  peer.Send({0x7E, 0x7F});
  rig.time.AdvanceBy(300);
  EXPECT_THAT(rig.comm->GetData(), ElementsAre(0x7E, 0x7F));
  EXPECT_THAT(rig.comm->GetData(), ElementsAre(0x7E));
}

TEST(cCommReceiveTest, GetDataOnAFreshObjectIsOneZero) {
  Rig rig;
  EXPECT_THAT(rig.comm->GetData(), ElementsAre(0x00));
  EXPECT_EQ(rig.comm->DataLen(), 0);
}

TEST(cCommReceiveTest, TakeInsideABurstLosesOnlyWhatWasTakenAndTheBurstStillEnds) {
  Rig rig;
  auto& peer = rig.OpenWithPeer();
  peer.SendAt(40, kFirst3);
  peer.SendAt(70, kLast4);
  rig.time.AdvanceBy(60);
  EXPECT_EQ(rig.comm->GetData(), kFirst3);
  EXPECT_FALSE(rig.comm->RxIdle());
  rig.time.AdvanceBy(1000);
  EXPECT_THAT(rig.onCommAt, ElementsAre(250u));
  EXPECT_EQ(rig.comm->GetData(), kLast4);
}

TEST(cCommReceiveTest, CloseInTheMiddleOfABurstStillGivesOnCommAndTheBytes) {
  Rig rig;
  auto& peer = rig.OpenWithPeer();
  peer.SendAt(40, kFirst3);
  rig.time.AdvanceBy(60);
  rig.comm->CloseComm();
  peer.SendAt(70, kLast4);  // the port is closed: lost
  rig.lib.ClearCalls();
  rig.time.AdvanceBy(1000);
  EXPECT_THAT(rig.onCommAt, ElementsAre(200u));
  EXPECT_EQ(rig.comm->GetData(), kFirst3);
  EXPECT_EQ(rig.lib.CountOf(SioOp::Read), 20u);  // the poll went on reading the closed port
}

// What the old connection left half received is no part of the new one: before, the torn
// answer's bytes and its wait were still there after the open, and the first reply was read
// glued to them (or its burst ended at once, before the reply was in).
TEST(cCommReceiveTest, AnOpenDropsABurstFromBeforeItsClose) {
  Rig rig;
  auto& peer = rig.OpenWithPeer(1);
  rig.lib.AddPort(2);
  auto& second = rig.lib.Attach(2, testsupport::LineSettings{9600, 3});
  peer.SendAt(40, kFirst3);
  rig.time.AdvanceBy(60);
  rig.comm->CloseComm();
  ASSERT_EQ(rig.comm->OpenComm(2, 9600, 0, 0), 0);  // at 60: the poll restarts, 110, 160 ...
  EXPECT_EQ(rig.comm->DataLen(), 0);
  EXPECT_TRUE(rig.comm->RxIdle());
  const codec::Bytes reply = Concat(kFirst3, kLast4);
  second.SendAt(90, reply);  // in by 98: read at 110
  rig.time.AdvanceBy(1000);
  EXPECT_THAT(rig.onCommAt, ElementsAre(260u));  // the reply's own burst: read at 110, then silence
  EXPECT_EQ(rig.comm->GetData(), reply);
}

// The same after a link that vanished in the middle of an answer and was opened again at once
// (tcp:// and every other kind of port alike).
TEST(cCommReceiveTest, AReopenAfterAVanishedPortStartsWithACleanBurst) {
  Rig rig;
  auto& peer = rig.OpenWithPeer(3);
  peer.SendAt(40, kFirst3);
  rig.time.AdvanceBy(60);
  rig.lib.Unplug(3);
  rig.time.AdvanceBy(40);  // the poll at 100 finds the device gone
  ASSERT_EQ(rig.portLost, 1);
  rig.lib.AddPort(3);
  auto& back = rig.lib.Attach(3, testsupport::LineSettings{9600, 3});
  ASSERT_EQ(rig.comm->OpenComm(3, 9600, 0, 0), 0);  // at 100: polls at 150, 200 ...
  const codec::Bytes reply = Concat(kFirst3, kLast4);
  back.SendAt(130, reply);
  rig.time.AdvanceBy(1000);
  EXPECT_THAT(rig.onCommAt, ElementsAre(300u));  // read at 150, then silence
  EXPECT_EQ(rig.comm->GetData(), reply);
}

TEST(cCommReceiveTest, MoreThanTheBufferBetweenTakesKeepsWhatFitsAndDropsTheRest) {
  Rig rig;
  auto& peer = rig.OpenWithPeer(1, 921600);  // 4608 bytes per 50 ms: more than a poll takes
  codec::Bytes flood(25000);
  for (std::size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<std::uint8_t>(i % 251);
  peer.SendAt(0, flood);
  rig.time.AdvanceBy(20 * 50);  // 20 polls of 1024: exactly full
  EXPECT_EQ(rig.comm->DataLen(), cComm::kRxBufferSize);
  rig.time.AdvanceBy(5 * 50 + 1000);  // the rest is read and dropped; the burst still ends
  EXPECT_EQ(rig.comm->DataLen(), cComm::kRxBufferSize);
  EXPECT_THAT(rig.onCommAt, ElementsAre(1400u));  // last bytes read at 1250

  const codec::Bytes taken = rig.comm->GetData();
  EXPECT_EQ(taken, codec::Bytes(flood.begin(), flood.begin() + cComm::kRxBufferSize));

  peer.Send({0xAB, 0xCD});
  rig.time.AdvanceBy(300);
  EXPECT_THAT(rig.comm->GetData(), ElementsAre(0xAB, 0xCD));
}

TEST(cCommReceiveTest, VanishedPortIsClosedAndReportedOnce) {
  Rig rig;
  auto& peer = rig.OpenWithPeer(3);
  peer.SendAt(40, kFirst3);
  rig.time.AdvanceBy(60);
  rig.lib.Unplug(3);
  rig.time.AdvanceBy(40);  // the poll at 100 finds the device gone
  EXPECT_EQ(rig.portLost, 1);
  EXPECT_FALSE(rig.comm->PortOpen());
  EXPECT_FALSE(rig.lib.IsOpen(3));
  rig.time.AdvanceBy(2000);
  EXPECT_EQ(rig.portLost, 1);
  EXPECT_THAT(rig.onCommAt, ElementsAre(200u));  // what came before is still delivered
  EXPECT_EQ(rig.comm->GetData(), kFirst3);

  rig.lib.AddPort(3);  // plugged back in
  EXPECT_EQ(rig.comm->OpenComm(3, 9600, 0, 0), 0);
}

TEST(cCommReceiveTest, DeviceGoneOnAPortNotOpenIsNotReported) {
  Rig rig;
  rig.OpenWithPeer(3);
  rig.comm->CloseComm();
  rig.lib.SetFailure(3, SioOp::Read, serial::kSioDeviceGone);
  rig.time.AdvanceBy(500);
  EXPECT_EQ(rig.portLost, 0);
  EXPECT_GT(rig.lib.CountOf(SioOp::Read), 0u);
}

TEST(cCommReceiveTest, FailedReadsCountAsNoBytes) {
  Rig rig;
  auto& peer = rig.OpenWithPeer(1);
  rig.lib.SetFailure(1, SioOp::Read, -1);
  peer.SendAt(10, kFirst3);
  rig.time.AdvanceBy(500);
  EXPECT_EQ(rig.comm->DataLen(), 0);
  EXPECT_THAT(rig.onCommAt, IsEmpty());
  rig.lib.ClearFailure(1, SioOp::Read);
  rig.time.AdvanceBy(500);
  EXPECT_EQ(rig.comm->DataLen(), 3);  // still waiting in the port
}

}  // namespace
