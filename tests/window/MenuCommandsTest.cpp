// The window's menu commands on the model, on virtual time against simulated modules: 全部读取
// (order, one request at a time with the pipeline's timing, a request already out answered
// before the first, each value as its own read shows it, Esc, a closed or lost port, a silent
// line), 查找模块… (the port, rate and station found,
// or nothing) and 关于 (version, settings, every key and entry).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "ModelFixture.h"
#include "sim/Tw17Model.h"
#include "support/MisbehavingPeer.h"
#include "support/ModuleAtStart.h"
#include "support/SimModulePeer.h"
#include "version/Version.h"
#include "window/About.h"
#include "window/Keys.h"
#include "window/Menus.h"
#include "window/ReadAll.h"

namespace windowtest {
namespace {

using window::MenuCommand;

class MenuCommandsTest : public ModelTest {
 protected:
  void Attach(int port, std::uint16_t station, std::uint16_t baudIndex) {
    sim::ModuleConfig config;
    config.station = station;
    config.baudIndex = baudIndex;
    module = std::make_unique<sim::Tw17Model>(config, 0);
    peer = std::make_unique<testsupport::SimModulePeer>(time, library, port, *module);
  }
  void StartOpen() {
    Start();
    window->SetText("Slaveaddr", "1");
    Open(0, "9600");
    ASSERT_TRUE(window->oComm()->PortOpen());
  }
  bool ReadAllRunning() { return window->Model().ReadAll()->Running(); }
  int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  std::unique_ptr<sim::Tw17Model> module;
  std::unique_ptr<testsupport::SimModulePeer> peer;
};

TEST_F(MenuCommandsTest, ReadAllFillsEveryFieldAsItsOwnReadDoesOneRequestAtATime) {
  library.AddPort(1);
  Attach(1, 1, sim::kDefaultBaudIndex);
  StartOpen();
  const std::vector<std::string_view> buttons = window::ReadAll::Buttons();
  ASSERT_EQ(buttons.size(), std::size(e2e::kExpectedReads));
  ASSERT_TRUE(window->Model().KeyPressed("F5", "Slaveaddr"));
  ASSERT_TRUE(ReadAllRunning());
  std::size_t mostOutstanding = 0;
  ASSERT_TRUE(time.RunUntil(
      [&] {
        mostOutstanding = std::max(mostOutstanding, window->Protocol()->OutstandingRequests());
        return !ReadAllRunning();
      },
      30000));
  EXPECT_EQ(mostOutstanding, 1u);
  EXPECT_TRUE(Monitor().ends_with("全部读取完成: 14 项\r\n")) << Monitor();
  EXPECT_EQ(Count(Monitor(), "全部读取: 开始, 14 项"), 1);
  EXPECT_EQ(Count(Monitor(), "无应答"), 0);

  // The replies, in the reading order of the buttons, each 300 ms (the take) and a poll after
  // the one before it.
  const auto& sent = peer->Sent();
  ASSERT_EQ(sent.size(), buttons.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(std::string(buttons[i]));
    EXPECT_EQ(sent[i].frame[2], 2) << "one register";
    if (i == 0) continue;
    const std::uint64_t gap = sent[i].startMs - sent[i - 1].arrivedMs;
    EXPECT_GE(gap, 300u);
    EXPECT_LE(gap, 300u + window::ReadAll::kPollMs + 50u);  // and the request on the line
  }
  // Every value as the module's read shows it.
  for (const e2e::ExpectedRead& expected : e2e::kExpectedReads) {
    SCOPED_TRACE(std::string(expected.field));
    const std::string text = window->Text(expected.field);
    switch (expected.kind) {
      case e2e::ExpectedRead::Exact: EXPECT_EQ(text, expected.text); break;
      case e2e::ExpectedRead::Tenths:
      case e2e::ExpectedRead::Whole: {
        const double value = std::strtod(text.c_str(), nullptr) *
                             (expected.kind == e2e::ExpectedRead::Whole ? 1.0 : 10.0);
        EXPECT_GE(value, expected.kind == e2e::ExpectedRead::Whole ? expected.lo : expected.lo * 10);
        EXPECT_LE(value, expected.kind == e2e::ExpectedRead::Whole ? expected.hi : expected.hi * 10);
        break;
      }
      case e2e::ExpectedRead::HardwareId: EXPECT_FALSE(text.empty() || text == " "); break;
      case e2e::ExpectedRead::Indicator: break;
    }
  }
  EXPECT_EQ(window->At("autosenden").colour, 0u);  // auto-send off: black
}

// A read still out when 全部读取 starts is answered before its first press goes out: on a
// module that answers twice, that press (the same read, the temperature's) would take the
// other's second copy for its own answer, and its own two answers would then come unasked, as
// automatic sending does, so that the reads after it were withheld.
TEST_F(MenuCommandsTest, ReadAllWaitsForARequestAlreadyOutBeforeItsFirstPress) {
  library.AddPort(1);
  testsupport::MisbehavingPeer twice(time, library, 1, {.name = "twice", .twice = true}, 1);
  twice.VaryTemperature();  // each answer's temperature its own
  StartOpen();
  const std::string_view first = window::ReadAll::Buttons().front();
  ASSERT_EQ(first, "Command8");  // 实时温度's read
  window->Click(first);
  ASSERT_EQ(window->Protocol()->OutstandingRequests(), 1u);
  window->Model().Command(MenuCommand::ReadAll);
  ASSERT_TRUE(ReadAllRunning());
  std::size_t mostOutstanding = 0;
  ASSERT_TRUE(time.RunUntil(
      [&] {
        mostOutstanding = std::max(mostOutstanding, window->Protocol()->OutstandingRequests());
        return !ReadAllRunning();
      },
      30000));
  EXPECT_EQ(mostOutstanding, 1u);
  EXPECT_TRUE(Monitor().ends_with("全部读取完成: 14 项\r\n")) << Monitor();
  EXPECT_EQ(Count(Monitor(), "自动发送可能已开启"), 0) << Monitor();
  EXPECT_EQ(Count(Monitor(), "无应答"), 0);
  // 实时温度 shows the answer to 全部读取's own read of it, the second temperature sent.
  ASSERT_EQ(twice.TemperaturesSent().size(), 2u);
  const std::uint16_t own = twice.TemperaturesSent()[1].value;
  EXPECT_EQ(std::lround(std::strtod(window->Text("TC").c_str(), nullptr) * 10), own)
      << window->Text("TC");
  // Every request answered once, its copy told as such.
  EXPECT_EQ(twice.Answered(), 15u);
  EXPECT_EQ(Count(Monitor(), "重复的应答"), 15);
}

TEST_F(MenuCommandsTest, EscStopsReadAllAndNothingMoreIsSent) {
  library.AddPort(1);
  Attach(1, 1, sim::kDefaultBaudIndex);
  StartOpen();
  window->Model().Command(MenuCommand::ReadAll);
  time.AdvanceBy(1000);
  ASSERT_TRUE(ReadAllRunning());
  EXPECT_FALSE(window->Model().CommandEnabled(MenuCommand::ReadAll));
  EXPECT_TRUE(window->Model().KeyPressed("Esc", "txtMonitor"));
  EXPECT_FALSE(ReadAllRunning());
  const std::size_t sentAtStop = peer->Sent().size();
  time.AdvanceBy(5000);
  EXPECT_LE(peer->Sent().size(), sentAtStop + 1);  // the last request's own reply at most
  EXPECT_NE(Monitor().find("全部读取已停止: 3/14"), std::string::npos) << Monitor();
  EXPECT_FALSE(window->Model().KeyPressed("Esc", "txtMonitor"));  // nothing runs any more
  EXPECT_TRUE(window->oComm()->PortOpen());
}

TEST_F(MenuCommandsTest, ReadAllOnASilentLineWaitsForEachNoAnswer) {
  library.AddPort(1);
  StartOpen();
  const std::uint64_t start = time.Now();
  window->Model().Command(MenuCommand::ReadAll);
  ASSERT_TRUE(time.RunUntil([&] { return !ReadAllRunning(); }, 60000));
  EXPECT_EQ(Count(Monitor(), "无应答"), 14);
  EXPECT_GE(time.Now() - start, 13u * pipeline::ReplyMatcher::kExpiryMs);
  EXPECT_TRUE(Monitor().ends_with("全部读取完成: 14 项\r\n"));
}

TEST_F(MenuCommandsTest, ReadAllWithThePortClosedSaysSoAndSendsNothing) {
  library.AddPort(1);
  Start();
  dialogs.Expect({"串口未打开!", "", platform::MsgIcon::Information});
  window->Model().KeyPressed("F5", "");
  EXPECT_FALSE(ReadAllRunning());
  EXPECT_EQ(Monitor(), std::string(window::kMonitorStartText));
}

TEST_F(MenuCommandsTest, ReadAllStopsWhenThePortIsClosed) {
  library.AddPort(1);
  Attach(1, 1, sim::kDefaultBaudIndex);
  StartOpen();
  window->Model().Command(MenuCommand::ReadAll);
  time.AdvanceBy(800);
  Click("cmdClosePort");
  time.AdvanceBy(200);
  EXPECT_FALSE(ReadAllRunning());
  EXPECT_NE(Monitor().find("全部读取已停止: "), std::string::npos);
}

TEST_F(MenuCommandsTest, FindModuleSelectsThePortAndRateAndNamesTheStation) {
  library.AddPort(1);
  library.AddPort(3);
  Attach(3, 7, 6);  // 19200
  Start();
  ASSERT_TRUE(window->Model().CommandEnabled(MenuCommand::FindModule));
  window->Model().Command(MenuCommand::FindModule);
  ASSERT_TRUE(window->Detection()->Detecting());
  EXPECT_FALSE(window->Model().CommandEnabled(MenuCommand::FindModule));
  EXPECT_FALSE(window->Model().CommandEnabled(MenuCommand::ReadAll));
  ASSERT_TRUE(time.RunUntil([&] { return !window->Detection()->Detecting(); }, 600000));
  EXPECT_TRUE(Monitor().ends_with("在 COM3 19200 找到站号 7\r\n")) << Monitor();
  EXPECT_EQ(window->Text("ComboPort"), "COM3");
  EXPECT_EQ(window->Text("Combt"), "19200");
}

TEST_F(MenuCommandsTest, FindModuleWithNoModuleSaysNothingWasFound) {
  library.AddPort(1);
  Start();
  window->Model().Command(MenuCommand::FindModule);
  ASSERT_TRUE(time.RunUntil([&] { return !window->Detection()->Detecting(); }, 600000));
  EXPECT_TRUE(Monitor().ends_with("检测完成!\r\n未找到模块\r\n")) << Monitor();
}

TEST_F(MenuCommandsTest, FindModuleNeedsTheClosedPortAsTheHiddenButtonDoes) {
  library.AddPort(1);
  StartOpen();
  EXPECT_FALSE(window->Model().CommandEnabled(MenuCommand::FindModule));
  window->Model().Command(MenuCommand::FindModule);
  EXPECT_FALSE(window->Detection()->Detecting());
}

TEST_F(MenuCommandsTest, AboutTellsVersionSettingsAndEveryKeyAndEntry) {
  library.AddPort(1);
  Start();
  const std::string text = window::AboutText("");
  dialogs.Expect({text, "关于", platform::MsgIcon::Information});
  window->Model().Command(MenuCommand::About);
  EXPECT_NE(text.find("版本: " + std::string(version::Version())), std::string::npos);
  EXPECT_NE(text.find("构建日期: " + std::string(version::BuildDate())), std::string::npos);
  EXPECT_NE(text.find("许可: MIT"), std::string::npos);
  for (const window::MenuEntry& entry : window::kMainMenu) {
    EXPECT_NE(text.find(std::string(entry.text).substr(0, 6)), std::string::npos) << entry.text;
  }
  EXPECT_NE(text.find("全部读取 (F5)"), std::string::npos);
  for (const window::KeyBinding& binding : window::kKeyBindings) {
    if (binding.keys != "Return") {
      EXPECT_NE(text.find(binding.keys), std::string::npos) << binding.keys;
    }
  }
  EXPECT_NE(window::AboutText("/home/user/.config/tw17.ini").find("设置保存在: /home/user/.config/tw17.ini"),
            std::string::npos);
}

}  // namespace
}  // namespace windowtest
