// 发送自定义帧 on the window model: the typed text's rules (a table), what the menu entry and
// its key open, a bad text told in one box with nothing sent, a good one sent through the
// pipeline and counted in the statistics.
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "sim/Tw17Model.h"
#include "support/SimModulePeer.h"
#include "window/Menus.h"
#include "window/StatsRows.h"
#include "window/TypedFrame.h"

namespace windowtest {
namespace {

using window::ParseTypedFrame;

// Tests sending a hand-typed frame, first the text parser alone and then the whole path through
// the window model. The table pairs each text and CRC choice with either the resulting bytes or a
// piece of the refusal message; an empty error marks a text that must be accepted. The window
// tests open the port, send text through SendTypedFrame and compare the dialogs, the monitor text,
// the simulated module's log and the statistics rows.
struct TextCase {
  std::string text;
  bool crc;
  std::string frame;  // hex with single spaces, "" when refused
  std::string error;  // part of the message when refused
};

std::string HexOf(const codec::Bytes& bytes) { return codec::GetHEXString(bytes); }

TEST(TypedFrameText, BytesAreTwoHexDigitsSpacesOptionalTheCrcOnAsk) {
  // 512 digits make 256 bytes. With the CRC asked for, its two bytes count towards the limit, so
  // the same text is refused and 254 is the most that can be typed.
  const std::string longest(256 * 2, 'a');
  // The two long rows with 温度 pin how a quoted word is shortened: 24 digits are kept in the first
  // but only 22 in the second, because the next character takes three UTF-8 bytes and a cut at 24
  // would split it.
  const TextCase cases[] = {
      {"01 03 00 00 00 01", true, "01 03 00 00 00 01 84 0A", ""},
      {"010300000001", true, "01 03 00 00 00 01 84 0A", ""},
      {"  01 0300\t00 0001 ", false, "01 03 00 00 00 01", ""},
      {"ab CD eF", false, "AB CD EF", ""},
      {"01 3 00", true, "", "“3”的位数为奇数"},
      {"010", false, "", "“010”的位数为奇数"},
      {"01 0G", true, "", "“0G”不是十六进制数"},
      {"0x01", false, "", "“0x01”不是十六进制数"},
      {"01,03", false, "", "不是十六进制数"},
      {"温度", false, "", "“温度”不是十六进制数"},
      {"0102030405060708090A0B0C温度", false, "", "“0102030405060708090A0B0C…”不是"},
      {"0102030405060708090A0B温度", false, "", "“0102030405060708090A0B…”不是"},
      {"", true, "", "请输入要发送的帧"},
      {"   ", false, "", "请输入要发送的帧"},
      {longest, false, std::string(), ""},  // 256 bytes: the largest frame
      {longest, true, "", "最多 254 字节"},
      {longest + "00", false, "", "帧太长: 257 字节, 最多 256 字节"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40) + (c.crc ? " +CRC" : ""));
    const window::TypedFrame typed = ParseTypedFrame(c.text, c.crc);
    if (c.error.empty()) {
      EXPECT_EQ(typed.error, "");
      // The longest row leaves frame empty although it is accepted; its size is checked below
      // instead.
      if (!c.frame.empty()) {
        EXPECT_EQ(HexOf(typed.frame), c.frame);
      }
      if (c.text == longest) {
        EXPECT_EQ(typed.frame.size(), 256u);
      }
    } else {
      // A refusal must not hand back the bytes parsed before the bad word.
      EXPECT_TRUE(typed.frame.empty());
      EXPECT_NE(typed.error.find(c.error), std::string::npos) << typed.error;
    }
  }
}

using TypedFrameWindowTest = SimModuleModelTest;

TEST_F(TypedFrameWindowTest, TheMenuEntryAndItsKeyOpenTheWindow) {
  StartOpen();
  window->Model().Command(window::MenuCommand::TypedFrame);
  EXPECT_TRUE(window->Model().KeyPressed("F8", "txtMonitor"));
  // F7 still leads to the statistics window, so the two keys are not mixed up.
  EXPECT_TRUE(window->Model().KeyPressed("F7", "Slaveaddr"));
  EXPECT_EQ(window->toolWindows,
            (std::vector<window::ToolWindow>{window::ToolWindow::TypedFrame,
                                             window::ToolWindow::TypedFrame,
                                             window::ToolWindow::Statistics}));
  EXPECT_TRUE(window->Model().CommandEnabled(window::MenuCommand::TypedFrame));
}

TEST_F(TypedFrameWindowTest, BadTextIsToldInOneBoxAndNothingIsSent) {
  StartOpen();
  const std::string before = Monitor();
  dialogs.Expect({"“0G”不是十六进制数: 只能用 0-9 和 A-F", "发送自定义帧", platform::MsgIcon::Warning});
  EXPECT_FALSE(window->Model().SendTypedFrame("01 0G", true));
  // Gives a frame that was queued by mistake time to reach the module before its log is checked.
  time.AdvanceBy(3000);
  EXPECT_EQ(Monitor(), before);
  EXPECT_TRUE(peer->Sent().empty());
  EXPECT_EQ(Row("发送请求"), "0");
}

TEST_F(TypedFrameWindowTest, AGoodFrameGoesOutAndItsAnswerIsLoggedAndCounted) {
  StartOpen();
  // A marker: it would be overwritten if the reply to a typed frame were decoded into the window
  // like a button's read.
  window->SetText("TC", "keep");
  EXPECT_TRUE(window->Model().SendTypedFrame("010300000001", true));
  time.AdvanceBy(2500);
  ASSERT_EQ(peer->Sent().size(), 1u);
  // Taken from the module's own log, so the test does not depend on the value it answers with.
  const std::string reply = HexOf(peer->Sent()[0].frame);
  // One search for the joined text also proves the order: request with its CRC, reply, then the
  // note.
  EXPECT_NE(Monitor().find("发送: \r\n01 03 00 00 00 01 84 0A\r\n接收: \r\n" + reply +
                           "\r\n自定义帧的应答\r\n"),
            std::string::npos)
      << Monitor();
  EXPECT_EQ(window->Text("TC"), "keep");
  EXPECT_EQ(Row("发送请求"), "1");
  EXPECT_EQ(Row("应答"), "1");
  EXPECT_EQ(Row("发送字节"), "8");
  EXPECT_EQ(Row("接收字节"), "7");
}

TEST_F(TypedFrameWindowTest, NothingCanBeSentWhileADetectionRuns) {
  StartOpen();
  window->Click("cmdClosePort");
  window->Model().Command(window::MenuCommand::FindModule);
  ASSERT_TRUE(window->Detection()->Detecting());
  EXPECT_FALSE(window->Model().CommandEnabled(window::MenuCommand::TypedFrame));
  // The table above accepts this text, so the refusal comes from the window's state and not from
  // the parser.
  EXPECT_FALSE(window->Model().SendTypedFrame("01 03 00 00 00 01", true));
}

}  // namespace
}  // namespace windowtest
