// The splash screen's behaviour, without a toolkit: its load, activation, the timeline on its
// Timer1 (100 ms, lent in), the click rules and the link's colour. A front end draws the splash
// from kSplashLayout as a SplashView and forwards its events here.
//
// Timeline: at the 15th tick it clears SplashRunning and calls showMain (the main window's load
// runs inside that tick); at the 20th it stops, resets the count and closes. A tick that falls
// due while a tick is still being handled (a message box of the main window's load runs a
// nested event loop) is dropped, so the count goes on after the load.
//
// Activation starts Timer1 when SplashRunning is true and stops it when false. Because a window
// manager need not activate a splash at all, showing it while SplashRunning starts the timer too.
//
// A click on the picture: before the main window was shown, it shows it at once and then closes
// the splash; afterwards it only closes the splash. A click on labURL opens the web address
// through Module1::ModOpenFile with no working directory and show mode 4. The link turns blue
// when the mouse moves over it and black when the mouse moves over the band outside the labels;
// nothing else changes its colour.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Seams.h"

namespace window {

class Module1;

inline constexpr std::uint32_t kLinkHoverColour = 0x00FF0000;  // blue, 0x00BBGGRR
inline constexpr std::uint32_t kLinkBandColour = 0x00000000;   // black
inline constexpr std::string_view kSplashLabelText = "TW17 温度变送模块调试软件 Quarnex";
inline constexpr std::string_view kSplashVersion = "V1.0";

class SplashView {
 public:
  virtual ~SplashView() = default;
  virtual void SetLabel1Text(const std::string& text) = 0;
  // Colour number 0x00BBGGRR of labURL's text.
  virtual void SetLinkColour(std::uint32_t colour) = 0;
  // Centres and shows the splash and asks for its activation.
  virtual void ShowSplash() = 0;
  virtual void CloseSplash() = 0;
};

class frmSplash {
 public:
  static constexpr int kTickMs = 100;
  static constexpr int kShowMainTick = 15;
  static constexpr int kCloseTick = 20;
  static constexpr int kShowWithoutActivating = 4;

  // view, module and timer1's clock must outlive the splash.
  frmSplash(SplashView& view, Module1& module, std::unique_ptr<platform::Timer> timer1,
            std::function<void()> showMain);
  ~frmSplash();
  frmSplash(const frmSplash&) = delete;
  frmSplash& operator=(const frmSplash&) = delete;

  // Loads (Label1's text), shows the splash, and starts Timer1 while SplashRunning.
  void Show();

  // Events from the front end.
  void Form_Activate();
  void Form_Click();  // on the picture
  void labURL_MouseMove();
  void Frame1_MouseMove();  // over the band, outside its labels
  void labURL_Click();

  int SplashTicks() const { return SplashTicks_; }
  platform::Timer& Timer1() { return *Timer1_; }
  bool Closed() const { return closed_; }
  bool MainShown() const { return mainShown_; }
  std::uint32_t LinkColour() const { return linkColour_; }

 private:
  void Form_Load();
  void Timer1_Timer();
  void ShowMain();
  void CloseSplash();
  void SetLinkColour(std::uint32_t colour);

  SplashView& view_;
  Module1& module_;
  std::unique_ptr<platform::Timer> Timer1_;
  platform::Subscription tickSubscription_;
  std::function<void()> showMain_;
  int SplashTicks_ = 0;
  bool inTick_ = false;
  bool mainShown_ = false;
  bool loaded_ = false;
  bool closed_ = false;
  std::uint32_t linkColour_ = kLinkBandColour;  // the default text colour
};

}  // namespace window
