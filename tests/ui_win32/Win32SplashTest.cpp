// The real Win32 splash in-process on virtual time: its window, the timeline, which part of it
// takes which mouse event, and its end.
#include "Win32WindowFixture.h"
#include "ui_win32/Win32SplashWindow.h"
#include "window/Module1.h"
#include "window/WebAddress.h"

namespace win32test {
namespace {

using apptest::OpenCall;

// Drives the splash through sent messages and virtual time, so no test waits on a real clock; the
// counter and the flag below record what the splash called back.
class Win32SplashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Built at 96 dpi, which the pixel sizes checked below rely on; its timer ticks only when a
    // test advances the virtual time.
    splash = std::make_unique<ui_win32::Win32SplashWindow>(
        module, std::make_unique<testsupport::VirtualTimer>(time), [this] { ++mainShown; }, 96);
    // Registered before Main starts the splash, so that its end is noted whenever it comes.
    splash->OnDestroyed([this] { destroyed = true; });
    module.Main(splash->Model());
    Pump();
  }
  // The point is in the splash's client coordinates and the message goes to the splash itself,
  // even over a label, so the splash must tell its parts apart by position.
  void Mouse(UINT msg, POINT at) {
    SendMessageW(splash->Handle(), msg, 0, MAKELPARAM(at.x, at.y));
    Pump();
  }
  static POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  POINT Picture() const { return {100, 100}; }
  POINT BandOutsideLabels() const {
    const RECT band = splash->BandRect();
    return {band.right - 20, band.bottom - 8};
  }
  std::string Text(HWND h) {
    wchar_t buffer[256] = {};
    GetWindowTextW(h, buffer, 256);
    return ui_win32::Narrow(buffer);
  }

  // Declaration order matters: splash comes last and is destroyed first, while the clock, the
  // module and the variables its callbacks write still exist.
  testsupport::VirtualTime time;
  apptest::RecordingShell shell;
  window::Module1 module{shell};
  int mainShown = 0;
  bool destroyed = false;
  std::unique_ptr<ui_win32::Win32SplashWindow> splash;
};

TEST_F(Win32SplashTest, ABorderlessToolWindowWithItsTexts) {
  HWND h = splash->Handle();
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_TRUE(GetWindowLongPtrW(h, GWL_STYLE) & WS_POPUP);
  // WS_CAPTION is two style bits (border and dialog frame), so this passes only with neither set.
  EXPECT_FALSE(GetWindowLongPtrW(h, GWL_STYLE) & WS_CAPTION);
  EXPECT_TRUE(GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);  // not in the task bar
  RECT r{};
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right - r.left, 801);
  EXPECT_EQ(r.bottom - r.top, 712);
  EXPECT_EQ(Text(splash->Label1()), "TW17 温度变送模块调试软件 Quarnex V1.0");
  EXPECT_EQ(Text(splash->LinkLabel()), std::string(window::kWebAddress));
  EXPECT_EQ(Text(splash->Band()), "版权信息");
  const RECT band = splash->BandRect();
  EXPECT_EQ(band.top, 642);
  EXPECT_EQ(band.bottom, 709);
  const RECT link = splash->LinkRect();
  EXPECT_EQ(link.left, 346);
  EXPECT_EQ(link.top, 642 + 36);
}

// Ticks are 100 ms apart: tick 15 falls at 1500 ms and tick 20 at 2000 ms, each checked from 1 ms
// before.
TEST_F(Win32SplashTest, MainWindowAtTick15AndTheSplashEndsAtTick20) {
  time.AdvanceBy(1499);
  EXPECT_EQ(mainShown, 0);
  time.AdvanceBy(1);
  EXPECT_EQ(mainShown, 1);
  time.AdvanceBy(499);
  EXPECT_TRUE(IsWindow(splash->Handle()));
  time.AdvanceBy(1);
  Pump();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(splash->Handle(), nullptr);
}

TEST_F(Win32SplashTest, ClickOnThePictureBeforeTick15ShowsTheMainWindowAndCloses) {
  time.AdvanceBy(500);
  Mouse(WM_LBUTTONUP, Picture());
  EXPECT_EQ(mainShown, 1);
  EXPECT_TRUE(destroyed);
}

TEST_F(Win32SplashTest, ClicksOnTheBandAndLabel1DoNotClose) {
  Mouse(WM_LBUTTONUP, BandOutsideLabels());
  RECT label{};
  GetWindowRect(splash->Label1(), &label);
  // GetWindowRect gives screen coordinates, but Mouse needs client ones; the count of 2 maps both
  // corners of the rectangle.
  MapWindowPoints(nullptr, splash->Handle(), reinterpret_cast<POINT*>(&label), 2);
  Mouse(WM_LBUTTONUP, Centre(label));
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(mainShown, 0);
}

TEST_F(Win32SplashTest, LinkClickOpensTheAddressAndTheSplashStays) {
  Mouse(WM_LBUTTONUP, Centre(splash->LinkRect()));
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0], (OpenCall{std::string(window::kWebAddress), "", 4}));
  EXPECT_FALSE(destroyed);
}

TEST_F(Win32SplashTest, LinkIsBlueUnderTheMouseStaysOverThePictureAndTurnsBlackOverTheBand) {
  Mouse(WM_MOUSEMOVE, Centre(splash->LinkRect()));
  // A COLORREF is 0x00BBGGRR, so this is pure blue.
  EXPECT_EQ(splash->LinkColour(), 0x00FF0000u);
  Mouse(WM_MOUSEMOVE, Picture());
  EXPECT_EQ(splash->LinkColour(), 0x00FF0000u);
  Mouse(WM_MOUSEMOVE, BandOutsideLabels());
  EXPECT_EQ(splash->LinkColour(), 0x00000000u);
}

// At 1600 ms the main window has been shown; with the timer stopped, 3000 ms more pass tick 20
// without ending the splash. The click then closes it and does not show the main window again.
TEST_F(Win32SplashTest, ActivationAfterTick15StopsTheTimer) {
  time.AdvanceBy(1600);
  SendMessageW(splash->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_FALSE(splash->Model().Timer1().Enabled());
  time.AdvanceBy(3000);
  EXPECT_FALSE(destroyed);
  Mouse(WM_LBUTTONUP, Picture());
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(mainShown, 1);
}

}  // namespace
}  // namespace win32test
