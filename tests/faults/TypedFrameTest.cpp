// Frames the user typed (pipeline::Protocol::SendTypedFrame) in virtual time against the
// simulated module: sent byte for byte, the answer logged with its note and decoded nowhere,
// also when it looks like a pending read's answer; an answer that may be either is decoded
// nowhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FaultRig.h"

namespace faults {
namespace {

codec::Bytes WithCrc(std::string_view leading) {
  codec::Bytes frame = pipelinetest::Hex(leading);
  codec::AppendCRC(frame);
  return frame;
}

std::vector<std::string> Tail(const std::vector<std::string>& lines, std::size_t n) {
  return {lines.end() - static_cast<std::ptrdiff_t>(std::min(n, lines.size())), lines.end()};
}

TEST(TypedFrame, IsSentAsTypedAndItsAnswerLoggedWithItsNoteChangingNoField) {
  FaultRig rig({.rate = 9600});
  rig.view.Type("TC", "keep");
  const FakeView before = rig.view;
  // A read of the temperature register: its answer has the shape of 读取温度's and of an
  // automatic frame, and must be neither.
  const codec::Bytes typed = WithCrc("01 03 00 00 00 01");
  ASSERT_EQ(rig.protocol.SendTypedFrame(typed), pipeline::SendResult::Sent);
  rig.time.AdvanceBy(2500);

  ASSERT_EQ(rig.modulePeer.Sent().size(), 1u);
  const codec::Bytes reply = rig.modulePeer.Sent()[0].frame;
  EXPECT_EQ(rig.Written(), std::vector<std::string>{HexOf(typed)});
  EXPECT_EQ(rig.view.monitor, (std::vector<std::string>{SentLine(typed), ReceivedLine(reply),
                                                        "自定义帧的应答"}));
  EXPECT_EQ(rig.view.Text("TC"), "keep");
  EXPECT_EQ(rig.protocol.Stats().replies, 1u);
  EXPECT_EQ(rig.protocol.OutstandingRequests(), 0u);
}

TEST(TypedFrame, WithoutItsCrcOrOfAnUnknownFunctionGoesOutAsItStands) {
  FaultRig rig({.rate = 9600});
  // No CRC: the module hears nothing it can take, and the line says so.
  const codec::Bytes bare = pipelinetest::Hex("01 03 00 00 00 01");
  ASSERT_EQ(rig.protocol.SendTypedFrame(bare), pipeline::SendResult::Sent);
  rig.time.AdvanceBy(2500);
  EXPECT_EQ(rig.view.monitor, (std::vector<std::string>{SentLine(bare), "无应答",
                                                        std::string(pipeline::kNoAnswerHint)}));
  // Function 11 the module does not support: refused, the refusal told as the typed frame's.
  const codec::Bytes unknown = WithCrc("01 11");
  ASSERT_EQ(rig.protocol.SendTypedFrame(unknown), pipeline::SendResult::Sent);
  rig.time.AdvanceBy(2500);
  EXPECT_EQ(Tail(rig.view.monitor, 4),
            (std::vector<std::string>{SentLine(unknown), ReceivedLine(WithCrc("01 91 01")),
                                      "模块拒绝: 不支持的功能", "自定义帧的应答"}));
  EXPECT_EQ(rig.Written(), (std::vector<std::string>{HexOf(bare), HexOf(unknown)}));
}

TEST(TypedFrame, AnAnswerThatMayBeItsOrAPendingReadsIsDecodedNowhere) {
  FaultRig rig({.rate = 9600});
  // The read's own answer is lost; the typed read of 模块温度 is answered with the same shape.
  int replies = 0;
  rig.modulePeer.SetFilter([&replies](const sim::Output& output) {
    return replies++ == 0 ? codec::Bytes{} : output.frame;
  });
  ASSERT_TRUE(rig.protocol.Press("Command8"));  // clears TC
  rig.time.AdvanceBy(100);
  const codec::Bytes typed = WithCrc("01 03 00 05 00 01");
  ASSERT_EQ(rig.protocol.SendTypedFrame(typed), pipeline::SendResult::Sent);
  rig.time.AdvanceBy(3000);

  EXPECT_EQ(rig.view.Text("TC"), "");  // not 模块温度 shown as 实时温度
  ASSERT_EQ(rig.modulePeer.Sent().size(), 2u);
  const std::vector<std::string> expected{ReceivedLine(rig.modulePeer.Sent()[1].frame),
                                          "可能是自定义帧的应答, 未解码", "无应答",
                                          std::string(pipeline::kNoAnswerHint)};
  EXPECT_EQ(Tail(rig.view.monitor, 4), expected);
}

TEST(TypedFrame, IsRefusedOnAClosedPortAndWhileADetectionHasTheLine) {
  FaultRig rig({.rate = 9600});
  rig.protocol.SetReplyKind(device::kIntakeOffKind);
  EXPECT_EQ(rig.protocol.SendTypedFrame(WithCrc("01 03 00 00 00 01")), pipeline::SendResult::Busy);
  rig.protocol.SetReplyKind(0);
  rig.oComm.CloseComm();
  rig.dialogs.Expect("串口未打开!", platform::MsgIcon::Information);
  EXPECT_EQ(rig.protocol.SendTypedFrame(WithCrc("01 03 00 00 00 01")),
            pipeline::SendResult::PortClosed);
  EXPECT_TRUE(rig.Written().empty());
  EXPECT_TRUE(rig.view.monitor.empty());
  EXPECT_EQ(rig.protocol.Stats().requests, 0u);
}

}  // namespace
}  // namespace faults
