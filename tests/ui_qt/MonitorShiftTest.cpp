// The Qt monitor box's part of a shift-long log: the box drops its first lines exactly as it
// had them, holds a bounded window while the window's text is the whole log, and an append
// with 暂停滚动 leaves the user's scrolling and caret alone. The rules are the model's.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include "WindowFixture.h"
#include "ui_qt/MonitorBox.h"
#include "window/Menus.h"
#include "window/MonitorLog.h"

namespace apptest {
namespace {

class QtMonitorShiftTest : public WindowTest {
 protected:
  void SetUp() override {
    library.AddPort(1, "/dev/ttyUSB0");
    Start();
    box = static_cast<ui_qt::MonitorBox*>(window->Control("txtMonitor"));
  }
  ui_qt::MonitorBox* box = nullptr;
};

TEST_F(QtMonitorShiftTest, DroppingFirstLinesGivesBackExactlyWhatWasRemoved) {
  window->SetText("txtMonitor", "l0\r\nl1\r\nl2\r\n");
  EXPECT_EQ(box->DropFirstLines(2), "l0\r\nl1\r\n");
  EXPECT_EQ(box->Text(), "l2\r\n");
  EXPECT_EQ(box->DropFirstLines(5), "l2\r\n");
  EXPECT_EQ(box->Text(), "");
}

TEST_F(QtMonitorShiftTest, TheBoxHoldsABoundedWindowOfTheWholeLog) {
  std::string expected(window::kMonitorStartText);
  const int lines = window::MonitorLog::kBoxLines * 2 + 7;
  for (int i = 0; i < lines; ++i) {
    const std::string line = "01 03 02 00 FD 79 C5 #" + std::to_string(i);
    window->AppendMonitor(line);
    expected += line + "\r\n";
  }
  EXPECT_LE(box->document()->blockCount(), window::MonitorLog::kBoxLines + 1);
  EXPECT_TRUE(window->Text("txtMonitor") == expected);
  EXPECT_EQ(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
}

TEST_F(QtMonitorShiftTest, PauseScrollLeavesTheUsersPlaceAndCaret) {
  for (int i = 0; i < 300; ++i) window->AppendMonitor("line " + std::to_string(i));
  window->Model().Command(window::MenuCommand::PauseScroll);
  box->verticalScrollBar()->setValue(0);
  QTextCursor caret(box->document()->findBlockByNumber(3));
  box->setTextCursor(caret);
  box->verticalScrollBar()->setValue(0);
  for (int i = 0; i < 50; ++i) window->AppendMonitor("more " + std::to_string(i));
  EXPECT_EQ(box->verticalScrollBar()->value(), 0);
  EXPECT_EQ(box->textCursor().blockNumber(), 3);
  EXPECT_TRUE(window->Text("txtMonitor").ends_with("more 49\r\n"));
}

}  // namespace
}  // namespace apptest
