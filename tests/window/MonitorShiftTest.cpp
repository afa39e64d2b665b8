// The monitor box for a whole shift, on the model: time stamps (off at the start, local time to
// the millisecond, in what is saved), a box that shows a bounded window of the log while the log
// keeps every line since the last CLR (the user's typing included) in a few bytes a line beyond
// its text, and 暂停滚动.
#include <string>

#include "ModelFixture.h"
#include "window/Menus.h"
#include "window/MonitorLog.h"

namespace windowtest {
namespace {

using window::MenuCommand;
using window::MonitorLog;

class MonitorShiftTest : public ModelTest {
 protected:
  void SetUp() override {
    library.AddPort(1);
    Start();
  }
  static std::string Line(int i) { return "接收: 01 03 02 00 FD 79 C5 #" + std::to_string(i); }
};

TEST_F(MonitorShiftTest, TimeStampsAreOffAtTheStartAndStampEachLoggedLineToTheMillisecond) {
  EXPECT_FALSE(window->Model().CommandChecked(MenuCommand::Timestamps));
  window->AppendMonitor("a");
  time.AdvanceBy(3 * 3600 * 1000 + 25 * 60 * 1000 + 7 * 1000 + 42);
  window->Model().Command(MenuCommand::Timestamps);
  EXPECT_TRUE(window->Model().CommandChecked(MenuCommand::Timestamps));
  window->AppendMonitor("发送: \r\n01 03 00 00 00 01 84 0A");
  time.AdvanceBy(1);
  window->AppendMonitor("b");
  window->Model().Command(MenuCommand::Timestamps);
  window->AppendMonitor("c");
  EXPECT_EQ(Monitor(), std::string(window::kMonitorStartText) +
                           "a\r\n"
                           "2026-12-31 11:25:07.042 发送: \r\n01 03 00 00 00 01 84 0A\r\n"
                           "2026-12-31 11:25:07.043 b\r\n"
                           "c\r\n");
  EXPECT_EQ(window::StampText({2027, 1, 2, 0, 0, 9, 5}), "2027-01-02 00:00:09.005 ");
}

TEST_F(MonitorShiftTest, TheBoxShowsABoundedWindowAndTheLogKeepsEveryLineSinceClr) {
  const int lines = 3 * MonitorLog::kBoxLines + 123;
  std::string expected(window::kMonitorStartText);
  std::size_t text = 0;
  for (int i = 0; i < lines; ++i) {
    window->AppendMonitor(Line(i));
    expected += Line(i) + "\r\n";
    text += Line(i).size() + 2;
    ASSERT_LE(window::LineEnds(window->BoxText()), MonitorLog::kBoxLines) << i;
  }
  EXPECT_GE(window::LineEnds(window->BoxText()), MonitorLog::kBoxLines - MonitorLog::kDropLines);
  EXPECT_TRUE(window->BoxText().ends_with(Line(lines - 1) + "\r\n"));
  EXPECT_EQ(Monitor(), expected);
  EXPECT_EQ(window->MonitorHistory().Size() + window->BoxText().size(), expected.size());
  // The kept lines cost their text and at most one chunk's unused room.
  EXPECT_LE(window->MonitorHistory().Capacity(), window->MonitorHistory().Size() + MonitorLog::kChunkBytes + 1024);

  Click("Command23");  // CLR
  EXPECT_EQ(Monitor(), " ");
  EXPECT_EQ(window->MonitorHistory().Size(), 0u);
  window->AppendMonitor("after");
  EXPECT_EQ(Monitor(), " after\r\n");
}

TEST_F(MonitorShiftTest, WhatTheUserTypedStaysInTheLogWhenItLeavesTheBox) {
  window->Type("txtMonitor", window->BoxText() + "note: sensor replaced\r\n");
  for (int i = 0; i < MonitorLog::kBoxLines + 10; ++i) window->AppendMonitor(Line(i));
  EXPECT_GT(window->MonitorHistory().Size(), 0u);
  EXPECT_EQ(window->BoxText().find("note: sensor replaced"), std::string::npos);
  EXPECT_EQ(Monitor().find(std::string(window::kMonitorStartText) + "note: sensor replaced\r\n" +
                           Line(0) + "\r\n"),
            0u);
}

TEST_F(MonitorShiftTest, PauseScrollKeepsAppendingWithoutFollowingTheEnd) {
  window->AppendMonitor("a");
  EXPECT_TRUE(window->LastAppendFollowed());
  window->Model().Command(MenuCommand::PauseScroll);
  EXPECT_TRUE(window->Model().CommandChecked(MenuCommand::PauseScroll));
  window->AppendMonitor("b");
  EXPECT_FALSE(window->LastAppendFollowed());
  EXPECT_TRUE(Monitor().ends_with("a\r\nb\r\n"));
  window->Model().Command(MenuCommand::PauseScroll);
  window->AppendMonitor("c");
  EXPECT_TRUE(window->LastAppendFollowed());
}

}  // namespace
}  // namespace windowtest
