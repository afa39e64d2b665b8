/*
 * Counts timer ticks to show the main window and later close the splash; a click cuts the wait
 * short. Both paths go through ShowMain and CloseSplash, which set their flags before calling out,
 * so a nested event finds the step already taken. Once closed_ is set, ticks, clicks and
 * activations do nothing.
 */
#include "window/frmSplash.h"

#include <utility>

#include "window/Module1.h"
#include "window/WebAddress.h"

namespace window {

frmSplash::frmSplash(SplashView& view, Module1& module, std::unique_ptr<platform::Timer> timer1,
                     std::function<void()> showMain)
    : view_(view), module_(module), Timer1_(std::move(timer1)), showMain_(std::move(showMain)) {
  Timer1_->SetEnabled(false);
  Timer1_->SetInterval(kTickMs);
  tickSubscription_ = Timer1_->Tick.Subscribe([this] { Timer1_Timer(); });
}

// The tick handler captures this, so it is released before any member is destroyed.
frmSplash::~frmSplash() { tickSubscription_.Release(); }

void frmSplash::Show() {
  Form_Load();
  view_.ShowSplash();
  if (module_.SplashRunning && !closed_) Timer1_->SetEnabled(true);
}

void frmSplash::Form_Load() {
  if (loaded_) return;
  loaded_ = true;
  view_.SetLabel1Text(std::string(kSplashLabelText) + ' ' + std::string(kSplashVersion));
}

void frmSplash::Form_Activate() {
  if (closed_) return;
  Timer1_->SetEnabled(module_.SplashRunning);
}

void frmSplash::Timer1_Timer() {
  if (inTick_ || closed_) return;  // a tick due during the main window's load comes after it
  inTick_ = true;
  ++SplashTicks_;
  // At 100 ms a tick, 15 ticks make 1500 ms and 20 make 2000 ms, plus whatever time showMain_
  // takes.
  if (SplashTicks_ == kShowMainTick) {
    ShowMain();
  } else if (SplashTicks_ == kCloseTick) {
    Timer1_->SetEnabled(false);
    SplashTicks_ = 0;
    CloseSplash();
  }
  inTick_ = false;
}

void frmSplash::Form_Click() {
  if (closed_) return;
  Timer1_->SetEnabled(false);
  // A click means "skip the splash": the main window must still appear.
  if (!mainShown_) ShowMain();
  CloseSplash();
}

void frmSplash::ShowMain() {
  // Cleared before showMain_ runs, so an activation during the load stops Timer1.
  module_.SplashRunning = false;
  mainShown_ = true;
  if (showMain_) showMain_();
}

void frmSplash::labURL_MouseMove() { SetLinkColour(kLinkHoverColour); }

void frmSplash::Frame1_MouseMove() { SetLinkColour(kLinkBandColour); }

void frmSplash::labURL_Click() {
  module_.ModOpenFile(std::string(kWebAddress), "", kShowWithoutActivating);
}

void frmSplash::SetLinkColour(std::uint32_t colour) {
  linkColour_ = colour;
  view_.SetLinkColour(colour);
}

void frmSplash::CloseSplash() {
  if (closed_) return;
  closed_ = true;
  Timer1_->SetEnabled(false);
  view_.CloseSplash();
}

}  // namespace window
