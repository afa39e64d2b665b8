// An adapter that echoes what the tool sends (a two-wire RS-485 converter whose receiver stays
// on), in virtual time against the simulated module: every request comes back before its
// answer. A read's echo is logged as "回显: " and never decoded; a write's answer is itself a
// copy of the request, so of two copies the first is the echo; a refusal still reads as one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FaultRig.h"

namespace faults {
namespace {

using platform::MsgIcon;

std::string EchoLine(const std::string& hex) { return "回显: \r\n" + hex; }

class EchoingAdapter : public testing::TestWithParam<std::int32_t> {
 protected:
  EchoingAdapter() : rig({.rate = GetParam()}) { rig.library.SetEcho(1, true); }
  FaultRig rig;
};

TEST_P(EchoingAdapter, AReadsEchoIsShownAsSuchAndItsReplyDecoded) {
  for (const char* button : {"Command20", "Command41", "Command8"}) {
    ASSERT_TRUE(rig.protocol.Press(button));
    rig.time.AdvanceBy(1000);
  }
  const auto& sent = rig.modulePeer.Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(rig.view.Text("fhGPRSaddr"), "1");
  EXPECT_EQ(rig.view.Text("RESDATA"), ExpectedText(Shown::Unsigned, sent[1].frame));
  EXPECT_EQ(rig.view.Text("TC"), ExpectedText(Shown::TenthsWithMarker, sent[2].frame));
  const std::vector<std::string> written = rig.Written();
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < 3; ++i) {
    expected.push_back(SentLine(pipelinetest::Hex(written[i])));
    expected.push_back(EchoLine(written[i]));
    expected.push_back(ReceivedLine(sent[i].frame));
  }
  EXPECT_EQ(rig.view.monitor, expected);
  rig.time.AdvanceBy(2000);
  EXPECT_EQ(std::count(rig.view.monitor.begin(), rig.view.monitor.end(), "无应答"), 0);
}

TEST_P(EchoingAdapter, AWritesTwoCopiesAreItsEchoAndItsAnswer) {
  ASSERT_TRUE(rig.protocol.Press("Command13"));
  rig.time.AdvanceBy(1000);
  ASSERT_TRUE(rig.protocol.Press("Command19"));
  rig.time.AdvanceBy(1000);
  EXPECT_EQ(rig.view.monitor,
            (std::vector<std::string>{"发送: \r\n01 06 01 0A 00 01 69 F4", EchoLine("01 06 01 0A 00 01 69 F4"),
                                      "接收: \r\n01 06 01 0A 00 01 69 F4",
                                      "发送: \r\n01 06 00 0E 00 01 29 C9", EchoLine("01 06 00 0E 00 01 29 C9"),
                                      "接收: \r\n01 06 00 0E 00 01 29 C9"}));
  rig.time.AdvanceBy(3000);  // the automatic frames from now on go into TC
  EXPECT_FALSE(rig.view.Text("TC").empty());
  EXPECT_TRUE(rig.dialogs.Shown().empty());
}

TEST(EchoingAdapterAt9600, TheResetIsConfirmedOnceForItsAnswerNotForTheEcho) {
  FaultRig rig({.rate = 9600});
  rig.library.SetEcho(1, true);
  rig.time.AdvanceBy(300);  // within two seconds of power-up the module takes the reset
  std::size_t linesWhileOpen = 0;
  rig.dialogs.whileOpen = [&](const RecordingDialogs::Box&) { linesWhileOpen = rig.view.monitor.size(); };
  rig.dialogs.Expect("复位成功", MsgIcon::None);
  ASSERT_TRUE(rig.protocol.Press("Command25"));
  rig.time.AdvanceBy(1000);
  // Nothing has shown the line echoes yet: a read of the station address goes first, and the
  // reset waits for its answer.
  const std::string read = "01 03 00 01 00 01 D5 CA";
  EXPECT_EQ(rig.view.monitor,
            (std::vector<std::string>{"发送: \r\n" + read,
                                      std::string(pipeline::kHeldForProbeLog) + "\r\n01 06 01 09 AA 55 E6 AB",
                                      EchoLine(read), ReceivedLine(rig.modulePeer.Sent().front().frame),
                                      "发送: \r\n01 06 01 09 AA 55 E6 AB", EchoLine("01 06 01 09 AA 55 E6 AB"),
                                      "接收: \r\n01 06 01 09 AA 55 E6 AB"}));
  EXPECT_EQ(rig.dialogs.Shown().size(), 1u);
  EXPECT_EQ(linesWhileOpen, 6u) << "the box shows after the echo's line, before the answer's";
}

TEST_P(EchoingAdapter, ARefusedWriteIsEchoThenRefusalAndAnUnansweredOneIsNoAnswer) {
  rig.view.Type("SNEDTIME", "300");
  rig.dialogs.ExpectQuestion("自动发送时间间隔（0.1S） 300 超出范围 1 到 255。\r\n仍然写入模块吗?", true);
  ASSERT_TRUE(rig.protocol.Press("Command27"));
  rig.time.AdvanceBy(1000);
  const auto refusal = rig.modulePeer.Sent().back().frame;
  EXPECT_EQ(rig.view.monitor,
            (std::vector<std::string>{"发送: \r\n01 06 00 0F 01 2C B9 84", EchoLine("01 06 00 0F 01 2C B9 84"),
                                      ReceivedLine(refusal), "模块拒绝: 无效的数值"}));
  // A read of a station nobody has: only its echo comes back, which answers nothing.
  rig.view.Type("Slaveaddr", "9");
  ASSERT_TRUE(rig.protocol.Press("Command20"));
  rig.time.AdvanceBy(2500);
  const std::vector<std::string> tail(rig.view.monitor.end() - 4, rig.view.monitor.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"发送: \r\n09 03 00 01 00 01 D4 82",
                                            EchoLine("09 03 00 01 00 01 D4 82"), "无应答",
                                            std::string(pipeline::kNoAnswerHint)}));
}

INSTANTIATE_TEST_SUITE_P(Rates, EchoingAdapter, testing::Values(9600, 115200, 1200),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace faults
