// The monitor box's context menu: its standard entries and "保存到文件…" at the end, which
// writes the box's text to the chosen file or warns that it cannot.
#include <QAction>
#include <QMenu>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "WindowFixture.h"
#include "ui_qt/MonitorBox.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

class MonitorSaveTest : public WindowTest {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tw17_monitor_save_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    library.AddPort(1);
    Start();
    box = static_cast<ui_qt::MonitorBox*>(window->Control("txtMonitor"));
  }
  void TearDown() override { fs::remove_all(dir); }

  std::unique_ptr<QMenu> Menu() { return std::unique_ptr<QMenu>(box->CreateContextMenu({5, 5})); }
  QAction* SaveEntry(QMenu& menu) {
    const QList<QAction*> actions = menu.actions();
    return actions.isEmpty() ? nullptr : actions.back();
  }
  static std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path dir;
  ui_qt::MonitorBox* box = nullptr;
};

TEST_F(MonitorSaveTest, TheMenuIsTheStandardOneWithTheSaveEntryAtItsEnd) {
  const std::unique_ptr<QMenu> menu = Menu();
  QAction* save = SaveEntry(*menu);
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->text(), QStringLiteral("保存到文件…"));
  EXPECT_TRUE(save->isEnabled());
  // Copy, paste, select all and the rest stay: more entries than ours and its separator.
  const std::unique_ptr<QMenu> standard(box->createStandardContextMenu());
  EXPECT_EQ(menu->actions().size(), standard->actions().size() + 2);
}

TEST_F(MonitorSaveTest, SavingWritesTheBoxAsUtf8WithCrLf) {
  window->AppendMonitor("发送: ");
  window->AppendMonitor("01 03 00 00 00 01 84 0A");
  const fs::path file = dir / "monitor.txt";
  fileChooser.answer = file.string();
  SaveEntry(*Menu())->trigger();
  EXPECT_EQ(fileChooser.asked, 1);
  EXPECT_EQ(ReadBytes(file), window->Text("txtMonitor"));
  EXPECT_EQ(ReadBytes(file),
            "本软件不支持43000波特率\r\n自动查找功能只能接一个设备\r\n发送: \r\n"
            "01 03 00 00 00 01 84 0A\r\n");
  // The box itself is as it was.
  EXPECT_TRUE(window->Text("txtMonitor").ends_with("84 0A\r\n"));
}

TEST_F(MonitorSaveTest, AnUnwritablePathGivesOneWarningAndTheBoxStays) {
  const std::string before = window->Text("txtMonitor");
  const std::string path = (dir / "no-such-folder" / "monitor.txt").string();
  fileChooser.answer = path;
  dialogs.Expect({"无法保存到文件“" + path + "”: 文件夹不存在", "保存到文件",
                  platform::MsgIcon::Warning});
  SaveEntry(*Menu())->trigger();
  EXPECT_EQ(window->Text("txtMonitor"), before);
}

TEST_F(MonitorSaveTest, ACancelledDialogDoesNothing) {
  SaveEntry(*Menu())->trigger();  // fileChooser answers nullopt
  EXPECT_EQ(fileChooser.asked, 1);
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
}  // namespace apptest
