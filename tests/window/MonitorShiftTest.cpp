// The monitor box for a whole shift, on the model: time stamps (off at the start, local time to
// the millisecond, in what is saved), a box that shows a bounded window of the log while the log
// keeps every line since the last CLR (the user's typing included) in a few bytes a line beyond
// its text, and 暂停滚动.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ModelFixture.h"
#include "window/Menus.h"
#include "window/MonitorLog.h"

namespace windowtest {
namespace {

using window::MenuCommand;
using window::MonitorLog;

// Drives the monitor box through a fake window on virtual time, so time stamps come out exact.
// Appended lines go to the box; when it grows too long, its oldest lines move to the history, and
// Monitor() returns both parts as one text while BoxText() returns the shown part. Menu commands
// switch stamps, scrolling and recording. Recording writes the lines to a file the chooser names,
// with stamps that don't depend on the box's own setting.
class MonitorShiftTest : public ModelTest {
 protected:
  void SetUp() override {
    library.AddPort(1);
    Start();
  }
  // The number at the end makes each line unique, so a lost, repeated or reordered line shows up
  // in a comparison.
  static std::string Line(int i) { return "接收: 01 03 02 00 FD 79 C5 #" + std::to_string(i); }
};

TEST_F(MonitorShiftTest, TimeStampsAreOffAtTheStartAndStampEachLoggedLineToTheMillisecond) {
  EXPECT_FALSE(window->Model().CommandChecked(MenuCommand::Timestamps));
  window->AppendMonitor("a");
  // The virtual clock starts at 08:00:00.000 local time, so 3 h 25 min 7.042 s later it reads
  // 11:25:07.042.
  time.AdvanceBy(3 * 3600 * 1000 + 25 * 60 * 1000 + 7 * 1000 + 42);
  window->Model().Command(MenuCommand::Timestamps);
  EXPECT_TRUE(window->Model().CommandChecked(MenuCommand::Timestamps));
  // One append that holds a line end of its own gets a single stamp, at its front; the bytes on
  // the second line stay bare.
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
  // Each field is padded with zeros to a fixed width (5 ms gives .005), and the trailing space
  // parts the stamp from the line.
  EXPECT_EQ(window::StampText({2027, 1, 2, 0, 0, 9, 5}), "2027-01-02 00:00:09.005 ");
}

TEST_F(MonitorShiftTest, TheBoxShowsABoundedWindowAndTheLogKeepsEveryLineSinceClr) {
  // Three times the box's limit and a bit more makes the box drop lines repeatedly, not just once.
  const int lines = 3 * MonitorLog::kBoxLines + 123;
  std::string expected(window::kMonitorStartText);
  std::size_t text = 0;
  for (int i = 0; i < lines; ++i) {
    window->AppendMonitor(Line(i));
    expected += Line(i) + "\r\n";
    text += Line(i).size() + 2;
    ASSERT_LE(window::LineEnds(window->BoxText()), MonitorLog::kBoxLines) << i;
  }
  // Lines leave in blocks, so the box may hold fewer than its limit, but no more than kDropLines
  // fewer.
  EXPECT_GE(window::LineEnds(window->BoxText()), MonitorLog::kBoxLines - MonitorLog::kDropLines);
  EXPECT_TRUE(window->BoxText().ends_with(Line(lines - 1) + "\r\n"));
  EXPECT_EQ(Monitor(), expected);
  // The history holds just what has left the box. The two sizes add up to the whole text, so no
  // byte is lost or kept twice.
  EXPECT_EQ(window->MonitorHistory().Size() + window->BoxText().size(), expected.size());
  // The kept lines cost their text and at most one chunk's unused room.
  EXPECT_LE(window->MonitorHistory().Capacity(), window->MonitorHistory().Size() + MonitorLog::kChunkBytes + 1024);

  Click("Command23");  // CLR
  // CLR leaves a single space in the box, not an empty text, and the next line is appended right
  // after it.
  EXPECT_EQ(Monitor(), " ");
  EXPECT_EQ(window->MonitorHistory().Size(), 0u);
  window->AppendMonitor("after");
  EXPECT_EQ(Monitor(), " after\r\n");
}

TEST_F(MonitorShiftTest, WhatTheUserTypedStaysInTheLogWhenItLeavesTheBox) {
  // Type replaces the whole text of the box, so the present text is passed back with the note at
  // its end.
  window->Type("txtMonitor", window->BoxText() + "note: sensor replaced\r\n");
  for (int i = 0; i < MonitorLog::kBoxLines + 10; ++i) window->AppendMonitor(Line(i));
  EXPECT_GT(window->MonitorHistory().Size(), 0u);
  EXPECT_EQ(window->BoxText().find("note: sensor replaced"), std::string::npos);
  // Position 0 means the whole text begins with this: the start text, the typed note, then the
  // first logged line, in that order.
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
  // Pausing changes whether the box follows its end, not what is appended: \"b\" is still in the
  // text below.
  EXPECT_FALSE(window->LastAppendFollowed());
  EXPECT_TRUE(Monitor().ends_with("a\r\nb\r\n"));
  window->Model().Command(MenuCommand::PauseScroll);
  window->AppendMonitor("c");
  EXPECT_TRUE(window->LastAppendFollowed());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RecordTest : public MonitorShiftTest {
 protected:
  void SetUp() override {
    // This override hides the base SetUp, so it must be called here, or there would be no port and
    // no window.
    MonitorShiftTest::SetUp();
    dir = std::filesystem::temp_directory_path() /
          ("tw17-record-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run left under the same name, so the file tests start from an empty
    // folder.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(RecordTest, EveryLoggedLineIsInTheFileTimeStampedAsSoonAsItIsLogged) {
  const auto file = dir / "shift.txt";
  fileChooser.answer = file.string();
  window->AppendMonitor("before");
  time.AdvanceBy(1500);
  window->Model().Command(MenuCommand::RecordToFile);
  EXPECT_TRUE(window->Model().CommandChecked(MenuCommand::RecordToFile));
  // Read while recording is still on: the opening line must have reached the file by now, not when
  // it is closed.
  EXPECT_EQ(ReadFile(file), "2026-12-31 08:00:01.500 连续记录开始\r\n");
  time.AdvanceBy(250);
  window->AppendMonitor("发送: \r\n01 03 00 00 00 01 84 0A");
  // In the file already, with the box's lines untouched (no time stamps asked for there).
  EXPECT_EQ(ReadFile(file), "2026-12-31 08:00:01.500 连续记录开始\r\n"
                            "2026-12-31 08:00:01.750 发送: \r\n01 03 00 00 00 01 84 0A\r\n");
  EXPECT_TRUE(Monitor().ends_with("发送: \r\n01 03 00 00 00 01 84 0A\r\n"));
  window->Model().Command(MenuCommand::RecordToFile);
  EXPECT_FALSE(window->Model().CommandChecked(MenuCommand::RecordToFile));
  window->AppendMonitor("after");
  EXPECT_EQ(ReadFile(file).find("after"), std::string::npos);
  EXPECT_EQ(ReadFile(file).find("before"), std::string::npos);
  // Stopping logs a line of its own in the box that names the file, so \"after\" follows that
  // notice.
  EXPECT_TRUE(Monitor().ends_with("连续记录已停止: " + file.string() + "\r\nafter\r\n"));
}

TEST_F(RecordTest, AFileThatCannotBeWrittenIsToldAndNothingIsRecorded) {
  fileChooser.answer = (dir / "no such folder" / "shift.txt").string();
  // The expected box is set before the command that raises it, and takes its path from the
  // chooser's answer.
  dialogs.Expect({"无法写入文件“" + *fileChooser.answer + "”: 文件夹不存在", "连续记录到文件",
                  platform::MsgIcon::Warning});
  window->Model().Command(MenuCommand::RecordToFile);
  EXPECT_FALSE(window->Model().CommandChecked(MenuCommand::RecordToFile));
  window->AppendMonitor("x");
}

TEST_F(RecordTest, ACancelledChoiceStartsNothing) {
  // The chooser has been given no answer, which stands for a cancelled dialog.
  window->Model().Command(MenuCommand::RecordToFile);
  EXPECT_EQ(fileChooser.asked, 1);
  EXPECT_FALSE(window->Model().CommandChecked(MenuCommand::RecordToFile));
}

}  // namespace
}  // namespace windowtest
