// The Qt splash: its window, its places, and which of its parts take which mouse events (the
// timeline and the rules behind them are tested on the model, tests/window/SplashTest.cpp).
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include "support/AppFakes.h"
#include "support/VirtualTime.h"
#include "ui_qt/QtSplashWindow.h"
#include "window/Module1.h"
#include "window/WebAddress.h"

namespace apptest {
namespace {

// Runs a real splash window on virtual time, with shell calls recorded and a counter standing for
// the main window. SetUp builds the splash first, because Main needs its model. Tests then send
// events straight to the splash or a child and read back the window, the counter, the recorded
// calls or the model. The splash is declared last, so it is destroyed before the clock and counter
// it works with.
class SplashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    splash = std::make_unique<ui_qt::QtSplashWindow>(
        module, std::make_unique<testsupport::VirtualTimer>(time), [this] { ++mainShown; });
    module.Main(splash->Model());
  }
  // Searches by Qt object name at any depth; a name that no child has gives null.
  QWidget* Child(const char* name) { return splash->findChild<QWidget*>(QString::fromLatin1(name)); }
  void Move(QWidget* target, QPoint at = {2, 2}) {
    // Delivered synchronously with no button held, so the handler has run when Move returns,
    // wherever the real pointer is.
    QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &move);
  }
  void Click(QWidget* target, QPoint at = {2, 2}) {
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
  }
  void ClickPicture() { Click(splash.get(), QPoint(100, 100)); }

  testsupport::VirtualTime time;
  RecordingShell shell;
  window::Module1 module{shell};
  int mainShown = 0;
  std::unique_ptr<ui_qt::QtSplashWindow> splash;
};

TEST_F(SplashTest, ShowsItselfBorderlessWithItsTexts) {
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
}

TEST_F(SplashTest, ClickOnThePictureReachesTheModel) {
  time.AdvanceBy(500);
  ClickPicture();
  EXPECT_EQ(mainShown, 1);
  EXPECT_FALSE(splash->isVisible());
}

TEST_F(SplashTest, ClicksOnTheBandAndItsLabelDoNotClose) {
  // The timeline runs on despite both clicks: the main window is counted by 300 + 1200 = 1500 ms
  // and the splash is gone by 2000 ms.
  time.AdvanceBy(300);
  Click(Child("Frame1"), QPoint(600, 50));
  Click(Child("Label1"));
  EXPECT_TRUE(splash->isVisible());
  EXPECT_EQ(mainShown, 0);
  time.AdvanceBy(1200);
  EXPECT_EQ(mainShown, 1);
  time.AdvanceBy(500);
  EXPECT_FALSE(splash->isVisible());
}

TEST_F(SplashTest, LinkClickHandsTheAddressToTheShell) {
  Click(Child("labURL"));
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0], (OpenCall{std::string(window::kWebAddress), "", 4}));
  EXPECT_TRUE(splash->isVisible());
}

TEST_F(SplashTest, ActivationReachesTheModel) {
  // The main window has been shown by now (1500 ms in the test above). Sending the event directly
  // keeps the result independent of the desktop's focus.
  time.AdvanceBy(1600);
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(splash.get(), &activate);
  EXPECT_FALSE(splash->Model().Timer1().Enabled());
}

TEST_F(SplashTest, LinkColourFollowsTheMouse) {
  // The order matters, as each step starts from the last colour: blue survives the picture and
  // Label1, and the move over Frame1 turns it black.
  Move(Child("labURL"));
  EXPECT_EQ(splash->LinkColour(), QColor(0, 0, 255));
  Move(splash.get(), QPoint(100, 100));  // straight onto the picture
  EXPECT_EQ(splash->LinkColour(), QColor(0, 0, 255));
  Move(Child("Label1"));
  EXPECT_EQ(splash->LinkColour(), QColor(0, 0, 255));
  Move(Child("Frame1"), QPoint(700, 50));
  EXPECT_EQ(splash->LinkColour(), QColor(0, 0, 0));
}

}  // namespace
}  // namespace apptest
