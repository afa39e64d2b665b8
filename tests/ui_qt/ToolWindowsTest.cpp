// The Qt window's small windows: 通讯统计 opened by its key shows the model's rows and resets
// them with its button. What it counts is tested on the model.
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "WindowFixture.h"
#include "sim/Tw17Model.h"
#include "support/SimModulePeer.h"
#include "ui_qt/QtToolWindows.h"

namespace apptest {
namespace {

class QtToolWindowsTest : public WindowTest {
 protected:
  void SetUp() override {
    library.AddPort(1, "/dev/ttyUSB0");
    peer = std::make_unique<testsupport::SimModulePeer>(time, library, 1, module);
  }
  void StartOpen() {
    Start();
    window->SetText("Slaveaddr", "1");
    Open(0, "9600");
    ASSERT_TRUE(window->oComm()->PortOpen());
  }
  QPushButton* Button(QWidget* parent, const QString& text) {
    for (auto* button : parent->findChildren<QPushButton*>()) {
      if (button->text() == text) return button;
    }
    return nullptr;
  }

  sim::Tw17Model module{sim::ModuleConfig{}, 0};
  std::unique_ptr<testsupport::SimModulePeer> peer;
};

TEST_F(QtToolWindowsTest, F7OpensTheStatisticsWhichFollowTheLineAndReset) {
  StartOpen();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F7);
  ui_qt::QtStatsWindow* stats = window->StatsWindow();
  ASSERT_NE(stats, nullptr);
  EXPECT_TRUE(stats->isVisible());
  EXPECT_EQ(stats->windowTitle(), "通讯统计");
  EXPECT_EQ(stats->Value("应答"), "0");
  EXPECT_EQ(stats->Value("最后应答"), "无");
  Click("Command8");
  time.AdvanceBy(1000);
  stats->Refresh();  // its timer's work
  EXPECT_EQ(stats->Value("发送请求"), "1");
  EXPECT_EQ(stats->Value("应答"), "1");
  EXPECT_EQ(stats->Value("接收字节"), "7");
  EXPECT_TRUE(stats->Value("最后应答").endsWith("秒前)")) << stats->Value("最后应答").toStdString();
  QPushButton* reset = Button(stats, "重置");
  ASSERT_NE(reset, nullptr);
  reset->click();
  EXPECT_EQ(stats->Value("应答"), "0");
  EXPECT_EQ(stats->Value("发送请求"), "0");
  // Opened again: the same window.
  window->Model().Command(window::MenuCommand::Statistics);
  EXPECT_EQ(window->StatsWindow(), stats);
}

}  // namespace
}  // namespace apptest
