// The Win32 window's keys as the message loop of tw17.exe takes them (Win32MainWindow's
// PreTranslate, then TranslateMessage and DispatchMessage): Esc in the monitor box and in every
// control leaves the window as it was (a multi-line edit under the dialog manager closed it),
// Tab and Shift+Tab leave the monitor box and walk window::TabOrder(), Return in a setting's
// field presses its "设置" and in the monitor box starts a new line, the port panel's Alt keys,
// Alt+F4 closes the window asking nothing, F5 reaches 全部读取, Ctrl+T opens 温度曲线; the window's menu as the form's
// context menu and at the end of the system menu. What each key and entry does is tested on
// the model.
#include <vector>

#include "Win32WindowFixture.h"
#include "ui_win32/Win32CurveWindow.h"
#include "window/About.h"
#include "window/Keys.h"
#include "window/Menus.h"
#include "window/MonitorLog.h"
#include "window/Layout.h"

namespace win32test {
namespace {

using testsupport::LineSettings;

class Win32KeysTest : public Win32WindowTest {
 protected:
  void SetUp() override {
    library.AddPort(1, "COM1");
    peer = &library.Attach(1, LineSettings{9600, serial::kDataBits8});
  }
  void TearDown() override {
    SetShift(false);
    SetControlKey(false);
  }
  // The loop of tw17.exe's WinMain, until nothing is left to do.
  void RunLoop() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (window->PreTranslate(msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // A key pressed and released while the focus is where it is.
  void Key(UINT vk, bool alt = false) {
    HWND focus = GetFocus();
    ASSERT_NE(focus, nullptr);
    const LPARAM altBit = alt ? (1 << 29) : 0;
    PostMessageW(focus, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, 1 | altBit);
    PostMessageW(focus, alt ? WM_SYSKEYUP : WM_KEYUP, vk,
                 static_cast<LPARAM>(1 | altBit | (1 << 30) | (1u << 31)));
    RunLoop();
  }
  static void SetShift(bool down) { SetKeyDown(VK_SHIFT, down); }
  static void SetControlKey(bool down) { SetKeyDown(VK_CONTROL, down); }
  static void SetKeyDown(int vk, bool down) {
    BYTE state[256] = {};
    GetKeyboardState(state);
    state[vk] = down ? 0x80 : 0;
    SetKeyboardState(state);
  }
  std::string Focused() { return window->FocusedControl(); }
  void Focus(const std::string& name) {
    SetFocus(Control(name));
    RunLoop();
  }

  testsupport::SimPeer* peer = nullptr;
};

TEST_F(Win32KeysTest, EscInTheMonitorBoxLeavesTheWindowOpenAndTheTextAsItWas) {
  Start();
  Open(0, "9600");
  const std::string monitor = Monitor();
  Focus("txtMonitor");
  ASSERT_EQ(Focused(), "txtMonitor");
  Key(VK_ESCAPE);
  Key(VK_ESCAPE);
  EXPECT_NE(window->Handle(), nullptr);
  EXPECT_TRUE(window->Model().Loaded());
  EXPECT_TRUE(library.IsOpen(1));
  EXPECT_EQ(Monitor(), monitor);
  EXPECT_EQ(Focused(), "txtMonitor");
}

TEST_F(Win32KeysTest, EscInEveryControlEndsNothing) {
  Start();
  Open(0, "9600");
  for (std::string_view name : window::TabOrder()) {
    if (!IsWindowEnabled(Control(std::string(name)))) continue;
    Focus(std::string(name));
    Key(VK_ESCAPE);
    ASSERT_NE(window->Handle(), nullptr) << name;
  }
  EXPECT_TRUE(library.IsOpen(1));
}

TEST_F(Win32KeysTest, TabAndShiftTabLeaveTheMonitorBoxWithoutTypingIntoIt) {
  Start();
  const std::string monitor = Monitor();
  Focus("txtMonitor");
  Key(VK_TAB);
  EXPECT_EQ(Focused(), "ComboPort");
  Focus("txtMonitor");
  SetShift(true);
  Key(VK_TAB);
  SetShift(false);
  EXPECT_EQ(Focused(), "Command23");
  EXPECT_EQ(Monitor(), monitor);
}

TEST_F(Win32KeysTest, TabWalksTheEnabledControlsInTheLayoutsOrder) {
  Start();
  std::vector<std::string> expected;
  for (std::string_view name : window::TabOrder()) {
    if (IsWindowEnabled(Control(std::string(name)))) expected.emplace_back(name);
  }
  Focus(expected.front());
  std::vector<std::string> walked{Focused()};
  for (std::size_t i = 1; i < expected.size(); ++i) {
    Key(VK_TAB);
    walked.push_back(Focused());
  }
  EXPECT_EQ(walked, expected);
}

TEST_F(Win32KeysTest, ReturnInAFieldPressesItsSetButtonAndInTheMonitorBoxStartsALine) {
  Start();
  Open(0, "9600");
  Type("Slaveaddr", "1");
  Type("fhGPRSaddr", "5");
  const std::size_t before = peer->Received().size();
  Focus("fhGPRSaddr");
  Key(VK_RETURN);
  time.AdvanceBy(50);
  ASSERT_EQ(peer->Received().size(), before + 1);
  EXPECT_EQ(peer->Received().back()[1], 0x06);
  Focus("txtMonitor");
  const HWND box = Control("txtMonitor");
  const int end = GetWindowTextLengthW(box);
  SendMessageW(box, EM_SETSEL, end, end);
  const std::string text = Monitor();
  Key(VK_RETURN);
  EXPECT_EQ(Monitor(), text + "\r\n");
  EXPECT_NE(window->Handle(), nullptr);
}

TEST_F(Win32KeysTest, AltKeysOfThePortPanel) {
  Start();
  Focus("Slaveaddr");
  Key('P', true);
  EXPECT_EQ(Focused(), "ComboPort");
  Pick("ComboPort", 0);
  Key('R', true);
  EXPECT_EQ(Focused(), "Parity");
  Key('O', true);
  EXPECT_TRUE(library.IsOpen(1));
  EXPECT_EQ(Focused(), "cmdClosePort");
  Key('C', true);
  EXPECT_FALSE(library.IsOpen(1));
  EXPECT_EQ(Focused(), "cmdOpenPort");
}

TEST_F(Win32KeysTest, AltF4ClosesTheWindowAndAsksNothing) {
  Start();
  Open(0, "9600");
  window->AppendMonitor("unsaved");
  Focus("txtMonitor");
  Key(VK_F4, true);
  EXPECT_EQ(window->Handle(), nullptr);
  EXPECT_FALSE(library.IsOpen(1));
  EXPECT_TRUE(recordingDialogs.Shown().empty());
}

std::string MenuText(HMENU menu, int position) {
  wchar_t text[128] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
  return ui_win32::Narrow(text);
}

TEST_F(Win32KeysTest, F5ReachesReadAllWhichTellsThePortIsClosed) {
  Start();
  recordingDialogs.Expect({"串口未打开!", "", platform::MsgIcon::Information});
  Focus("Slaveaddr");
  Key(VK_F5);
}

TEST_F(Win32KeysTest, CtrlTOpensTheCurveWindowAndTOnItsOwnTypes) {
  Start();
  Focus("txtMonitor");
  Key('T');
  EXPECT_EQ(window->CurveWindow(), nullptr);
  SetControlKey(true);
  Key('T');
  SetControlKey(false);
  ASSERT_NE(window->CurveWindow(), nullptr);
  EXPECT_TRUE(IsWindowVisible(window->CurveWindow()->Handle()));
  EXPECT_TRUE(window->Model().Curve()->Attached());
}

TEST_F(Win32KeysTest, TheFormsMenuAndTheSystemMenuHoldTheModelsEntries) {
  Start();
  using window::MainMenuPosition;
  using window::MenuCommand;
  const auto entryText = [](const window::MenuEntry& entry) {
    return std::string(entry.text) + (entry.keys.empty() ? "" : "\t" + std::string(entry.keys));
  };
  HMENU menu = window->MainMenu();
  ASSERT_EQ(GetMenuItemCount(menu), window::MainMenuItemCount());
  for (const window::MenuEntry& entry : window::kMainMenu) {
    const int at = MainMenuPosition(entry.command);
    if (entry.separatorBefore) {
      EXPECT_EQ(GetMenuItemID(menu, at - 1), 0u) << entry.text;
    }
    EXPECT_EQ(MenuText(menu, at), entryText(entry));
  }
  EXPECT_EQ(MenuText(menu, MainMenuPosition(MenuCommand::ReadAll)), "全部读取\tF5");
  EXPECT_EQ(MenuText(menu, MainMenuPosition(MenuCommand::Statistics)), "通讯统计\tF7");
  EXPECT_EQ(MenuText(menu, MainMenuPosition(MenuCommand::TemperatureCurve)), "温度曲线\tCtrl+T");
  const int stamps = MainMenuPosition(MenuCommand::Timestamps);
  EXPECT_FALSE(GetMenuState(menu, stamps, MF_BYPOSITION) & MF_CHECKED);
  DestroyMenu(menu);
  window->Model().Command(MenuCommand::Timestamps);
  menu = window->MainMenu();
  EXPECT_TRUE(GetMenuState(menu, stamps, MF_BYPOSITION) & MF_CHECKED);
  DestroyMenu(menu);
  Open(0, "9600");
  menu = window->MainMenu();
  // 查找模块… needs a closed port
  EXPECT_TRUE(GetMenuState(menu, MainMenuPosition(MenuCommand::FindModule), MF_BYPOSITION) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(menu, MainMenuPosition(MenuCommand::ReadAll), MF_BYPOSITION) & MF_GRAYED);
  DestroyMenu(menu);

  // The system menu ends with the same entries, after a separator of its own.
  HMENU system = GetSystemMenu(window->Handle(), FALSE);
  const int count = GetMenuItemCount(system);
  const int first = count - window::MainMenuItemCount();
  ASSERT_GE(first, 2);
  EXPECT_EQ(GetMenuItemID(system, first - 1), 0u);
  for (const window::MenuEntry& entry : window::kMainMenu) {
    EXPECT_EQ(MenuText(system, first + MainMenuPosition(entry.command)), entryText(entry));
  }
  recordingDialogs.Expect({window::AboutText(store.Location(appName)), "关于", platform::MsgIcon::Information});
  SendMessageW(window->Handle(), WM_SYSCOMMAND,
               ui_win32::Win32MainWindow::SystemMenuId(MenuCommand::About), 0);
  EXPECT_NE(window->Handle(), nullptr);
  // 保存配置… and 载入配置… reach the model, which tells the closed port before any dialog.
  Click("cmdClosePort");
  for (const MenuCommand command : {MenuCommand::SaveProfile, MenuCommand::LoadProfile}) {
    recordingDialogs.Expect({"串口未打开!", "", platform::MsgIcon::Information});
    SendMessageW(window->Handle(), WM_SYSCOMMAND, ui_win32::Win32MainWindow::SystemMenuId(command), 0);
  }
}

// The box drops its first lines exactly as it had them; the window's text stays the whole log,
// the box a bounded window of it; with 暂停滚动 the user's selection stays.
TEST_F(Win32KeysTest, TheMonitorBoxHoldsABoundedWindowOfTheWholeLog) {
  Start();
  std::string expected = Monitor();
  const int lines = window::MonitorLog::kBoxLines + 1500;
  for (int i = 0; i < lines; ++i) {
    const std::string line = "01 03 02 00 FD 79 C5 #" + std::to_string(i);
    window->AppendMonitor(line);
    expected += line + "\r\n";
  }
  const HWND box = Control("txtMonitor");
  EXPECT_LE(SendMessageW(box, EM_GETLINECOUNT, 0, 0), window::MonitorLog::kBoxLines + 1);
  EXPECT_TRUE(Monitor() == expected);
  window->Model().Command(window::MenuCommand::PauseScroll);
  SendMessageW(box, EM_SETSEL, 3, 8);
  window->AppendMonitor("paused");
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 3u);
  EXPECT_EQ(end, 8u);
  EXPECT_TRUE(Monitor().ends_with("paused\r\n"));
}

}  // namespace
}  // namespace win32test
