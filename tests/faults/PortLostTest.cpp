// A port that vanishes while open (a USB adapter pulled), at the level of cComm on the simulated
// line: OnPortLost once, the port closed, no busy loop (the poll stays at 20 reads a second and
// stops at a failed reopen), no box storm, and the port opens again once it is back. Bytes
// gathered before the loss are not lost: they complete their burst and reach a take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FaultRig.h"

namespace faults {
namespace {

using platform::MsgIcon;
using testsupport::SioOp;

class PortLost : public testing::Test {
 protected:
  PortLost() {
    lostWatch_ = rig.oComm.OnPortLost.Subscribe([this] {
      ++lost;
      // By the time the event is raised, the port has been closed.
      portOpenInHandler = rig.oComm.PortOpen();
    });
  }

  // Reads the poll made during the next ms of virtual time.
  std::size_t ReadsDuring(std::uint64_t ms) {
    const std::size_t before = rig.library.CountOf(SioOp::Read);
    rig.time.AdvanceBy(ms);
    return rig.library.CountOf(SioOp::Read) - before;
  }

  FaultRig rig{{.rate = 9600, .startTick = 0xFFFFFF00u}};
  int lost = 0;
  bool portOpenInHandler = true;

 private:
  platform::Subscription lostWatch_;
};

TEST_F(PortLost, IsReportedOnceAndThePortIsClosedWithoutABusyLoop) {
  rig.time.AdvanceBy(1000);
  EXPECT_EQ(ReadsDuring(10'000), 200u);
  rig.library.Unplug(1);
  rig.time.AdvanceBy(50);
  EXPECT_EQ(lost, 1);
  EXPECT_FALSE(portOpenInHandler);
  EXPECT_FALSE(rig.oComm.PortOpen());
  EXPECT_FALSE(rig.library.IsOpen(1));  // closed through the library, not just forgotten

  // The poll goes on at its own pace on the closed port: no more reports, no faster reads.
  EXPECT_EQ(ReadsDuring(10'000), 200u);
  EXPECT_EQ(lost, 1);
  EXPECT_TRUE(rig.dialogs.Shown().empty());

  // A press now gets the closed-port box, one per press.
  rig.dialogs.Expect("串口未打开!", MsgIcon::Information);
  ASSERT_TRUE(rig.protocol.Press("Command8"));
  rig.time.AdvanceBy(1000);
  EXPECT_EQ(rig.dialogs.Shown().size(), 1u);

  // Reopening while it is still gone fails and stops the poll.
  EXPECT_EQ(rig.oComm.OpenComm(1, 9600, 0, 0), serial::cComm::kLibraryFailed);
  EXPECT_EQ(ReadsDuring(10'000), 0u);

  // Plugged in again: it opens and the module answers as before.
  rig.library.AddPort(1);
  EXPECT_EQ(rig.oComm.OpenComm(1, 9600, 0, 0), serial::cComm::kOpened);
  ASSERT_TRUE(rig.protocol.Press("Command8"));
  rig.time.AdvanceBy(1000);
  const codec::Bytes reply = rig.modulePeer.Sent().back().frame;
  EXPECT_EQ(rig.view.Text("TC"), ExpectedText(Shown::TenthsWithMarker, reply));
  EXPECT_EQ(rig.view.monitor.back(), ReceivedLine(reply));
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(rig.Written(), std::vector<std::string>{"01 03 00 00 00 01 84 0A"});
}

TEST_F(PortLost, BytesGatheredBeforeTheLossStillCompleteTheirBurstAndAreDroppedAtTheCrc) {
  rig.time.AdvanceBy(1000);
  // A long frame, 104 ms on the line at 9600; the adapter goes 60 ms into it.
  codec::Bytes frame(100);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
  codec::AppendCRC(frame);
  rig.modulePeer.Peer().Send(frame);
  rig.time.AdvanceBy(60);
  const std::int32_t gathered = rig.oComm.DataLen();
  ASSERT_GT(gathered, 0);
  ASSERT_LT(gathered, static_cast<std::int32_t>(frame.size()));
  rig.library.Unplug(1);
  rig.time.AdvanceBy(2000);

  EXPECT_EQ(lost, 1);
  EXPECT_EQ(rig.onComms, 1u);
  ASSERT_EQ(rig.takes.size(), 1u);
  EXPECT_EQ(rig.takes[0], codec::Bytes(frame.begin(), frame.begin() + gathered));
  EXPECT_TRUE(rig.view.monitor.empty());
  EXPECT_TRUE(rig.dialogs.Shown().empty());
}

TEST_F(PortLost, AnotherPortOpensWhileTheLostOneIsGone) {
  rig.library.AddPort(2);
  rig.library.Unplug(1);
  rig.time.AdvanceBy(100);
  ASSERT_EQ(lost, 1);
  EXPECT_EQ(rig.oComm.OpenComm(2, 9600, 0, 0), serial::cComm::kOpened);
  EXPECT_EQ(ReadsDuring(1000), 20u);
  EXPECT_EQ(lost, 1);
}

}  // namespace
}  // namespace faults
