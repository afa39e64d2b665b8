// The splash on Win32: a borderless pop-up kept out of the task bar (a tool window), centred,
// drawn from window::kSplashLayout at the window's DPI, with the picture painted by code
// (SplashPicture.h). It renders the splash model (window::frmSplash) as its SplashView and
// forwards its events: activation, a click on the picture (outside the band), the mouse over the
// link or over the band, a click on the link. The band and its labels let the mouse through to
// the splash, which tells the parts apart by place.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "platform/Seams.h"
#include "window/frmSplash.h"

namespace ui_win32 {

class Win32SplashWindow final : public window::SplashView {
 public:
  // dpi: 0 for the window's own.
  Win32SplashWindow(window::Module1& module, std::unique_ptr<platform::Timer> timer1,
                    std::function<void()> showMain, int dpi = 0);
  ~Win32SplashWindow() override;
  Win32SplashWindow(const Win32SplashWindow&) = delete;
  Win32SplashWindow& operator=(const Win32SplashWindow&) = delete;

  window::frmSplash& Model() { return *model_; }
  void OnDestroyed(std::function<void()> fn) { onDestroyed_ = std::move(fn); }
  HWND Handle() const { return hwnd_; }
  HWND Label1() const { return label1_; }
  HWND LinkLabel() const { return labURL_; }
  HWND Band() const { return frame1_; }
  std::uint32_t LinkColour() const { return linkColour_; }
  // Client-area pixels of the band, the link and the whole splash.
  RECT BandRect() const;
  RECT LinkRect() const;

  // window::SplashView
  void SetLabel1Text(const std::string& text) override;
  void SetLinkColour(std::uint32_t colour) override;
  void ShowSplash() override;
  void CloseSplash() override;

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  RECT Place(int row) const;

  HWND hwnd_ = nullptr;
  HWND frame1_ = nullptr;
  HWND label1_ = nullptr;
  HWND labURL_ = nullptr;
  HFONT font_ = nullptr;
  HBITMAP picture_ = nullptr;
  int dpi_ = 96;
  int linkWidth_ = 0;  // the link sizes itself to its text
  std::uint32_t linkColour_ = window::kLinkBandColour;
  std::function<void()> onDestroyed_;
  std::unique_ptr<window::frmSplash> model_;
};

}  // namespace ui_win32
