// Replies that are not one clean answer to the last request, from the simulated module(s) in
// virtual time: two replies within the 300 ms wait (taken together and dropped, as designed),
// exception replies (logged, not decoded), a late reply (decoded by the kind then pending) and
// frames from another station on the same bus. "Nothing lost" here: every reply is in exactly
// one take, whole; each take that is one frame is logged once; only pressed frames are sent.
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "FaultRig.h"

namespace faults {
namespace {

using platform::MsgIcon;

codec::Bytes Concat(const codec::Bytes& a, const codec::Bytes& b) {
  codec::Bytes whole = a;
  whole.insert(whole.end(), b.begin(), b.end());
  return whole;
}

// A request frame from its leading bytes.
codec::Bytes Frame(std::string_view leading) {
  codec::Bytes frame = devicetest::Hex(leading);
  codec::AppendCRC(frame);
  return frame;
}

std::vector<codec::Bytes> SentFrames(const FaultRig& rig) {
  std::vector<codec::Bytes> frames;
  for (const auto& sent : rig.modulePeer.Sent()) frames.push_back(sent.frame);
  return frames;
}

// --- Two replies close together ---------------------------------------------------------------

struct TwoRepliesCase {
  std::uint64_t spacingMs;  // between the two presses
  bool takenTogether;
};
void PrintTo(const TwoRepliesCase& c, std::ostream* os) { *os << c.spacingMs << " ms apart"; }

class TwoReplies : public testing::TestWithParam<TwoRepliesCase> {};

TEST_P(TwoReplies, WithinTheWaitTheyAreTakenTogetherAndDroppedOtherwiseEachIsDecoded) {
  const TwoRepliesCase c = GetParam();
  FaultRig rig({.rate = 9600, .startTick = 5000});
  ASSERT_TRUE(rig.protocol.Press("Command8"));
  rig.time.AdvanceBy(c.spacingMs);
  ASSERT_TRUE(rig.protocol.Press("Command11"));
  rig.time.AdvanceBy(2000);

  const auto replies = SentFrames(rig);
  ASSERT_EQ(replies.size(), 2u);
  std::vector<std::string> monitor = {"发送: \r\n01 03 00 00 00 01 84 0A",
                                      "发送: \r\n01 03 00 05 00 01 94 0B"};
  if (c.takenTogether) {
    EXPECT_EQ(rig.takes, std::vector<codec::Bytes>{Concat(replies[0], replies[1])});
    EXPECT_EQ(rig.view.Text("TC"), "");
    EXPECT_EQ(rig.view.Text("Module_T"), "");
  } else {
    EXPECT_EQ(rig.takes, replies);
    monitor.insert(monitor.begin() + 1, ReceivedLine(replies[0]));
    monitor.push_back(ReceivedLine(replies[1]));
    EXPECT_EQ(rig.view.Text("TC"), ExpectedText(Shown::TenthsWithMarker, replies[0]));
    EXPECT_EQ(rig.view.Text("Module_T"), ExpectedText(Shown::TenthsWithMarker, replies[1]));
  }
  EXPECT_EQ(rig.view.monitor, monitor);
  EXPECT_EQ(rig.Written().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Spacings, TwoReplies,
                         testing::Values(TwoRepliesCase{50, true},    // one burst
                                         TwoRepliesCase{200, true},   // two OnComms in 300 ms
                                         TwoRepliesCase{400, true},   // second in before the take
                                         TwoRepliesCase{700, false}),
                         [](const auto& info) {
                           return std::to_string(info.param.spacingMs) + "ms";
                         });

// --- Exception replies -----------------------------------------------------------------------

TEST(ExceptionReplies, AWriteTheModuleRefusesIsOnlyLogged) {
  FaultRig rig({.rate = 9600});
  rig.view.Type("SNEDTIME", "300");  // encodable, beyond the module's 1..255
  const FakeView before = rig.view;
  ASSERT_TRUE(rig.protocol.Press("Command27"));
  rig.time.AdvanceBy(1000);

  const auto replies = SentFrames(rig);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(HexOf(replies[0]).substr(0, 8), "01 86 03");
  EXPECT_EQ(rig.view.monitor, (std::vector<std::string>{"发送: \r\n01 06 00 0F 01 2C B9 84",
                                                       ReceivedLine(replies[0])}));
  FakeView after = rig.view;
  after.monitor = before.monitor;
  EXPECT_TRUE(after.Controls() == before.Controls());
  EXPECT_TRUE(rig.dialogs.Shown().empty());
}

TEST(ExceptionReplies, TheResetIsConfirmedInsideItsWindowAndOnlyLoggedAfterIt) {
  FaultRig rig({.rate = 9600});
  // Within two seconds of power-up the module takes the reset and echoes it.
  rig.time.AdvanceBy(500);
  rig.dialogs.Expect("复位成功", MsgIcon::None);
  ASSERT_TRUE(rig.protocol.Press("Command25"));
  rig.time.AdvanceBy(1000);
  // Later it answers with an exception, which carries no guard value: no box.
  rig.time.AdvanceBy(2000);
  ASSERT_TRUE(rig.protocol.Press("Command25"));
  rig.time.AdvanceBy(1000);

  const auto replies = SentFrames(rig);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(HexOf(replies[0]), "01 06 01 09 AA 55 E6 AB");
  EXPECT_EQ(HexOf(replies[1]).substr(0, 8), "01 86 02");
  EXPECT_EQ(rig.view.monitor,
            (std::vector<std::string>{"发送: \r\n01 06 01 09 AA 55 E6 AB", ReceivedLine(replies[0]),
                                      "发送: \r\n01 06 01 09 AA 55 E6 AB", ReceivedLine(replies[1])}));
  EXPECT_EQ(rig.dialogs.Shown().size(), 1u);
}

TEST(ExceptionReplies, AnExceptionWhileAReadIsPendingLeavesTheFieldAsTheButtonLeftIt) {
  FaultRig rig({.rate = 9600});
  // The module does not answer this request (another request's exception comes instead).
  rig.modulePeer.SetFilter([](const sim::Output&) { return codec::Bytes{}; });
  ASSERT_TRUE(rig.protocol.Press("Command8"));
  rig.time.AdvanceBy(100);
  rig.modulePeer.Peer().Send(devicetest::Hex("01 83 02 C0 F1"));
  rig.time.AdvanceBy(1000);
  EXPECT_EQ(rig.view.Text("TC"), "");  // not -1614.3 from the CRC bytes
  EXPECT_EQ(rig.view.monitor.back(), "接收: \r\n01 83 02 C0 F1");
  EXPECT_EQ(rig.takes, std::vector<codec::Bytes>{devicetest::Hex("01 83 02 C0 F1")});
}

// --- A late reply ----------------------------------------------------------------------------

TEST(LateReply, IsDecodedByTheKindPendingWhenItIsTaken) {
  FaultRig rig({.rate = 9600});
  rig.modulePeer.SetReplyDelayMs(2000);
  ASSERT_TRUE(rig.protocol.Press("Command8"));   // kind 2, clears TC
  rig.time.AdvanceBy(1000);
  ASSERT_TRUE(rig.protocol.Press("Command41"));  // kind 19, clears RESDATA
  rig.time.AdvanceBy(1500);

  // The temperature reply came after the second press: RESDATA shows its register unsigned.
  auto replies = SentFrames(rig);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(rig.view.Text("TC"), "");
  EXPECT_EQ(rig.view.Text("RESDATA"), ExpectedText(Shown::Unsigned, replies[0]));

  rig.time.AdvanceBy(1500);
  replies = SentFrames(rig);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(rig.view.Text("RESDATA"), ExpectedText(Shown::Unsigned, replies[1]));
  EXPECT_EQ(rig.takes, replies);
  EXPECT_EQ(rig.ReceivedLines(), (std::vector<std::string>{HexOf(replies[0]), HexOf(replies[1])}));
  EXPECT_EQ(rig.protocol.ReplyKind(), 19);
}

// --- Another station on the bus --------------------------------------------------------------

class TwoStations : public testing::Test {
 protected:
  TwoStations() {
    sim::ModuleConfig config;
    config.station = 2;
    config.seed = 77;
    config.sensorError = true;  // its temperatures read "错误": easy to tell apart
    other.emplace(config, rig.time.Ticks());
    rig.modulePeer.AddModule(*other);
  }

  std::vector<testsupport::SimModulePeer::SentFrame> From(std::size_t module) const {
    std::vector<testsupport::SimModulePeer::SentFrame> frames;
    for (const auto& sent : rig.modulePeer.Sent()) {
      if (sent.module == module) frames.push_back(sent);
    }
    return frames;
  }

  FaultRig rig{{.rate = 9600}};
  std::optional<sim::Tw17Model> other;
};

TEST_F(TwoStations, EachAnswersOnlyItsOwnAddress) {
  ASSERT_TRUE(rig.protocol.Press("Command8"));
  rig.time.AdvanceBy(1000);
  ASSERT_EQ(From(0).size(), 1u);
  EXPECT_TRUE(From(1).empty());
  EXPECT_EQ(rig.view.Text("TC"), ExpectedText(Shown::TenthsWithMarker, From(0)[0].frame));

  rig.view.Type("Slaveaddr", "2");
  ASSERT_TRUE(rig.protocol.Press("Command8"));
  rig.time.AdvanceBy(1000);
  ASSERT_EQ(From(1).size(), 1u);
  EXPECT_EQ(From(1)[0].frame[0], 2);
  EXPECT_EQ(rig.view.Text("TC"), "错误");
  EXPECT_EQ(rig.ReceivedLines(),
            (std::vector<std::string>{HexOf(From(0)[0].frame), HexOf(From(1)[0].frame)}));
}

TEST_F(TwoStations, BroadcastRepliesFromBothAreTakenTogetherAndDropped) {
  rig.view.Type("Slaveaddr", "0");
  ASSERT_TRUE(rig.protocol.Press("Command8"));
  rig.time.AdvanceBy(1000);
  ASSERT_EQ(From(0).size(), 1u);
  ASSERT_EQ(From(1).size(), 1u);
  EXPECT_EQ(rig.takes, std::vector<codec::Bytes>{Concat(From(0)[0].frame, From(1)[0].frame)});
  EXPECT_EQ(rig.view.Text("TC"), "");
  EXPECT_TRUE(rig.ReceivedLines().empty());
}

TEST_F(TwoStations, AnotherStationsUnaskedFramesAreDecodedByThePendingKind) {
  // Station 2 sends its temperature every 5 s on its own.
  rig.view.Type("Slaveaddr", "2");
  rig.view.Type("SNEDTIME", "50");
  ASSERT_TRUE(rig.protocol.Press("Command27"));
  rig.time.AdvanceBy(1000);
  ASSERT_TRUE(rig.protocol.Press("Command19"));
  rig.time.AdvanceBy(1000);
  // The user reads station 1's module temperature; station 2's next frame lands on Module_T too.
  rig.view.Type("Slaveaddr", "1");
  ASSERT_TRUE(rig.protocol.Press("Command11"));
  rig.time.AdvanceBy(1000);
  const auto own = From(0);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(rig.view.Text("Module_T"), ExpectedText(Shown::TenthsWithMarker, own[0].frame));
  rig.time.AdvanceBy(5000);

  std::vector<testsupport::SimModulePeer::SentFrame> autoFrames;
  for (const auto& sent : From(1)) {
    if (sent.kind == sim::Output::Kind::AutoSend) autoFrames.push_back(sent);
  }
  ASSERT_GE(autoFrames.size(), 1u);
  EXPECT_EQ(autoFrames.back().frame[0], 2);
  EXPECT_EQ(rig.view.Text("Module_T"), "错误");
  // Every frame was taken alone and logged, in the order it came.
  std::vector<std::string> all;
  for (const auto& sent : rig.modulePeer.Sent()) all.push_back(HexOf(sent.frame));
  EXPECT_EQ(rig.ReceivedLines(), all);
  EXPECT_EQ(rig.Written(), (std::vector<std::string>{HexOf(Frame("02 06 00 0F 00 32")),
                                                     HexOf(Frame("02 06 00 0E 00 01")),
                                                     "01 03 00 05 00 01 94 0B"}));
}

}  // namespace
}  // namespace faults
