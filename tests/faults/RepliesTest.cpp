// Replies that are not one clean answer to the last request, from the simulated module(s) in
// virtual time: two replies close together (each decoded into its own field), exception replies
// (logged with their meaning, not decoded), a late reply (decoded by the kind of its request
// within two seconds, after them answering nothing) and frames from another station on the same
// bus. "Nothing lost" here: every reply is in exactly one take, whole; each frame is logged once;
// only pressed frames are sent.
#include <gtest/gtest.h>

#include <algorithm>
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
  codec::Bytes frame = pipelinetest::Hex(leading);
  codec::AppendCRC(frame);
  return frame;
}

std::vector<codec::Bytes> SentFrames(const FaultRig& rig) {
  std::vector<codec::Bytes> frames;
  for (const auto& sent : rig.modulePeer.Sent()) frames.push_back(sent.frame);
  return frames;
}

// --- Two replies close together ---------------------------------------------------------------

class TwoReplies : public testing::TestWithParam<std::uint64_t> {};

TEST_P(TwoReplies, EachIsDecodedIntoItsOwnFieldHoweverCloseTheyCome) {
  const std::uint64_t spacingMs = GetParam();
  FaultRig rig({.rate = 9600, .startTick = 5000});
  ASSERT_TRUE(rig.protocol.Press("Command8"));
  rig.time.AdvanceBy(spacingMs);
  ASSERT_TRUE(rig.protocol.Press("Command11"));
  rig.time.AdvanceBy(2500);

  const auto replies = SentFrames(rig);
  ASSERT_EQ(replies.size(), 2u);
  // In one take or two, each frame on its own line and in its own field.
  codec::Bytes taken;
  for (const auto& take : rig.takes) taken.insert(taken.end(), take.begin(), take.end());
  EXPECT_EQ(taken, Concat(replies[0], replies[1]));
  EXPECT_EQ(rig.ReceivedLines(), (std::vector<std::string>{HexOf(replies[0]), HexOf(replies[1])}));
  EXPECT_EQ(rig.view.Text("TC"), ExpectedText(Shown::TenthsWithMarker, replies[0]));
  EXPECT_EQ(rig.view.Text("Module_T"), ExpectedText(Shown::TenthsWithMarker, replies[1]));
  EXPECT_EQ(std::count(rig.view.monitor.begin(), rig.view.monitor.end(), "无应答"), 0);
  EXPECT_EQ(rig.Written().size(), 2u);
}

// 50 ms: one burst; 200 ms: two OnComms within the delay; 400 ms: the second in before the
// first's take; 700 ms: apart.
INSTANTIATE_TEST_SUITE_P(Spacings, TwoReplies, testing::Values(50u, 200u, 400u, 700u),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

// --- Exception replies -----------------------------------------------------------------------

TEST(ExceptionReplies, AWriteTheModuleRefusesIsLoggedWithWhatTheCodeMeans) {
  FaultRig rig({.rate = 9600});
  rig.view.Type("SNEDTIME", "300");  // encodable, beyond the module's 1..255
  const FakeView before = rig.view;
  rig.dialogs.ExpectQuestion("自动发送时间间隔（0.1S） 300 超出范围 1 到 255。\r\n仍然写入模块吗?", true);
  ASSERT_TRUE(rig.protocol.Press("Command27"));
  rig.time.AdvanceBy(1000);

  const auto replies = SentFrames(rig);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(HexOf(replies[0]).substr(0, 8), "01 86 03");
  EXPECT_EQ(rig.view.monitor, (std::vector<std::string>{"发送: \r\n01 06 00 0F 01 2C B9 84",
                                                       ReceivedLine(replies[0]),
                                                       "模块拒绝: 无效的数值"}));
  rig.time.AdvanceBy(2000);
  EXPECT_EQ(rig.view.monitor.size(), 3u) << "a refusal is an answer: no \"无应答\"";
  FakeView after = rig.view;
  after.monitor = before.monitor;
  EXPECT_TRUE(after.Controls() == before.Controls());
  EXPECT_TRUE(rig.dialogs.Shown().empty());
}

TEST(ExceptionReplies, TheResetIsConfirmedInsideItsWindowAndRefusedAfterIt) {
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

  // The first reset waits for a read of the station address, which shows the line does not
  // echo; the second goes at once.
  const auto replies = SentFrames(rig);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(HexOf(replies[1]), "01 06 01 09 AA 55 E6 AB");
  EXPECT_EQ(HexOf(replies[2]).substr(0, 8), "01 86 02");
  EXPECT_EQ(rig.view.monitor,
            (std::vector<std::string>{"发送: \r\n01 03 00 01 00 01 D5 CA",
                                      std::string(pipeline::kHeldForProbeLog) + "\r\n01 06 01 09 AA 55 E6 AB",
                                      ReceivedLine(replies[0]), "发送: \r\n01 06 01 09 AA 55 E6 AB",
                                      ReceivedLine(replies[1]), "发送: \r\n01 06 01 09 AA 55 E6 AB",
                                      ReceivedLine(replies[2]), "模块拒绝: 无效的寄存器地址"}));
  EXPECT_EQ(rig.dialogs.Shown().size(), 1u);
}

TEST(ExceptionReplies, AnExceptionWhileAReadIsPendingLeavesTheFieldAsTheButtonLeftIt) {
  FaultRig rig({.rate = 9600});
  // The module does not answer this request (another request's exception comes instead).
  rig.modulePeer.SetFilter([](const sim::Output&) { return codec::Bytes{}; });
  ASSERT_TRUE(rig.protocol.Press("Command8"));
  rig.time.AdvanceBy(100);
  rig.modulePeer.Peer().Send(pipelinetest::Hex("01 83 02 C0 F1"));
  rig.time.AdvanceBy(1000);
  EXPECT_EQ(rig.view.Text("TC"), "");  // not -1614.3 from the CRC bytes
  const std::vector<std::string> tail(rig.view.monitor.end() - 2, rig.view.monitor.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"接收: \r\n01 83 02 C0 F1", "模块拒绝: 无效的寄存器地址"}));
  EXPECT_EQ(rig.takes, std::vector<codec::Bytes>{pipelinetest::Hex("01 83 02 C0 F1")});
}

// --- A late reply ----------------------------------------------------------------------------

TEST(LateReply, WithinTwoSecondsIsDecodedByTheKindOfItsOwnRequest) {
  FaultRig rig({.rate = 9600});
  rig.modulePeer.SetReplyDelayMs(1500);
  ASSERT_TRUE(rig.protocol.Press("Command8"));   // kind 2, clears TC
  rig.time.AdvanceBy(1000);
  ASSERT_TRUE(rig.protocol.Press("Command41"));  // kind 19, clears RESDATA
  rig.time.AdvanceBy(1000);

  // The temperature reply came after the second press, and still goes into TC.
  auto replies = SentFrames(rig);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(rig.view.Text("TC"), ExpectedText(Shown::TenthsWithMarker, replies[0]));
  EXPECT_EQ(rig.view.Text("RESDATA"), "");

  rig.time.AdvanceBy(1500);
  replies = SentFrames(rig);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(rig.view.Text("RESDATA"), ExpectedText(Shown::Unsigned, replies[1]));
  EXPECT_EQ(rig.view.Text("TC"), ExpectedText(Shown::TenthsWithMarker, replies[0]));
  EXPECT_EQ(rig.takes, replies);
  EXPECT_EQ(rig.ReceivedLines(), (std::vector<std::string>{HexOf(replies[0]), HexOf(replies[1])}));
  EXPECT_EQ(std::count(rig.view.monitor.begin(), rig.view.monitor.end(), "无应答"), 0);
  EXPECT_EQ(rig.protocol.ReplyKind(), 19);
}

TEST(LateReply, AfterTwoSecondsTheRequestHasEndedInNoAnswerAndTheReplyAnswersNothing) {
  FaultRig rig({.rate = 9600});
  rig.modulePeer.SetReplyDelayMs(2500);
  ASSERT_TRUE(rig.protocol.Press("Command20"));  // station address, clears fhGPRSaddr
  rig.time.AdvanceBy(2100);
  ASSERT_GE(rig.view.monitor.size(), 2u);
  EXPECT_EQ(rig.view.monitor[rig.view.monitor.size() - 2], "无应答");
  EXPECT_EQ(rig.view.monitor.back(), pipeline::kNoAnswerHint);
  EXPECT_TRUE(SentFrames(rig).empty());
  rig.time.AdvanceBy(1500);
  const auto replies = SentFrames(rig);
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_GE(rig.view.monitor.size(), 2u);
  EXPECT_EQ(rig.view.monitor[rig.view.monitor.size() - 2], ReceivedLine(replies[0]));
  EXPECT_EQ(rig.view.monitor.back(), "迟到的应答");
  EXPECT_EQ(rig.view.Text("fhGPRSaddr"), " ");
  EXPECT_EQ(rig.view.Text("TC"), "");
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

TEST_F(TwoStations, BroadcastRepliesFromBothAreEachLoggedAndTheReadTakesNeither) {
  rig.view.Type("Slaveaddr", "0");
  ASSERT_TRUE(rig.protocol.Press("Command11"));
  rig.time.AdvanceBy(1000);
  ASSERT_EQ(From(0).size(), 1u);
  ASSERT_EQ(From(1).size(), 1u);
  EXPECT_EQ(rig.takes, std::vector<codec::Bytes>{Concat(From(0)[0].frame, From(1)[0].frame)});
  // Both answer the read of the module temperature, with different values: neither is sure to
  // be the one meant, so its field shows neither, and the monitor box says why.
  ASSERT_NE(From(0)[0].frame, From(1)[0].frame);
  EXPECT_EQ(rig.view.Text("Module_T"), "");
  EXPECT_EQ(rig.view.Text("TC"), "");
  EXPECT_EQ(rig.view.monitor.back(), pipeline::kContradictedNote);
  EXPECT_EQ(rig.ReceivedLines(),
            (std::vector<std::string>{HexOf(From(0)[0].frame), HexOf(From(1)[0].frame)}));
}

TEST_F(TwoStations, AnotherStationsAutomaticFramesGoNeitherIntoTCNorIntoThePendingField) {
  // Station 2 sends its temperature every 5 s on its own.
  rig.view.Type("Slaveaddr", "2");
  rig.view.Type("SNEDTIME", "50");
  ASSERT_TRUE(rig.protocol.Press("Command27"));
  rig.time.AdvanceBy(1000);
  ASSERT_TRUE(rig.protocol.Press("Command19"));
  rig.time.AdvanceBy(1000);
  // The user reads station 1's module temperature; station 2's next frame is not its answer.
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
  EXPECT_EQ(rig.view.Text("Module_T"), ExpectedText(Shown::TenthsWithMarker, own[0].frame));
  // Station 1 is addressed now: station 2's frames are only logged, each with its note.
  EXPECT_EQ(rig.view.Text("TC"), "");
  EXPECT_EQ(rig.view.monitor.back(), "未请求的帧");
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
