// A busy line over a real pty: tw17-sim sending on its own every 100 ms while the real window
// is asked to read 站地址设置 and 电阻值. An automatic frame that reaches the tool between a
// request and its reply has the reply's shape and cannot be told from it, so those reads are
// not sent until automatic sending is switched off; then each is answered into its own field.
// 实时温度 follows the module, and the monitor box holds every frame the simulator sent, once,
// in order.
#include <algorithm>
#include <regex>
#include <sstream>
#include <utility>

#include "E2eFixture.h"
#include "pipeline/Protocol.h"

namespace e2e {
namespace {

struct LogEvent {
  enum Kind { Rx, Tx, TxAuto } kind;
  std::string hex;
};

class BusyLine : public E2eTest {
 protected:
  // The simulator's frames in the order it logged them.
  std::vector<LogEvent> Events() const {
    static const std::regex kLine("(rx|tx|tx auto) ([0-9A-F]{2}( [0-9A-F]{2})*)");
    std::vector<LogEvent> events;
    std::istringstream in(sim->Log());
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
      if (!std::regex_match(line, m, kLine)) continue;
      const auto kind = m[1] == "rx" ? LogEvent::Rx : m[1] == "tx" ? LogEvent::Tx : LogEvent::TxAuto;
      events.push_back({kind, m[2]});
    }
    return events;
  }
  std::size_t Logged(LogEvent::Kind kind) const {
    const auto events = Events();
    return static_cast<std::size_t>(std::count_if(
        events.begin(), events.end(), [kind](const LogEvent& e) { return e.kind == kind; }));
  }
  // Every frame the simulator sent (replies and automatic frames), in order.
  std::vector<std::string> SentFrames() const {
    std::vector<std::string> frames;
    for (const auto& e : Events()) {
      if (e.kind != LogEvent::Rx) frames.push_back(e.hex);
    }
    return frames;
  }
  // The hex lines of every "接收: " entry of the monitor box, in order.
  std::vector<std::string> ReceivedFrames() const {
    std::vector<std::string> frames;
    const std::string text = Monitor();
    for (auto at = text.find(kReceivedLine); at != std::string::npos;
         at = text.find(kReceivedLine, at + 1)) {
      const auto begin = at + kReceivedLine.size();
      frames.push_back(text.substr(begin, text.find("\r\n", begin) - begin));
    }
    return frames;
  }
};

TEST_F(BusyLine, ReadsOfSettingsWaitForAutomaticSendingToBeSwitchedOffAndAreThenAnswered) {
  ASSERT_NO_FATAL_FAILURE(StartOpen({"--auto-send", "1"}));
  const std::size_t sentBeforeOpen = SentFrames().size();
  ASSERT_TRUE(WaitFor([&] { return ReceivedCount() >= 5; }, 3000)) << "automatic frames logged";

  // While the module sends on its own, a read of a setting is not sent: its field stays
  // cleared, and the monitor box says why.
  const std::size_t requests = Logged(LogEvent::Rx);
  for (int round = 0; round < 3; ++round) {
    for (const auto& [button, field] : {std::pair{"Command20", "fhGPRSaddr"}, std::pair{"Command41", "RESDATA"}}) {
      window->SetText(field, "x");
      Click(button);
      const std::string shown = Text(field);
      EXPECT_TRUE(shown.empty() || shown == " ") << field << " shows " << shown;
    }
  }
  EXPECT_EQ(CountOf(Monitor(), pipeline::kAutoSendBlocksReadText), 6);

  // 实时温度 follows the module without a press; the fields stay as cleared.
  window->SetText("TC", "");
  ASSERT_TRUE(WaitFor([&] { return !Text("TC").empty(); }, 1500));
  const auto temperature = Tenths("TC");
  ASSERT_TRUE(temperature.has_value()) << Text("TC");
  EXPECT_GE(*temperature, kTemperatureLo);
  EXPECT_LE(*temperature, kTemperatureHi);
  EXPECT_EQ(Text("fhGPRSaddr"), " ");
  EXPECT_EQ(Text("RESDATA"), "");
  EXPECT_EQ(Logged(LogEvent::Rx), requests) << "nothing was asked";

  // Off, and quiet: every frame sent since the port opened is in the box once, in order.
  Click("Command22");
  ASSERT_TRUE(WaitFor(
      [&] {
        const auto sent = SentFrames();
        return !sent.empty() && sent.back() == "01 06 00 0E 00 00 E8 09" &&
               !ReceivedFrames().empty() && ReceivedFrames().back() == sent.back();
      },
      3000));
  // Now each read is answered into its own field.
  ASSERT_EQ(PressAndAwaitReply("Command20"), FrameHex({0x01, 0x03, 0x02, 0x00, 0x01}));
  EXPECT_EQ(Text("fhGPRSaddr"), "1");
  ASSERT_TRUE(PressAndAwaitReply("Command41").has_value());
  ASSERT_TRUE(WaitFor([&] { return !Text("RESDATA").empty(); }, 1000));
  const int ohms = std::stoi(Text("RESDATA"));
  EXPECT_GE(ohms, kLoopResistanceLo);
  EXPECT_LE(ohms, kLoopResistanceHi);
  const auto sent = SentFrames();
  const auto received = ReceivedFrames();
  ASSERT_LE(received.size(), sent.size());
  // Frames sent before the open may be missing, none after it.
  EXPECT_GE(received.size() + sentBeforeOpen + 1, sent.size());
  EXPECT_EQ(received, std::vector<std::string>(sent.end() - static_cast<std::ptrdiff_t>(received.size()),
                                               sent.end()));
  EXPECT_EQ(CountOf(Monitor(), "无应答"), 0);
  EXPECT_EQ(CountOf(Monitor(), "回显"), 0);
}

TEST_F(BusyLine, AnEchoingAdapterShowsTheEchoAndTheAnswerEachOnce) {
  ASSERT_NO_FATAL_FAILURE(StartOpen({"--echo"}));
  ASSERT_EQ(PressAndAwaitReply("Command20"), FrameHex({0x01, 0x03, 0x02, 0x00, 0x01}));
  EXPECT_EQ(Text("fhGPRSaddr"), "1");
  ASSERT_EQ(PressAndAwaitReply("Command13"), "01 06 01 0A 00 01 69 F4");
  EXPECT_EQ(CountOf(Monitor(), "回显: \r\n01 03 00 01 00 01 D5 CA"), 1);
  EXPECT_EQ(CountOf(Monitor(), "回显: \r\n01 06 01 0A 00 01 69 F4"), 1);
  EXPECT_EQ(CountOf(Monitor(), "接收: \r\n01 06 01 0A 00 01 69 F4"), 1);
  // A value the module refuses: echo, the refusal, and what it means.
  window->SetText("SNEDTIME", "300");
  dialogs.ExpectQuestion({"自动发送时间间隔（0.1S） 300 超出范围 1 到 255。\r\n仍然写入模块吗?",
                          "超出范围", true});
  ASSERT_TRUE(PressAndAwaitReply("Command27").has_value());
  ASSERT_TRUE(WaitFor([&] { return CountOf(Monitor(), "模块拒绝: 无效的数值") == 1; }, 1000)) << Monitor();
}

}  // namespace
}  // namespace e2e
