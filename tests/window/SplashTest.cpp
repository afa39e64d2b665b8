// The splash's timeline in virtual time, its click rules, its link and its activation rules, on
// the model behind a recording view.
#include <gtest/gtest.h>

#include <memory>

#include "support/AppFakes.h"
#include "support/VirtualTime.h"
#include "window/Module1.h"
#include "window/WebAddress.h"
#include "window/frmSplash.h"

namespace windowtest {
namespace {

using apptest::OpenCall;
using apptest::RecordingShell;

// Drives the splash model without a real window: a recording view keeps what the model tells it to
// show, and a virtual timer ticks only when a test advances the clock. The fixture builds view,
// module, timer and splash, starts them through Module1::Main, and counts in mainShown how often
// the splash asks for the main window. Tests then advance time or call the event handlers directly
// and read the result from the view, the module's SplashRunning flag, the recorded shell calls and
// the timer. The last test wires the same parts by hand, because its main-window callback has to
// raise ticks itself.
class RecordingSplashView final : public window::SplashView {
 public:
  void SetLabel1Text(const std::string& text) override { label1 = text; }
  void SetLinkColour(std::uint32_t colour) override { linkColour = colour; }
  void ShowSplash() override { visible = true; ++shows; }
  void CloseSplash() override { visible = false; }

  std::string label1;
  // Differs from both colours the link test expects, so a handler that never calls SetLinkColour
  // fails there.
  std::uint32_t linkColour = 0x123456;  // none set yet
  bool visible = false;
  // Counts calls, since a second ShowSplash would go unnoticed in visible alone.
  int shows = 0;
};

class SplashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    splash = std::make_unique<window::frmSplash>(
        view, module, std::make_unique<testsupport::VirtualTimer>(time), [this] { ++mainShown; });
    module.Main(*splash);
  }

  testsupport::VirtualTime time;
  RecordingShell shell;
  window::Module1 module{shell};
  RecordingSplashView view;
  int mainShown = 0;
  // Declared last so it is destroyed first: it was handed view, module and a timer on time, and
  // its callback writes mainShown.
  std::unique_ptr<window::frmSplash> splash;
};

TEST_F(SplashTest, StartUpShowsTheSplashWithItsLabel) {
  EXPECT_TRUE(module.SplashRunning);
  EXPECT_TRUE(view.visible);
  EXPECT_EQ(view.shows, 1);
  EXPECT_EQ(view.label1, "TW17 温度变送模块调试软件 Quarnex V1.0");
  EXPECT_EQ(splash->Timer1().Interval(), 100);
  EXPECT_TRUE(splash->Timer1().Enabled());
  EXPECT_EQ(mainShown, 0);
}

TEST_F(SplashTest, MainWindowAtTick15AndCloseAtTick20) {
  // At 100 ms a tick, 1499 ms holds 14 ticks and the next millisecond brings the 15th.
  time.AdvanceBy(1499);
  EXPECT_EQ(mainShown, 0);
  EXPECT_EQ(splash->SplashTicks(), 14);
  time.AdvanceBy(1);
  EXPECT_EQ(mainShown, 1);
  EXPECT_FALSE(module.SplashRunning);
  EXPECT_TRUE(view.visible);
  time.AdvanceBy(499);
  EXPECT_TRUE(view.visible);
  time.AdvanceBy(1);
  EXPECT_FALSE(view.visible);
  EXPECT_TRUE(splash->Closed());
  EXPECT_EQ(splash->SplashTicks(), 0);
  EXPECT_FALSE(splash->Timer1().Enabled());
  // A timer left running would reach tick 15 again within this time and make mainShown 2.
  time.AdvanceBy(5000);
  EXPECT_EQ(mainShown, 1);
}

TEST_F(SplashTest, ClickBeforeTick15ShowsTheMainWindowAtOnce) {
  // Five ticks in, so the click itself has to do what tick 15 would have done, and close as well.
  time.AdvanceBy(500);
  splash->Form_Click();
  EXPECT_EQ(mainShown, 1);
  EXPECT_FALSE(module.SplashRunning);
  EXPECT_FALSE(view.visible);
  EXPECT_FALSE(splash->Timer1().Enabled());
  time.AdvanceBy(5000);
  EXPECT_EQ(mainShown, 1);
}

TEST_F(SplashTest, ClickBetweenTicks15And20ClosesOnly) {
  time.AdvanceBy(1700);
  ASSERT_EQ(mainShown, 1);
  splash->Form_Click();
  EXPECT_FALSE(view.visible);
  // Passes 2000 ms, where tick 20 would have fallen.
  time.AdvanceBy(1000);
  EXPECT_EQ(mainShown, 1);
}

TEST_F(SplashTest, LinkClickHandsTheAddressToTheShellAndLeavesTheSplashOpen) {
  splash->labURL_Click();
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0], (OpenCall{std::string(window::kWebAddress), "", 4}));
  EXPECT_TRUE(view.visible);
  time.AdvanceBy(1500);
  EXPECT_EQ(mainShown, 1);
}

TEST_F(SplashTest, ActivationAfterTick15StopsTheTimerAndTheSplashStays) {
  // Tick 15 has already cleared SplashRunning, and with the flag down an activation stops the
  // timer instead of enabling it. Tick 20 then never comes, and a click is what closes the splash.
  time.AdvanceBy(1600);
  ASSERT_EQ(mainShown, 1);
  splash->Form_Activate();
  EXPECT_FALSE(splash->Timer1().Enabled());
  time.AdvanceBy(3000);
  EXPECT_TRUE(view.visible);
  splash->Form_Click();
  EXPECT_FALSE(view.visible);
  EXPECT_EQ(mainShown, 1);
}

TEST_F(SplashTest, ActivationWhileRunningKeepsTheCountdown) {
  // 50 ms short of tick 15. A restarted interval would put that tick at 1550 ms, and mainShown
  // would still be 0 at 1500.
  time.AdvanceBy(1450);
  splash->Form_Activate();
  EXPECT_TRUE(splash->Timer1().Enabled());
  time.AdvanceBy(50);
  EXPECT_EQ(mainShown, 1);  // enabling an enabled timer did not restart it
}

TEST_F(SplashTest, LinkIsBlueUnderTheMouseAndBlackOverTheBand) {
  splash->labURL_MouseMove();
  // The colour is laid out as 0x00BBGGRR, so this value is blue, not red.
  EXPECT_EQ(view.linkColour, 0x00FF0000u);
  EXPECT_EQ(splash->LinkColour(), window::kLinkHoverColour);
  splash->Frame1_MouseMove();
  EXPECT_EQ(view.linkColour, 0x00000000u);
  splash->labURL_MouseMove();
  EXPECT_EQ(view.linkColour, 0x00FF0000u);
}

TEST_F(SplashTest, EventsAfterTheCloseChangeNothing) {
  time.AdvanceBy(2000);
  ASSERT_FALSE(view.visible);
  splash->Form_Activate();
  splash->Form_Click();
  EXPECT_FALSE(splash->Timer1().Enabled());
  EXPECT_EQ(mainShown, 1);
  EXPECT_EQ(view.shows, 1);
}

// A tick that falls due while the main window loads (a message box runs a nested event loop)
// does not run inside that load.
TEST(SplashReentryTest, TickDuringTheMainWindowsLoadIsNotNested) {
  testsupport::VirtualTime time;
  RecordingShell shell;
  window::Module1 module{shell};
  RecordingSplashView view;
  auto owned = std::make_unique<testsupport::VirtualTimer>(time);
  // Taken before the move below; moving the unique_ptr leaves the timer at the same address, so
  // the pointer holds while splash owns it.
  platform::Timer* timer = owned.get();
  // The callback is created before splash exists, so it reaches it through this pointer, which
  // must be set before time advances.
  window::frmSplash* splashPtr = nullptr;
  int ticksSeenInLoad = -1;
  window::frmSplash splash(view, module, std::move(owned), [&] {
    // Six nested ticks would carry the count from 15 past the close at 20 while the callback is
    // still running.
    for (int i = 0; i < 6; ++i) timer->Tick.Raise();
    ticksSeenInLoad = splashPtr->SplashTicks();
  });
  splashPtr = &splash;
  module.Main(splash);
  time.AdvanceBy(1500);
  EXPECT_EQ(ticksSeenInLoad, 15);
  EXPECT_TRUE(view.visible);
  // The dropped ticks were not saved up: five regular ones, from 16 to 20, still have to pass
  // before the close.
  time.AdvanceBy(500);
  EXPECT_FALSE(view.visible);
}

}  // namespace
}  // namespace windowtest
