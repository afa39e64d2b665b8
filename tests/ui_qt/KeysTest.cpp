// The Qt window's keys as a user presses them: Esc anywhere (the monitor box too) ends nothing,
// Tab and Shift+Tab leave the monitor box and walk window::TabOrder(), Return in a setting's
// field presses its "设置" and in the monitor box starts a new line, the port panel's Alt keys,
// closing the window asks nothing, F5 reaches 全部读取, Ctrl+T opens 温度曲线; the form's context menu from the model's
// table. What each key and entry does is tested on the model.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include "WindowFixture.h"
#include "ui_qt/QtCurveWindow.h"
#include "window/About.h"
#include "window/Keys.h"
#include <QMenu>
#include "window/Layout.h"
#include "window/Menus.h"

namespace apptest {
namespace {

// Sends real key clicks to the shown window and checks where the focus, the text, the port and the
// menu end up. StartActive shows the window and waits until it is the active one, because Key
// sends to the application's focus widget and needs one to exist. Each test first puts the focus
// on a control, presses keys, and reads the result through Focused or the window's by-name access.
// SetUp registers one port before the window starts, so list index 0 is the port that Open and the
// Alt keys work on.
class QtKeysTest : public WindowTest {
 protected:
  void SetUp() override { library.AddPort(1, "/dev/ttyUSB0"); }
  void StartActive() {
    Start();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  // Climbs from the focus widget to the nearest ancestor with an object name, so an unnamed inner
  // part counts as its control. Gives an empty string when nothing has the focus or no ancestor is
  // named.
  std::string Focused() {
    QWidget* w = QApplication::focusWidget();
    while (w != nullptr && w->objectName().isEmpty()) w = w->parentWidget();
    return w ? w->objectName().toStdString() : std::string();
  }
  // Looks the target up on each call, so a key follows the focus that the key before it moved. A
  // failed assert leaves only this helper; the calling test runs on.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
  }
  QPlainTextEdit* Box() { return qobject_cast<QPlainTextEdit*>(window->Control("txtMonitor")); }
};

TEST_F(QtKeysTest, EscInTheMonitorBoxAndEverywhereElseEndsNothing) {
  StartActive();
  Open(0, "9600");
  for (std::string_view name : window::TabOrder()) {
    QWidget* w = window->Control(name);
    // A disabled control does not take the focus, so Esc would go to the control before it a
    // second time.
    if (!w->isEnabled()) continue;
    w->setFocus();
    Key(Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible()) << name;
  }
  EXPECT_TRUE(window->Model().Loaded());
  EXPECT_TRUE(window->oComm()->PortOpen());
  EXPECT_EQ(window->Text("txtMonitor"), std::string(window::kMonitorStartText));
}

TEST_F(QtKeysTest, TabAndShiftTabLeaveTheMonitorBoxWithoutTypingIntoIt) {
  StartActive();
  Box()->setFocus();
  Key(Qt::Key_Tab);
  EXPECT_EQ(Focused(), "ComboPort");
  Box()->setFocus();
  // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), "Command23");
  EXPECT_EQ(window->Text("txtMonitor"), std::string(window::kMonitorStartText));
}

TEST_F(QtKeysTest, TabWalksTheEnabledControlsInTheLayoutsOrder) {
  StartActive();
  std::vector<std::string> expected;
  for (std::string_view name : window::TabOrder()) {
    if (window->Control(name)->isEnabled()) expected.emplace_back(name);
  }
  window->Control(expected.front())->setFocus();
  std::vector<std::string> walked{Focused()};
  // Starts at 1 because the first control got its focus by hand: with n enabled controls there are
  // n - 1 Tabs, and the step from the last back to the first is not taken.
  for (std::size_t i = 1; i < expected.size(); ++i) {
    Key(Qt::Key_Tab);
    walked.push_back(Focused());
  }
  EXPECT_EQ(walked, expected);
}

TEST_F(QtKeysTest, ReturnInAFieldPressesItsSetButtonAndInTheMonitorBoxStartsALine) {
  StartActive();
  Open(0, "9600");
  // Both values show up in the frame checked below: address 1 is its first byte, 01, and the 5 is
  // the register value 00 05. The last two bytes, 18 09, are the Modbus RTU check sum.
  window->SetText("Slaveaddr", "1");
  window->SetText("fhGPRSaddr", "5");
  window->Control("fhGPRSaddr")->setFocus();
  Key(Qt::Key_Return);
  EXPECT_TRUE(window->Text("txtMonitor").ends_with("发送: \r\n01 06 00 01 00 05 18 09\r\n"))
      << window->Text("txtMonitor");
  Box()->setFocus();
  // With the caret at the end the new line comes after all the text; anywhere else it would split
  // a line and the comparison with the old text plus one line end would fail.
  Box()->moveCursor(QTextCursor::End);
  const std::string before = window->Text("txtMonitor");
  Key(Qt::Key_Return);
  EXPECT_EQ(window->Text("txtMonitor"), before + "\r\n");
}

TEST_F(QtKeysTest, AltKeysOfThePortPanel) {
  StartActive();
  window->Control("Slaveaddr")->setFocus();
  Key(Qt::Key_P, Qt::AltModifier);
  EXPECT_EQ(Focused(), "ComboPort");
  ASSERT_TRUE(window->SetListIndex("ComboPort", 0));
  Key(Qt::Key_B, Qt::AltModifier);
  EXPECT_EQ(Focused(), "Combt");
  Key(Qt::Key_O, Qt::AltModifier);
  EXPECT_TRUE(window->oComm()->PortOpen());
  // Opening moves the focus from Combt to the close button.
  EXPECT_EQ(Focused(), "cmdClosePort");
  Key(Qt::Key_C, Qt::AltModifier);
  EXPECT_FALSE(window->oComm()->PortOpen());
}

TEST_F(QtKeysTest, ClosingTheWindowAsksNothing) {
  StartActive();
  Open(0, "9600");
  window->AppendMonitor("unsaved");
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(dialogs.Shown().empty());
  EXPECT_EQ(window->oComm(), nullptr);
}

TEST_F(QtKeysTest, F5ReachesReadAllWhichTellsThePortIsClosed) {
  StartActive();
  window->Control("Slaveaddr")->setFocus();
  // Set up before the key, because keyClick handles the press before it returns.
  dialogs.Expect({"串口未打开!", "", platform::MsgIcon::Information});
  Key(Qt::Key_F5);
}

TEST_F(QtKeysTest, CtrlTOpensTheCurveWindowAndTOnItsOwnTypes) {
  StartActive();
  Box()->setFocus();
  // Plain T goes first, while no curve window exists yet, so the null check shows that the
  // shortcut needs Ctrl.
  Key(Qt::Key_T);
  EXPECT_EQ(window->CurveWindow(), nullptr);
  Key(Qt::Key_T, Qt::ControlModifier);
  ASSERT_NE(window->CurveWindow(), nullptr);
  EXPECT_TRUE(window->CurveWindow()->isVisible());
  EXPECT_TRUE(window->Model().Curve()->Attached());
}

TEST_F(QtKeysTest, TheFormsMenuHoldsTheModelsEntries) {
  using window::MainMenuPosition;
  using window::MenuCommand;
  Start();
  std::unique_ptr<QMenu> menu(window->CreateMainMenu());
  const QList<QAction*> actions = menu->actions();
  // Separators are actions of a QMenu too, so the count and the positions from MainMenuPosition
  // include them; that is why a separator is looked for at the position before its entry.
  ASSERT_EQ(actions.size(), window::MainMenuItemCount());
  for (const window::MenuEntry& entry : window::kMainMenu) {
    const int at = MainMenuPosition(entry.command);
    if (entry.separatorBefore) {
      EXPECT_TRUE(actions[at - 1]->isSeparator()) << entry.text;
    }
    // The tab divides the caption from the key shown beside it; an entry without keys must have no
    // tab at all.
    const std::string keys = entry.keys.empty() ? "" : "\t" + std::string(entry.keys);
    EXPECT_EQ(actions[at]->text().toStdString(), std::string(entry.text) + keys);
    EXPECT_EQ(actions[at]->isCheckable(), entry.toggle) << entry.text;
  }
  EXPECT_EQ(actions[MainMenuPosition(MenuCommand::ReadAll)]->text(), "全部读取\tF5");
  EXPECT_EQ(actions[MainMenuPosition(MenuCommand::Statistics)]->text(), "通讯统计\tF7");
  EXPECT_EQ(actions[MainMenuPosition(MenuCommand::TemperatureCurve)]->text(), "温度曲线\tCtrl+T");
  QAction* stamps = actions[MainMenuPosition(MenuCommand::Timestamps)];
  EXPECT_FALSE(stamps->isChecked());
  EXPECT_TRUE(actions[MainMenuPosition(MenuCommand::FindModule)]->isEnabled());
  stamps->trigger();
  EXPECT_TRUE(window->Model().CommandChecked(MenuCommand::Timestamps));
  dialogs.Expect({window::AboutText(store.Location("tw17")), "关于", platform::MsgIcon::Information});
  actions[MainMenuPosition(MenuCommand::About)]->trigger();
  // 保存配置… and 载入配置… reach the model, which tells the closed port before any dialog.
  for (const MenuCommand command : {MenuCommand::SaveProfile, MenuCommand::LoadProfile}) {
    dialogs.Expect({"串口未打开!", "", platform::MsgIcon::Information});
    actions[MainMenuPosition(command)]->trigger();
  }
  Open(0, "9600");
  // The first menu was made with the port closed and had this entry enabled, so the open port is
  // checked on a new one.
  menu.reset(window->CreateMainMenu());
  // 查找模块… needs a closed port
  EXPECT_FALSE(menu->actions()[MainMenuPosition(MenuCommand::FindModule)]->isEnabled());
}

}  // namespace
}  // namespace apptest
