// The splash's timeline in virtual time, its clicks, its link and its activation rules.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include "AppFakes.h"
#include "app/Module1.h"
#include "app/WebAddress.h"
#include "app/frmSplash.h"
#include "support/VirtualTime.h"

namespace apptest {
namespace {

// Builds the splash on a virtual clock and starts it through the module as the program would. The
// splash is declared last and so is destroyed first, while the module, shell and clock that it
// refers to still exist.
class SplashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto timer = std::make_unique<testsupport::VirtualTimer>(time);
    // The plain pointer has to be taken before the move below hands the timer to the splash.
    timer_ = timer.get();
    splash = std::make_unique<app::frmSplash>(module, std::move(timer),
                                              [this] { ++mainShown; });
    module.Main(*splash);
  }
  QWidget* Child(const char* name) { return splash->findChild<QWidget*>(QString::fromLatin1(name)); }
  void Move(QWidget* target, QPoint at = {2, 2}) {
    // The event is sent straight to the target, so the real cursor's position plays no part in the
    // result.
    QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &move);
  }
  void Click(QWidget* target, QPoint at = {2, 2}) {
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
  }
  // Frame1 starts at y 642, so (100, 100) lies on the picture above the band.
  void ClickPicture() { Click(splash.get(), QPoint(100, 100)); }

  testsupport::VirtualTime time;
  RecordingShell shell;
  app::Module1 module{shell};
  int mainShown = 0;
  testsupport::VirtualTimer* timer_ = nullptr;
  std::unique_ptr<app::frmSplash> splash;
};

TEST_F(SplashTest, ShowsItselfBorderlessWithItsTexts) {
  EXPECT_TRUE(module.SplashRunning);
  EXPECT_TRUE(splash->isVisible());
  EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(splash->windowType(), Qt::SplashScreen);  // kept out of the task bar
  EXPECT_EQ(splash->size(), QSize(801, 712));
  EXPECT_EQ(qobject_cast<QLabel*>(Child("Label1"))->text(),
            QStringLiteral("TW17 温度变送模块调试软件 Quarnex V1.0"));
  EXPECT_EQ(qobject_cast<QLabel*>(Child("labURL"))->text(), QStringLiteral("https://www.quarnex.example"));
  EXPECT_EQ(qobject_cast<QGroupBox*>(Child("Frame1"))->title(), QStringLiteral("版权信息"));
  EXPECT_EQ(Child("Frame1")->geometry(), QRect(0, 642, 802, 67));
  EXPECT_EQ(Child("Label1")->geometry(), QRect(9, 18, 484, 19));
  EXPECT_EQ(Child("labURL")->pos(), QPoint(346, 36));
  EXPECT_EQ(splash->Timer1().Interval(), 100);
}

// With ticks 100 ms apart, 1499 ms gives 14 ticks. The 15th at 1500 ms shows the main window and
// the 20th at 2000 ms closes the splash and sets the count back to 0. The last 5000 ms would hold
// 50 more ticks, enough to show the window again if the timer still ran.
TEST_F(SplashTest, MainWindowAtTick15AndCloseAtTick20) {
  time.AdvanceBy(1499);
  EXPECT_EQ(mainShown, 0);
  EXPECT_EQ(splash->SplashTicks(), 14);
  time.AdvanceBy(1);
  EXPECT_EQ(mainShown, 1);
  EXPECT_FALSE(module.SplashRunning);
  EXPECT_TRUE(splash->isVisible());
  time.AdvanceBy(499);
  EXPECT_TRUE(splash->isVisible());
  time.AdvanceBy(1);
  EXPECT_FALSE(splash->isVisible());
  EXPECT_TRUE(splash->Closed());
  EXPECT_EQ(splash->SplashTicks(), 0);
  EXPECT_FALSE(splash->Timer1().Enabled());
  time.AdvanceBy(5000);
  EXPECT_EQ(mainShown, 1);
}

TEST_F(SplashTest, ClickBeforeTick15ShowsTheMainWindowAtOnce) {
  time.AdvanceBy(500);
  ClickPicture();
  EXPECT_EQ(mainShown, 1);
  EXPECT_FALSE(module.SplashRunning);
  EXPECT_FALSE(splash->isVisible());
  EXPECT_FALSE(splash->Timer1().Enabled());
  time.AdvanceBy(5000);
  EXPECT_EQ(mainShown, 1);
}

// 1700 ms is tick 17, when the main window is already up, so the click must close the splash
// without calling the callback a second time.
TEST_F(SplashTest, ClickBetweenTicks15And20ClosesOnly) {
  time.AdvanceBy(1700);
  ASSERT_EQ(mainShown, 1);
  ClickPicture();
  EXPECT_FALSE(splash->isVisible());
  time.AdvanceBy(1000);
  EXPECT_EQ(mainShown, 1);
}

TEST_F(SplashTest, ClicksOnTheBandAndItsLabelDoNotClose) {
  time.AdvanceBy(300);
  // Label1 ends at x 9 + 484 = 493, so x 600 hits the bare band and not the label.
  Click(Child("Frame1"), QPoint(600, 50));
  Click(Child("Label1"));
  EXPECT_TRUE(splash->isVisible());
  EXPECT_EQ(mainShown, 0);
  time.AdvanceBy(1200);
  EXPECT_EQ(mainShown, 1);
}

TEST_F(SplashTest, LinkClickHandsTheAddressToTheShellAndLeavesTheSplashOpen) {
  Click(Child("labURL"));
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0], (OpenCall{std::string(app::kWebAddress), "", 4}));
  EXPECT_TRUE(splash->isVisible());
  time.AdvanceBy(1500);
  EXPECT_EQ(mainShown, 1);
}

// The stop comes after tick 16, so tick 20 does not arrive and the splash outlives its usual 2000
// ms. A click is then what closes it.
TEST_F(SplashTest, ActivationAfterTick15StopsTheTimerAndTheSplashStays) {
  time.AdvanceBy(1600);
  ASSERT_EQ(mainShown, 1);
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(splash.get(), &activate);
  EXPECT_FALSE(splash->Timer1().Enabled());
  time.AdvanceBy(3000);
  EXPECT_TRUE(splash->isVisible());
  ClickPicture();
  EXPECT_FALSE(splash->isVisible());
}

TEST_F(SplashTest, ActivationWhileRunningKeepsTheCountdown) {
  // Tick 14 was at 1400 ms, which leaves 50 ms to the next one. A restarted timer would tick at
  // 1550 ms instead, and the count at 1500 ms would still be 0.
  time.AdvanceBy(1450);
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(splash.get(), &activate);
  EXPECT_TRUE(splash->Timer1().Enabled());
  time.AdvanceBy(50);
  EXPECT_EQ(mainShown, 1);  // enabling an enabled timer did not restart it
}

// The colour holds state: the link turns it blue, the picture and Label1 leave it as it is, and
// the band turns it black again. The order of the moves therefore matters.
TEST_F(SplashTest, LinkColourFollowsTheMouse) {
  Move(Child("labURL"));
  EXPECT_EQ(splash->LinkColour(), QColor(0, 0, 255));
  Move(splash.get(), QPoint(100, 100));  // straight onto the picture
  EXPECT_EQ(splash->LinkColour(), QColor(0, 0, 255));
  Move(Child("Label1"));
  EXPECT_EQ(splash->LinkColour(), QColor(0, 0, 255));
  Move(Child("Frame1"), QPoint(700, 50));
  EXPECT_EQ(splash->LinkColour(), QColor(0, 0, 0));
}

// A tick that falls due while the main window loads (a message box runs a nested event loop)
// does not run inside that load.
TEST(SplashReentryTest, TickDuringTheMainWindowsLoadIsNotNested) {
  testsupport::VirtualTime time;
  RecordingShell shell;
  app::Module1 module{shell};
  platform::Timer* timer = nullptr;
  // The callback is made before the splash exists, so it reaches it through this pointer, which
  // must be set before Main starts the timer.
  app::frmSplash* splashPtr = nullptr;
  int ticksSeenInLoad = -1;
  auto owned = std::make_unique<testsupport::VirtualTimer>(time);
  timer = owned.get();
  app::frmSplash splash(module, std::move(owned), [&] {
    // Six nested ticks on top of 15 would pass 20 and close the splash inside the callback if they
    // were counted.
    for (int i = 0; i < 6; ++i) timer->Tick.Raise();
    ticksSeenInLoad = splashPtr->SplashTicks();
  });
  splashPtr = &splash;
  module.Main(splash);
  time.AdvanceBy(1500);
  EXPECT_EQ(ticksSeenInLoad, 15);
  EXPECT_TRUE(splash.isVisible());
  // Five more ordinary ticks bring the count from 15 to 20, so the ignored ones left the timeline
  // unchanged.
  time.AdvanceBy(500);
  EXPECT_FALSE(splash.isVisible());
}

}  // namespace
}  // namespace apptest
