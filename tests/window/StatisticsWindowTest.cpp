// 通讯统计 on the window model: what its menu entry and key open, the rows live from the
// pipeline, the last reply's time and age, and reset.
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "sim/Tw17Model.h"
#include "support/SimModulePeer.h"
#include "window/Menus.h"
#include "window/StatsRows.h"

namespace windowtest {
namespace {

using StatisticsWindowTest = SimModuleModelTest;

// Checks the statistics window through the window model, with a simulated module answering on a
// virtual clock. Each test opens the port with StartOpen, acts through a menu command, a key or a
// button, and lets time pass so the exchange can finish. The rows are then read back from the
// model by label, which ties the tests to the exact label texts.
TEST_F(StatisticsWindowTest, TheMenuEntryAndItsKeyOpenTheWindow) {
  StartOpen();
  window->Model().Command(window::MenuCommand::Statistics);
  EXPECT_TRUE(window->Model().KeyPressed("F7", "Slaveaddr"));
  EXPECT_TRUE(window->Model().KeyPressed("F7", "txtMonitor"));
  EXPECT_EQ(window->toolWindows,
            (std::vector<window::ToolWindow>{window::ToolWindow::Statistics,
                                             window::ToolWindow::Statistics,
                                             window::ToolWindow::Statistics}));
}

TEST_F(StatisticsWindowTest, TheRowsFollowTheLineInTheirOrder) {
  StartOpen();
  window->Click("Command8");
  time.AdvanceBy(2500);
  std::vector<std::string> labels;
  for (const window::StatRow& row : window->Model().StatisticsRows()) {
    labels.emplace_back(row.label);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"发送请求", "应答", "无应答(超时)", "CRC或帧错误",
                                              "异常应答", "本地回显", "自动发送帧", "未请求的帧",
                                              "迟到的应答", "重复的应答", "发送字节", "接收字节",
                                              "最后应答"}));
  EXPECT_EQ(Row("发送请求"), "1");
  EXPECT_EQ(Row("应答"), "1");
  // The read request is 8 bytes with its CRC; the answer is 7: address, function, byte count, two
  // data bytes and two of CRC.
  EXPECT_EQ(Row("发送字节"), "8");
  EXPECT_EQ(Row("接收字节"), "7");
  EXPECT_EQ(Row("无应答(超时)"), "0");
}

TEST_F(StatisticsWindowTest, StatisticsShowTheLastReplysTimeAndAgeAndReset) {
  StartOpen();
  EXPECT_EQ(Row("最后应答"), "无");
  window->Click("Command8");
  time.AdvanceBy(3000);
  const std::string last = Row("最后应答");
  // "08:00:0S.mmm (A.B 秒前)", the local clock of the fixture is 08:00 at virtual time 0.
  ASSERT_EQ(last.size(), std::string("08:00:00.000 (2.3 秒前)").size()) << last;
  EXPECT_EQ(last.substr(0, 6), "08:00:");
  const int shownMs = std::stoi(last.substr(6, 2)) * 1000 + std::stoi(last.substr(9, 3));
  const int ageTenths = std::stoi(last.substr(14, 1)) * 10 + std::stoi(last.substr(16, 1));
  // Milliseconds within the current minute, comparable with the shown seconds because virtual time
  // 0 is a full minute.
  const auto nowMs = static_cast<int>(time.Now() % 60000);
  // The age is cut to tenths, not rounded: 2350 ms shows as 2.3 and leaves 50, so the remainder
  // lies between 0 and 99.
  EXPECT_LE(nowMs - shownMs - ageTenths * 100, 99) << last;
  EXPECT_GE(nowMs - shownMs - ageTenths * 100, 0) << last;
  EXPECT_GE(ageTenths, 20);
  window->Model().ResetStatistics();
  EXPECT_EQ(Row("应答"), "0");
  EXPECT_EQ(Row("最后应答"), "无");
}

}  // namespace
}  // namespace windowtest
