// The splash screen: a borderless window out of the task bar, centred, 801 x 712, with a picture
// of 800 x 641, the band Frame1 "版权信息" holding Label1 and the link labURL.
//
// Timeline on its Timer1 (100 ms, lent in): at the 15th tick it clears SplashRunning and calls
// showMain (the main window's load runs inside that tick); at the 20th it stops, resets the count
// and closes. A tick that falls due while a tick is still being handled (a message box of the
// main window's load runs a nested event loop) is dropped, so the count goes on after the load.
//
// Activation starts Timer1 when SplashRunning is true and stops it when false. Because a window
// manager need not activate a splash at all, showing it while SplashRunning starts the timer too.
//
// A click on the picture: before the main window was shown, it shows it at once and then closes
// the splash; afterwards it only closes the splash. A click on labURL opens its text through
// Module1::ModOpenFile with no working directory and show mode 4. The link turns blue under the mouse and
// black when the mouse moves over the band outside the labels.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "platform/Seams.h"

class QGroupBox;
class QLabel;

namespace app {

class Module1;

class frmSplash final : public QWidget {
 public:
  static constexpr int kTickMs = 100;
  static constexpr int kShowMainTick = 15;
  static constexpr int kCloseTick = 20;
  static constexpr int kShowWithoutActivating = 4;

  frmSplash(Module1& module, std::unique_ptr<platform::Timer> timer1,
            std::function<void()> showMain, QWidget* parent = nullptr);
  ~frmSplash() override;

  // Loads (sets Label1's text), centres and shows the splash, and asks for activation.
  void ShowSplash();

  int SplashTicks() const { return SplashTicks_; }
  platform::Timer& Timer1() { return *Timer1_; }
  bool Closed() const { return closed_; }
  QColor LinkColour() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Form_Load();
  void Form_Activate();
  void Form_Click();
  void Timer1_Timer();
  void labURL_Click();
  void SetLinkColour(const QColor& colour);
  void CloseSplash();

  Module1& module_;
  std::unique_ptr<platform::Timer> Timer1_;
  platform::Subscription tickSubscription_;
  std::function<void()> showMain_;
  int SplashTicks_ = 0;
  bool inTick_ = false;
  bool mainShown_ = false;
  bool loaded_ = false;
  bool closed_ = false;
  QPixmap picture_;
  QGroupBox* Frame1_ = nullptr;
  QLabel* Label1_ = nullptr;
  QLabel* labURL_ = nullptr;
};

}  // namespace app
