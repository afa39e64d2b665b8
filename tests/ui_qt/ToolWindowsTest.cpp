// The Qt window's small windows: 通讯统计 opened by its key shows the model's rows and resets
// them with its button; 发送自定义帧 sends the typed frame with or without its CRC through the
// model. What they count and send is tested on the model.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "WindowFixture.h"
#include "sim/Tw17Model.h"
#include "support/SimModulePeer.h"
#include "ui_qt/QtToolWindows.h"

namespace apptest {
namespace {

// Drives the whole main window over a simulated serial line on which a Tw17Model answers at port
// 1. SetUp puts the port and the peer in place; StartOpen, called first in each test, builds the
// window and opens the port at 9600. Advancing virtual time then carries requests and replies. The
// peer is declared after the module it was given, so it is destroyed first.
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
  // Matches the caption, unlike Click, which takes a control name; the first match wins, and null
  // means there is none.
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
  // focusWidget is null while no window of the application is active, so the key has to wait for
  // activation.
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
  // Seven bytes make a one-register reply: address, function, byte count, two of data, two of CRC.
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

TEST_F(QtToolWindowsTest, TheTypedFrameGoesOutWithItsCrcWhenTickedAndBadTextIsRefused) {
  StartOpen();
  window->Model().Command(window::MenuCommand::TypedFrame);
  ui_qt::QtTypedFrameWindow* typed = window->TypedFrameWindow();
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->windowTitle(), "发送自定义帧");
  EXPECT_TRUE(typed->CrcBox()->isChecked());
  typed->HexField()->setText("010300000001");
  QTest::keyClick(typed->HexField(), Qt::Key_Return);
  time.AdvanceBy(1000);
  typed->CrcBox()->setChecked(false);
  // With the box off nothing is added: these eight bytes already end in their CRC, 94 0B, whereas
  // the six typed above went out with 84 0A appended.
  typed->HexField()->setText("01 03 00 05 00 01 94 0B");
  Button(typed, "发送")->click();
  time.AdvanceBy(1000);
  const std::string monitor = window->Text("txtMonitor");
  EXPECT_NE(monitor.find("发送: \r\n01 03 00 00 00 01 84 0A\r\n"), std::string::npos);
  EXPECT_NE(monitor.find("发送: \r\n01 03 00 05 00 01 94 0B\r\n"), std::string::npos);
  EXPECT_EQ(peer->Sent().size(), 2u);
  dialogs.Expect({"“0”的位数为奇数: 每个字节两位十六进制数", "发送自定义帧",
                  platform::MsgIcon::Warning});
  // 0103 splits into two bytes, but the lone 0 has an odd number of digits, so the message quotes
  // that group.
  typed->HexField()->setText("0103 0");
  Button(typed, "发送")->click();
  // Leaves time for a frame to reach the peer, so the unchanged count shows that none was sent.
  time.AdvanceBy(1000);
  EXPECT_EQ(peer->Sent().size(), 2u);
}

}  // namespace
}  // namespace apptest
