// The Win32 window's small windows as a user reaches them: F7 opens 通讯统计, which shows the
// model's rows and resets them with its button; 发送自定义帧 sends the typed frame on Enter
// and on its button, with or without its CRC. What they count and send is tested on the model.
#include "Win32WindowFixture.h"
#include "sim/Tw17Model.h"
#include "support/SimModulePeer.h"
#include "ui_win32/Win32ToolWindows.h"

namespace win32test {
namespace {

class Win32ToolWindowsTest : public Win32WindowTest {
 protected:
  void SetUp() override {
    library.AddPort(1);
    peer = std::make_unique<testsupport::SimModulePeer>(time, library, 1, module);
  }
  void StartOpen() {
    Start();
    Type("Slaveaddr", "1");
    Open(0, "9600");
    ASSERT_TRUE(window->oComm()->PortOpen());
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
  void KeyTo(HWND target, UINT vk) {
    PostMessageW(target, WM_KEYDOWN, vk, 1);
    PostMessageW(target, WM_KEYUP, vk, static_cast<LPARAM>(1 | (1 << 30) | (1u << 31)));
    RunLoop();
  }
  static HWND ButtonOf(HWND parent, const wchar_t* text) {
    return FindWindowExW(parent, nullptr, L"BUTTON", text);
  }

  sim::Tw17Model module{sim::ModuleConfig{}, 0};
  std::unique_ptr<testsupport::SimModulePeer> peer;
};

TEST_F(Win32ToolWindowsTest, F7OpensTheStatisticsWhichFollowTheLineAndReset) {
  StartOpen();
  KeyTo(Control("Slaveaddr"), VK_F7);
  ui_win32::Win32StatsWindow* stats = window->StatsWindow();
  ASSERT_NE(stats, nullptr);
  EXPECT_TRUE(IsWindowVisible(stats->Handle()));
  EXPECT_EQ(GetWindow(stats->Handle(), GW_OWNER), window->Handle());
  EXPECT_EQ(stats->Value("应答"), "0");
  EXPECT_EQ(stats->Value("最后应答"), "无");
  Click("Command8");
  time.AdvanceBy(1000);
  stats->Refresh();  // its timer's work
  EXPECT_EQ(stats->Value("发送请求"), "1");
  EXPECT_EQ(stats->Value("应答"), "1");
  EXPECT_EQ(stats->Value("发送字节"), "8");
  HWND reset = ButtonOf(stats->Handle(), L"重置");
  ASSERT_NE(reset, nullptr);
  SendMessageW(reset, BM_CLICK, 0, 0);
  RunLoop();
  EXPECT_EQ(stats->Value("应答"), "0");
  // Closing hides it; opened again, it is the same window.
  SendMessageW(stats->Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(stats->Handle()));
  EXPECT_NE(window->Handle(), nullptr);
  window->Model().Command(window::MenuCommand::Statistics);
  EXPECT_EQ(window->StatsWindow(), stats);
  EXPECT_TRUE(IsWindowVisible(stats->Handle()));
  // Esc hides it and leaves the main window as it was.
  KeyTo(reset, VK_ESCAPE);
  EXPECT_FALSE(IsWindowVisible(stats->Handle()));
  EXPECT_TRUE(IsWindow(window->Handle()));
  EXPECT_TRUE(window->oComm()->PortOpen());
}

TEST_F(Win32ToolWindowsTest, TheTypedFrameGoesOutOnEnterAndOnItsButton) {
  StartOpen();
  SendMessageW(window->Handle(), WM_SYSCOMMAND,
               ui_win32::Win32MainWindow::SystemMenuId(window::MenuCommand::TypedFrame), 0);
  RunLoop();
  ui_win32::Win32TypedFrameWindow* typed = window->TypedFrameWindow();
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(SendMessageW(typed->CrcBox(), BM_GETCHECK, 0, 0), BST_CHECKED);
  SetWindowTextW(typed->HexField(), L"010300000001");
  KeyTo(typed->HexField(), VK_RETURN);
  time.AdvanceBy(1000);
  SendMessageW(typed->CrcBox(), BM_SETCHECK, BST_UNCHECKED, 0);
  SetWindowTextW(typed->HexField(), L"01 03 00 05 00 01 94 0B");
  SendMessageW(ButtonOf(typed->Handle(), L"发送"), BM_CLICK, 0, 0);
  RunLoop();
  time.AdvanceBy(1000);
  const std::string monitor = Monitor();
  EXPECT_NE(monitor.find("发送: \r\n01 03 00 00 00 01 84 0A\r\n"), std::string::npos) << monitor;
  EXPECT_NE(monitor.find("发送: \r\n01 03 00 05 00 01 94 0B\r\n"), std::string::npos) << monitor;
  EXPECT_EQ(peer->Sent().size(), 2u);
  // Esc hides it and leaves the main window as it was.
  KeyTo(typed->HexField(), VK_ESCAPE);
  EXPECT_FALSE(IsWindowVisible(typed->Handle()));
  EXPECT_TRUE(IsWindow(window->Handle()));
}

}  // namespace
}  // namespace win32test
