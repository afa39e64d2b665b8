#include "ui_win32/Win32SplashWindow.h"

#include <windowsx.h>

#include <cmath>

#include "ui_win32/SplashPicture.h"
#include "ui_win32/Win32Screen.h"
#include "ui_win32/Win32Text.h"
#include "ui_win32/Win32Windows.h"
#include "window/Layout.h"
#include "window/WebAddress.h"

namespace ui_win32 {
namespace {

constexpr wchar_t kClassName[] = L"TW17Splash";
constexpr int kFrameRow = 0;
constexpr int kLabelRow = 1;
constexpr int kLinkRow = 2;

bool Inside(const RECT& r, POINT p) { return PtInRect(&r, p) != 0; }

}  // namespace

Win32SplashWindow::Win32SplashWindow(window::Module1& module, std::unique_ptr<platform::Timer> timer1,
                                     std::function<void()> showMain, int dpi) {
  RegisterPlainClass(kClassName);
  // A tool window stays out of the task bar; WS_POPUP has neither border nor title bar.
  hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"TW17", WS_POPUP,
                          0, 0, 10, 10, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32SplashWindow::WndProc));
  dpi_ = dpi > 0 ? dpi : WindowDpi(hwnd_);
  if (dpi_ <= 0) dpi_ = 96;
  SetWindowPos(hwnd_, nullptr, 0, 0, window::TwipsToPixels(window::kSplashWidthTwips, dpi_),
               window::TwipsToPixels(window::kSplashHeightTwips, dpi_),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  font_ = CreateFontW(-static_cast<int>(std::lround(window::kSplashFontPt * dpi_ / 72.0)), 0, 0, 0,
                      FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                      Widen(window::kFontFamily).c_str());
  const auto make = [this](const wchar_t* cls, DWORD style, int row, const std::wstring& text) {
    const RECT r = Place(row);
    HWND h = CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, hwnd_, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return h;
  };
  frame1_ = make(L"BUTTON", BS_GROUPBOX, kFrameRow, Widen(window::kSplashLayout[kFrameRow].text));
  label1_ = make(L"STATIC", SS_LEFT, kLabelRow, L"");
  const std::wstring link = Widen(window::kWebAddress);
  labURL_ = make(L"STATIC", SS_RIGHT, kLinkRow, link);
  // The link sizes itself to its text and keeps its place.
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, font_);
  SIZE extent{};
  GetTextExtentPoint32W(dc, link.c_str(), static_cast<int>(link.size()), &extent);
  SelectObject(dc, old);
  picture_ = PaintSplashPicture(dc, dpi_);
  ReleaseDC(hwnd_, dc);
  linkWidth_ = extent.cx;
  const RECT r = Place(kLinkRow);
  SetWindowPos(labURL_, nullptr, r.left, r.top, extent.cx, std::max<LONG>(extent.cy, r.bottom - r.top),
               SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(frame1_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  model_ = std::make_unique<window::frmSplash>(*this, module, std::move(timer1), std::move(showMain));
}

Win32SplashWindow::~Win32SplashWindow() {
  model_.reset();
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  if (font_ != nullptr) DeleteObject(font_);
  if (picture_ != nullptr) DeleteObject(picture_);
}

RECT Win32SplashWindow::Place(int row) const {
  const window::ControlRow& c = window::kSplashLayout[row];
  int left = c.left;
  int top = c.top;
  if (!c.parent.empty()) {
    left += window::kSplashLayout[kFrameRow].left;
    top += window::kSplashLayout[kFrameRow].top;
  }
  return RECT{window::TwipsToPixels(left, dpi_), window::TwipsToPixels(top, dpi_),
              window::TwipsToPixels(left + c.width, dpi_), window::TwipsToPixels(top + c.height, dpi_)};
}

RECT Win32SplashWindow::BandRect() const { return Place(kFrameRow); }

RECT Win32SplashWindow::LinkRect() const {
  RECT r{};
  GetWindowRect(labURL_, &r);
  MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void Win32SplashWindow::SetLabel1Text(const std::string& text) {
  SetWindowTextW(label1_, Widen(text).c_str());
}

void Win32SplashWindow::SetLinkColour(std::uint32_t colour) {
  linkColour_ = colour;
  InvalidateRect(labURL_, nullptr, TRUE);
}

void Win32SplashWindow::ShowSplash() {
  CentreOnWorkArea(hwnd_);
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
}

void Win32SplashWindow::CloseSplash() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

LRESULT CALLBACK Win32SplashWindow::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Win32SplashWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr || self->hwnd_ != hwnd) return DefWindowProcW(hwnd, msg, wParam, lParam);
  try {
    return self->OnMessage(msg, wParam, lParam);
  } catch (...) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

LRESULT Win32SplashWindow::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && model_) model_->Form_Activate();
      break;
    case WM_MOUSEMOVE: {
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (Inside(LinkRect(), p)) {
        model_->labURL_MouseMove();
      } else if (Inside(BandRect(), p)) {
        RECT label{};
        GetWindowRect(label1_, &label);
        MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&label), 2);
        if (!Inside(label, p)) model_->Frame1_MouseMove();
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (Inside(LinkRect(), p)) {
        model_->labURL_Click();
      } else if (!Inside(BandRect(), p)) {
        model_->Form_Click();  // may destroy this window
      }
      return 0;
    }
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      if (reinterpret_cast<HWND>(lParam) == labURL_) {
        SetTextColor(dc, RGB(linkColour_ & 0xFF, (linkColour_ >> 8) & 0xFF, (linkColour_ >> 16) & 0xFF));
      }
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      HDC source = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(source, picture_);
      BITMAP bm{};
      GetObjectW(picture_, sizeof bm, &bm);
      BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, source, 0, 0, SRCCOPY);
      SelectObject(source, old);
      DeleteDC(source);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_NCDESTROY:
      hwnd_ = nullptr;
      if (onDestroyed_) onDestroyed_();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

}  // namespace ui_win32
