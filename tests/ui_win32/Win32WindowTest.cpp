// The real Win32 main window, in-process: its first start, the port panel through the messages
// a user's actions send, a failed open's line, CLR, a read decoded into its field, a refused
// value's real message box, the hidden controls, the wheel and focus rules, the monitor box and
// its menu, and the settings in the registry.

#include <filesystem>
#include <fstream>
#include <iterator>

#include <windows.h>

#include <commctrl.h>

#include "MessageBoxWatcher.h"
#include "Win32WindowFixture.h"
#include "codec/FrameCodec.h"
#include "ui_win32/Win32Seams.h"
#include "window/Layout.h"

namespace win32test {
namespace {

using testsupport::LineSettings;
using testsupport::SioOp;

// Drives the real main window with window messages, then checks the controls, the simulated serial
// library and the stored settings for the result. The order matters: ports, dialogs and the
// settings store have to be in place before Start, because MakeWindow hands them to the window as
// it is built. After that, Open puts the panel in its connected state and the command buttons put
// requests on the line. Replies travel on virtual time, so nothing arrives until a test calls
// time.AdvanceBy. The registry fixture runs the same window on a real registry key, to follow the
// choices across a restart.
constexpr int kEvenTwoStop = serial::kParityEven | serial::kDataBits8 | serial::kStopBits2;

// Takes its bytes by value, so the checksum goes onto a private copy and a reply can be written as
// a plain list without its CRC.
codec::Bytes WithCrc(codec::Bytes bytes) {
  codec::AppendCRC(bytes);
  return bytes;
}

// Ports 1 and 3 keep list position and port number apart: entry 1 is COM3, so code that confuses
// the two opens the wrong port or none.
class Win32MainWindowTest : public Win32WindowTest {
 protected:
  void SetUp() override {
    library.AddPort(1, "COM1");
    library.AddPort(3, "COM3 (\\Device\\VCP0)");
  }
};

TEST_F(Win32MainWindowTest, FirstStartWithCom1AndCom3AndNothingStored) {
  Start();
  EXPECT_TRUE(IsWindowVisible(window->Handle()));
  ASSERT_EQ(SendMessageW(Control("ComboPort"), CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(window->ListItem("ComboPort", 0), "COM1");
  EXPECT_EQ(window->ListItem("ComboPort", 1), "COM3");
  // With nothing stored no port is preselected, although the list has two entries; the rate,
  // stop-bit and parity lists do start on an entry.
  EXPECT_EQ(Selected("ComboPort"), -1);
  EXPECT_EQ(Text("Combt"), "300");
  EXPECT_EQ(Text("StopBit"), "1");
  EXPECT_EQ(Text("Parity"), "None");
  EXPECT_EQ(Text("protocol"), "请选择");
  EXPECT_EQ(Text("Slaveaddr"), "0");
  EXPECT_EQ(Monitor(), "本软件不支持43000波特率\r\n自动查找功能只能接一个设备\r\n");
  EXPECT_EQ(EnabledPanelControls(), kClosedState);
  // Filling the lists and setting their first entries must not count as a user's choice, so
  // nothing has been saved yet.
  EXPECT_EQ(store.Saves(), 0);

  // Counts Open operations instead of asking IsOpen, because an attempt that failed would also
  // leave the port closed.
  const auto opensBefore = library.CountOf(SioOp::Open);
  Click("cmdOpenPort");  // no port chosen: nothing
  EXPECT_EQ(library.CountOf(SioOp::Open), opensBefore);
}

TEST_F(Win32MainWindowTest, CaptionFixedBorderAndIcon) {
  Start();
  wchar_t caption[256] = {};
  GetWindowTextW(window->Handle(), caption, 256);
  EXPECT_EQ(ui_win32::Narrow(caption), "TW17 调试软件 https://www.quarnex.example");
  const LONG_PTR style = GetWindowLongPtrW(window->Handle(), GWL_STYLE);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(style & WS_SYSMENU);
  // Reads the icon of the window class; one set on the window alone with WM_SETICON would not show
  // here.
  EXPECT_NE(GetClassLongPtrW(window->Handle(), GCLP_HICON), 0);
  RECT client{};
  GetClientRect(window->Handle(), &client);
  // Start's default of 96 dpi makes one DIP one pixel, so the layout's numbers can be compared
  // directly. A client rectangle starts at 0,0, which makes right and bottom its width and height.
  EXPECT_EQ(client.right, window::kClientWidthDip);
  EXPECT_EQ(client.bottom, window::kClientHeightDip);
}

TEST_F(Win32MainWindowTest, OpenCom3At9600TwoStopBitsEvenParity) {
  Start();
  // All but the rate are list positions: port entry 1 is COM3, stop-bit entry 1 is two stop bits,
  // parity entry 2 is even. The line must then show the sum of these choices, kEvenTwoStop.
  Open(1, "9600", 1, 2);
  EXPECT_TRUE(library.IsOpen(3));
  EXPECT_EQ(library.Line(3), (LineSettings{9600, kEvenTwoStop}));
  EXPECT_EQ(EnabledPanelControls(), kOpenState);
  // The port is stored as its list position, 1, not as its number, 3. The rate is stored as a code
  // too: 9600 becomes "5".
  EXPECT_EQ(store.Config("ComPort"), "1");
  EXPECT_EQ(store.Config("Baudrate"), "5");
  // The focus left the disabled open button for the close button, not for Slaveaddr.
  EXPECT_EQ(GetFocus(), Control("cmdClosePort"));
  // The list itself shows just "COM3"; the full name given to AddPort is found in the tooltip.
  EXPECT_EQ(window->ToolTipOf("ComboPort"), "COM3 (\\Device\\VCP0)");

  Click("cmdClosePort");
  EXPECT_FALSE(library.IsOpen(3));
  EXPECT_EQ(EnabledPanelControls(), kClosedState);
  EXPECT_EQ(GetFocus(), Control("cmdOpenPort"));
}

TEST_F(Win32MainWindowTest, FailedOpenAddsItsLineAndShowsNoBox) {
  Start();
  Open(1, "43000");
  EXPECT_FALSE(library.IsOpen(3));
  EXPECT_EQ(EnabledPanelControls(), kClosedState);
  // The monitor already holds its start-up lines, so only the end of the text is compared.
  EXPECT_TRUE(Monitor().ends_with("\r\nCOM3 打开失败: 不支持的波特率\r\n")) << Monitor();
  // This test leaves dialogs null, so the window got recordingDialogs and any box would have been
  // recorded there.
  EXPECT_TRUE(recordingDialogs.Shown().empty());
}

TEST_F(Win32MainWindowTest, ClrLeavesASpaceBeforeTheNextLine) {
  Start();
  Open(1, "9600");
  Click("Command23");
  // Clearing leaves one space, not an empty box, and the next line is appended behind it. That is
  // why the expected text below starts with a space.
  EXPECT_EQ(Monitor(), " ");
  Type("Slaveaddr", "1");
  Click("Command8");
  EXPECT_EQ(Monitor(), " 发送: \r\n01 03 00 00 00 01 84 0A\r\n");
}

TEST_F(Win32MainWindowTest, ReadIsDecodedIntoItsFieldAndTheIndicatorFollowsAutoSend) {
  // These settings match what Open(1, "9600") selects with its default stop-bit and parity
  // entries: eight data bits, one stop bit, no parity.
  testsupport::SimPeer& peer = library.Attach(3, LineSettings{9600, serial::kDataBits8});
  peer.OnReceive([&](const codec::Bytes& request) {
    // In a read request, bytes 2 and 3 are the start register, high byte first, so request[3]
    // tells which register is asked for. Register 0 is answered with two data bytes, 00 FD.
    if (request[3] == 0x00) peer.SendAfter(20, WithCrc({0x01, 0x03, 0x02, 0x00, 0xFD}));
    if (request[3] == 0x0B) peer.SendAfter(20, WithCrc({0x01, 0x03, 0x02, 0x00, 0x01}));
  });
  Start();
  Type("Slaveaddr", "1");
  Open(1, "9600");
  Click("Command8");
  // The reply cannot have come yet, since virtual time has not moved since the click.
  EXPECT_EQ(Text("TC"), "");  // cleared before the send
  time.AdvanceBy(1000);
  Pump();
  // The data bytes 00 FD are 253, and the field shows tenths: 25.3.
  EXPECT_EQ(Text("TC"), "25.3");
  EXPECT_NE(Monitor().find("接收: \r\n01 03 02 00 FD"), std::string::npos) << Monitor();
}

TEST_F(Win32MainWindowTest, RefusedValueShowsTheRealMessageBox) {
  ui_win32::Win32Dialogs real("tw17");
  // Must be set before Start, because the window is given its dialogs when it is made.
  dialogs = &real;
  Start();
  Type("Slaveaddr", "1");
  Open(1, "9600");
  const auto writesBefore = library.CountOf(SioOp::Write);
  Type("tadjust", "abc");
  // The box is modal: the click does not return until it is closed. The watcher therefore has to
  // exist before the click.
  MessageBoxWatcher watcher;
  Click("Command9");
  ASSERT_EQ(watcher.seen.size(), 1u);
  EXPECT_EQ(watcher.seen[0].text, "输入的数值无效!");
  EXPECT_EQ(watcher.seen[0].title, "tw17");
  EXPECT_EQ(library.CountOf(SioOp::Write), writesBefore);  // nothing on the line
}

// A value outside its stated limit: the real question; Enter (否 is its default) sends nothing,
// 是 writes it.
TEST_F(Win32MainWindowTest, AValueOutsideItsLimitIsWrittenOnlyOnYes) {
  ui_win32::Win32Dialogs real("tw17");
  dialogs = &real;
  Start();
  Type("Slaveaddr", "1");
  Open(1, "9600");
  const auto writesBefore = library.CountOf(SioOp::Write);
  // 20 is a valid number, unlike "abc" in the test above, so it gets past that refusal and meets
  // the limit of 12.7 instead.
  Type("tadjust", "20");
  {
    MessageBoxWatcher watcher;
    watcher.press = 0;  // its default, as Enter
    Click("Command9");
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_EQ(watcher.seen[0].title, "超出范围");
    EXPECT_EQ(watcher.seen[0].text, "传感器温度校准(-12.8-12.7) 20 超出范围 -12.8 到 12.7。\r\n仍然写入模块吗?");
    EXPECT_FALSE(watcher.stuckOnEnter);
  }
  EXPECT_EQ(library.CountOf(SioOp::Write), writesBefore);
  {
    // The field still holds 20, so the same click asks again. A fresh watcher starts with an empty
    // list, which makes one entry mean one question for this click.
    MessageBoxWatcher watcher;
    watcher.press = IDYES;
    Click("Command9");
    ASSERT_EQ(watcher.seen.size(), 1u);
  }
  // Exactly one write more than before the first question, so neither the refused attempt nor a
  // repeat reached the line.
  EXPECT_EQ(library.CountOf(SioOp::Write), writesBefore + 1);
}

TEST_F(Win32MainWindowTest, HiddenFramesAndCommand1AreNeverShown) {
  Start();
  // Run twice, because opening, reading and closing change the panel's state and must not bring a
  // hidden control into view.
  const auto expectHidden = [&] {
    int hidden = 0;
    for (const window::ControlRow& c : window::kMainLayout) {
      // A control can be marked visible and still not be seen, when the frame that holds it is
      // hidden. Either reason puts it among the hidden ones.
      const bool inHiddenFrame = !c.parent.empty() && !window::FindControl(c.parent)->visible;
      if (c.visible && !inHiddenFrame) continue;
      ++hidden;
      EXPECT_FALSE(IsWindowVisible(Control(std::string(c.name)))) << c.name;
    }
    // The total, 29, guards the loop itself: if the layout's flags changed, fewer controls would
    // be checked without any other sign.
    EXPECT_EQ(hidden, 7 + 7 * 3 + 1);  // seven frames, their 21 controls, Command1
  };
  expectHidden();
  Open(1, "9600");
  Click("Command8");
  time.AdvanceBy(1000);
  Click("cmdClosePort");
  expectHidden();
}

TEST_F(Win32MainWindowTest, WheelOverAnUnfocusedListChangesNothing) {
  Start();
  PickText("Combt", "19200");
  // The focus has to be elsewhere, since a focused drop-down list takes the wheel as a change of
  // selection.
  SetFocus(Control("Slaveaddr"));
  HWND combt = Control("Combt");
  for (int i = 0; i < 2; ++i) {
    // The high word carries the signed wheel distance, here one notch down, and the low word says
    // that no key or button is held. The message goes straight to the list, as if the pointer were
    // over it.
    SendMessageW(combt, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  }
  Pump();
  EXPECT_EQ(Text("Combt"), "19200");
  EXPECT_EQ(GetFocus(), Control("Slaveaddr"));
}

TEST_F(Win32MainWindowTest, BtGuardRunsOnAPickAndOnLeavingTheList) {
  Start();
  Pick("bt", 8);  // "43000"
  EXPECT_EQ(Text("bt"), "9600");
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the guard does not run here and 43000 stays selected
  // until the focus-loss notification below.
  SendMessageW(Control("bt"), CB_SETCURSEL, 8, 0);  // changed without a notification
  SendMessageW(window->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Control("bt")), CBN_KILLFOCUS),
               reinterpret_cast<LPARAM>(Control("bt")));
  EXPECT_EQ(Text("bt"), "9600");
}

TEST_F(Win32MainWindowTest, MonitorAppendsAtTheEndBeyondTheDefaultLimitAndStaysEditable) {
  Start();
  HWND box = Control("txtMonitor");
  EXPECT_FALSE(GetWindowLongPtrW(box, GWL_STYLE) & ES_READONLY);
  std::string line;
  for (int i = 0; i < 12; ++i) line += "01 03 02 00 FD 79 C5 ";  // 252 characters
  // Each call adds 252 characters and a line break, 254 in all, so 200 calls give 50 800. That is
  // well past the 32 767 characters an edit control takes by default.
  for (int i = 0; i < 200; ++i) window->AppendMonitor(line);   // about 51 000 characters
  const std::string text = Monitor();
  EXPECT_GT(GetWindowTextLengthW(box), 50000);
  EXPECT_TRUE(text.ends_with(line + "\r\n" + line + "\r\n"));
  DWORD start = 0;
  DWORD end = 0;
  // The positions are fetched through pointers, because the message's return value has just 16
  // bits for each.
  SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, static_cast<DWORD>(GetWindowTextLengthW(box)));  // the caret at the end
  EXPECT_EQ(end, start);
  // The last line is in view.
  const int lines = static_cast<int>(SendMessageW(box, EM_GETLINECOUNT, 0, 0));
  const int first = static_cast<int>(SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0));
  // Scrolling counts as right when the first line in view is among the last eleven.
  EXPECT_GT(first, lines - 12);
}

TEST_F(Win32MainWindowTest, MonitorMenuEndsWithSaveToFileWhichWritesCrLfUtf8) {
  Start();
  window->AppendMonitor("接收: ");
  HMENU menu = window->MonitorMenu();
  const int count = GetMenuItemCount(menu);
  ASSERT_GT(count, 2);
  wchar_t last[64] = {};
  GetMenuStringW(menu, static_cast<UINT>(count - 1), last, 64, MF_BYPOSITION);
  EXPECT_EQ(ui_win32::Narrow(last), "保存到文件…");
  EXPECT_EQ(GetMenuItemID(menu, count - 1), ui_win32::Win32MainWindow::kMenuSaveToFile);
  // The menu from MonitorMenu is destroyed here by its caller.
  DestroyMenu(menu);

  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "tw17_win32_monitor.txt";
  // A file left by an earlier run could otherwise pass for the one written now.
  std::filesystem::remove(file);
  fileChooser.answer = ui_win32::Narrow(file.wstring());
  window->MonitorMenuCommand(ui_win32::Win32MainWindow::kMenuSaveToFile);
  // Binary mode keeps each CR LF as it is; text mode on Windows would turn it into a single LF and
  // hide the difference.
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "本软件不支持43000波特率\r\n自动查找功能只能接一个设备\r\n接收: \r\n");
  // Windows does not delete a file that this stream still holds open, so it is closed first.
  in.close();
  std::filesystem::remove(file);

  // A folder that does not exist: one warning box, nothing else.
  const std::string missing =
      ui_win32::Narrow((file.parent_path() / "no such folder" / "x.txt").wstring());
  recordingDialogs.Expect({"无法保存到文件“" + missing + "”: 文件夹不存在", "保存到文件",
                           platform::MsgIcon::Warning});
  fileChooser.answer = missing;
  window->MonitorMenuCommand(ui_win32::Win32MainWindow::kMenuSaveToFile);
}

// The stored choices live in HKEY_CURRENT_USER\Software\<app>\Config as text, as the Qt build
// on Windows keeps them, and a restart restores them.
class Win32RegistryTest : public Win32MainWindowTest {
 protected:
  // The key has an application name of its own, which keeps the test off real settings, and it is
  // deleted first in case an earlier run stopped before TearDown. The store is set here because
  // Start comes later, in the test body.
  void SetUp() override {
    Win32MainWindowTest::SetUp();
    appName = "tw17-window-test";
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\tw17-window-test");
    settings = &registry;
  }
  void TearDown() override {
    // The window uses the registry store, which is a member of this derived class and is destroyed
    // before the base class's window. Resetting the window here ends that use in time, and before
    // the key is deleted.
    window.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\tw17-window-test");
  }
  static std::wstring Stored(const wchar_t* value) {
    wchar_t data[64] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    // RRF_RT_ANY accepts every value type, so a value of the wrong type gives "<not text>" and is
    // not mistaken for a missing one.
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\tw17-window-test\\Config", value, RRF_RT_ANY,
                     &type, data, &size) != ERROR_SUCCESS) {
      return L"<missing>";
    }
    return type == REG_SZ ? std::wstring(data) : L"<not text>";
  }

  ui_win32::RegistrySettingsStore registry;
};

TEST_F(Win32RegistryTest, OpenStoresBothChoicesAndARestartRestoresThem) {
  Start();
  EXPECT_EQ(Stored(L"ComPort"), L"<missing>");
  Open(1, "38400");
  EXPECT_EQ(Stored(L"ComPort"), L"1");
  EXPECT_EQ(Stored(L"Baudrate"), L"7");
  // Closing the window must also close the port. The object outlives its window until the reset,
  // after which Start builds a second one that knows only what the registry holds.
  SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(library.IsOpen(3));
  window.reset();

  Start();
  EXPECT_EQ(Text("ComboPort"), "COM3");
  EXPECT_EQ(Text("Combt"), "38400");
  // A restart restores the choices but does not open the port by itself.
  EXPECT_FALSE(library.IsOpen(3));
}

TEST_F(Win32RegistryTest, ValuesWrittenByHandAreRead) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\tw17-window-test\\Config", 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const wchar_t rate[] = L"11";
  // The size is in bytes and includes the terminating null, as REG_SZ data should: three wide
  // characters, 6 bytes.
  RegSetValueExW(key, L"Baudrate", 0, REG_SZ, reinterpret_cast<const BYTE*>(rate), sizeof rate);
  const DWORD number = 1;  // not text: counts as missing
  RegSetValueExW(key, L"ComPort", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegCloseKey(key);
  Start();
  EXPECT_EQ(Text("Combt"), "115200");
  // Read as a number, the stored 1 would have selected COM3; no selection shows that the value was
  // ignored.
  EXPECT_EQ(Selected("ComboPort"), -1);
}

}  // namespace
}  // namespace win32test
