// Saving the monitor box's text: the bytes in the file, and what the user sees when the path
// cannot be written.
#include "window/MonitorFile.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ScriptedChooser final : public platform::FileChooser {
 public:
  std::optional<std::string> answer;
  std::vector<platform::SaveFileQuestion> asked;
  std::optional<std::string> ChooseSaveFile(const platform::SaveFileQuestion& question) override {
    asked.push_back(question);
    return answer;
  }
  std::optional<std::string> ChooseOpenFile(const platform::SaveFileQuestion&) override {
    ADD_FAILURE() << "the monitor's file is only saved";
    return std::nullopt;
  }
};

struct Shown {
  std::string text, title;
  platform::MsgIcon icon;
};

class ShownDialogs final : public platform::Dialogs {
 public:
  std::vector<Shown> shown;
  void MsgBox(const std::string& text, const std::string& title, platform::MsgIcon icon,
              platform::MsgButtons) override {
    shown.push_back({text, title, icon});
  }
};

class MonitorFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("tw17_monitor_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// The box as the window holds it after CLR and a read: CR LF line ends, Chinese prefixes.
constexpr std::string_view kBoxText =
    " 发送: \r\n01 03 00 00 00 01 84 0A\r\n接收: \r\n01 03 02 01 0F F8 00\r\n";

TEST_F(MonitorFileTest, TheFileHoldsTheBoxTextAsUtf8WithCrLf) {
  const fs::path file = dir / "log.txt";
  ASSERT_EQ(window::WriteMonitorFile(file.string(), kBoxText), std::nullopt);
  const std::string bytes = ReadBytes(file);
  EXPECT_EQ(bytes, kBoxText);
  // "发" is E5 8F 91 in UTF-8, right after the space the CLR left; no byte-order mark.
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x20\xE5\x8F\x91"));
  // Every LF has its CR.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "LF alone at " << i;
    }
  }
}

TEST_F(MonitorFileTest, LoneLineEndsBecomeCrLf) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"a\nb\n", "a\r\nb\r\n"},        // a front end whose text has LF only
      {"a\r\nb", "a\r\nb"},            // already CR LF: unchanged
      {"a\rb\r", "a\r\nb\r\n"},        // CR alone
      {"\n\r\n\r", "\r\n\r\n\r\n"},    // one line end each
      {"", ""},
      {"接收: ", "接收: "},
  };
  for (const Case& c : cases) EXPECT_EQ(window::ToCrLf(c.in), c.out) << c.in;
  const fs::path file = dir / "lf.txt";
  ASSERT_EQ(window::WriteMonitorFile(file.string(), "发送: \n01 06\n"), std::nullopt);
  EXPECT_EQ(ReadBytes(file), "发送: \r\n01 06\r\n");
}

TEST_F(MonitorFileTest, AnExistingFileIsReplacedWhole) {
  const fs::path file = dir / "old.txt";
  std::ofstream(file, std::ios::binary) << std::string(1000, 'x');
  ASSERT_EQ(window::WriteMonitorFile(file.string(), "short\r\n"), std::nullopt);
  EXPECT_EQ(ReadBytes(file), "short\r\n");
}

TEST_F(MonitorFileTest, AChineseFileNameIsWritten) {
  const fs::path file = dir / fs::path(u8"监视记录.txt");
  ASSERT_EQ(window::WriteMonitorFile((dir.string() + "/监视记录.txt"), kBoxText), std::nullopt);
  EXPECT_EQ(ReadBytes(file), kBoxText);
}

TEST_F(MonitorFileTest, AnUnwritablePathGivesItsCause) {
  std::ofstream(dir / "plain", std::ios::binary) << "x";
  // Causes that hold for root too: no permission check stands in the way of these.
  struct Case {
    std::string path;
    std::string cause;
  } cases[] = {
      {(dir / "missing" / "log.txt").string(), "文件夹不存在"},
      {"", "文件夹不存在"},
#ifndef _WIN32  // Windows names both of these "access denied"
      {(dir / "plain" / "log.txt").string(), "路径中有一项不是文件夹"},
      {dir.string(), "这是一个文件夹"},
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(window::WriteMonitorFile(c.path, kBoxText), c.cause) << c.path;
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_EQ(ReadBytes(dir / "plain"), "x");
}

TEST_F(MonitorFileTest, AFullDiskIsAFailureNotASuccess) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  // The open succeeds; only writing the bytes out fails.
  EXPECT_EQ(window::WriteMonitorFile("/dev/full", kBoxText), "磁盘已满");
}

TEST_F(MonitorFileTest, TheEntryAsksForAPathAndWritesThere) {
  ScriptedChooser chooser;
  ShownDialogs dialogs;
  const fs::path file = dir / "saved.txt";
  chooser.answer = file.string();
  EXPECT_TRUE(window::SaveMonitorToFile(kBoxText, chooser, dialogs));
  ASSERT_EQ(chooser.asked.size(), 1u);
  EXPECT_EQ(chooser.asked[0].title, "保存到文件");
  EXPECT_EQ(chooser.asked[0].suggestedName, "监视记录.txt");
  EXPECT_EQ(chooser.asked[0].typePattern, "*.txt");
  EXPECT_EQ(ReadBytes(file), kBoxText);
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(MonitorFileTest, ACancelledChoiceWritesNothingAndSaysNothing) {
  ScriptedChooser chooser;
  ShownDialogs dialogs;
  EXPECT_FALSE(window::SaveMonitorToFile(kBoxText, chooser, dialogs));
  EXPECT_EQ(chooser.asked.size(), 1u);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(MonitorFileTest, AnUnwritableChoiceShowsOneWarningNamingPathAndCause) {
  ScriptedChooser chooser;
  ShownDialogs dialogs;
  const std::string path = (dir / "missing" / "log.txt").string();
  chooser.answer = path;
  EXPECT_FALSE(window::SaveMonitorToFile(kBoxText, chooser, dialogs));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text, "无法保存到文件“" + path + "”: 文件夹不存在");
  EXPECT_EQ(dialogs.shown[0].title, "保存到文件");
  EXPECT_EQ(dialogs.shown[0].icon, platform::MsgIcon::Warning);
}

}  // namespace
