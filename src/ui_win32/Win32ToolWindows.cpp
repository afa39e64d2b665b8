#include "ui_win32/Win32ToolWindows.h"

#include <algorithm>
#include <exception>

#include "ui_win32/Win32Text.h"
#include "ui_win32/Win32Windows.h"
#include "window/Layout.h"
#include "window/StatsRows.h"
#include "window/TypedFrame.h"

namespace ui_win32 {
namespace {

constexpr wchar_t kToolClassName[] = L"TW17ToolWindow";
constexpr int kResetId = 100;
constexpr int kRefreshTimer = 1;
constexpr int kRowDips = 20;

}  // namespace

Win32ToolWindow::Win32ToolWindow(HWND owner, const std::wstring& title, SIZE clientDips, int dpi)
    : dpi_(dpi > 0 ? dpi : 96) {
  RegisterPlainClass(kToolClassName);
  constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  RECT outer{0, 0, Scale(clientDips.cx), Scale(clientDips.cy)};
  AdjustWindowRectEx(&outer, style, FALSE, WS_EX_TOOLWINDOW);
  RECT ownerRect{};
  GetWindowRect(owner, &ownerRect);
  hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, kToolClassName, title.c_str(), style,
                          // Over the right of the window, its fields on the left in view.
                          std::max(ownerRect.left, ownerRect.right - (outer.right - outer.left) - Scale(24)),
                          ownerRect.top + Scale(90), outer.right - outer.left,
                          outer.bottom - outer.top, owner, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32ToolWindow::WndProc));
  LOGFONTW lf{};
  lf.lfHeight = -MulDiv(9, dpi_, 72);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = GB2312_CHARSET;
  const std::wstring face = Widen(window::kFontFamily);
  wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  font_ = CreateFontIndirectW(&lf);
}

Win32ToolWindow::~Win32ToolWindow() {
  if (hwnd_ != nullptr) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (font_ != nullptr) DeleteObject(font_);
}

HWND Win32ToolWindow::AddControl(const wchar_t* cls, const std::wstring& text, DWORD style,
                                 RECT dips, int id) {
  HWND control = CreateWindowExW(
      0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, Scale(dips.left), Scale(dips.top),
      Scale(dips.right - dips.left), Scale(dips.bottom - dips.top), hwnd_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  return control;
}

void Win32ToolWindow::Present() {
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  UpdateWindow(hwnd_);
}

bool Win32ToolWindow::PreTranslate(MSG& msg) {
  if (hwnd_ == nullptr || (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd))) return false;
  return IsDialogMessageW(hwnd_, &msg) != 0;
}

LRESULT CALLBACK Win32ToolWindow::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Win32ToolWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {  // with its owner: nothing is left to destroy
    self->hwnd_ = nullptr;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  return self->OnMessage(msg, wParam, lParam);
}

LRESULT Win32ToolWindow::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE || (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL)) {
    ShowWindow(hwnd_, SW_HIDE);  // kept for the next time, as the user left it
    return 0;
  }
  return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

Win32StatsWindow::Win32StatsWindow(window::frmMain& model, HWND owner, int dpi)
    : Win32ToolWindow(owner, Widen(window::kStatsTitle),
                      {300, static_cast<LONG>(model.StatisticsRows().size()) * kRowDips + 56}, dpi),
      model_(model) {
  const std::vector<window::StatRow> rows = model_.StatisticsRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int top = 10 + static_cast<int>(i) * kRowDips;
    labels_.emplace_back(rows[i].label);
    AddControl(L"STATIC", Widen(std::string(rows[i].label) + ":"), SS_LEFT,
               {12, top, 120, top + kRowDips - 2}, -1);
    values_.push_back(AddControl(L"STATIC", L"", SS_RIGHT, {120, top, 288, top + kRowDips - 2}, -1));
  }
  const int bottom = 10 + static_cast<int>(rows.size()) * kRowDips + 10;
  AddControl(L"BUTTON", Widen(window::kStatsResetText), WS_TABSTOP | BS_PUSHBUTTON,
             {128, bottom, 204, bottom + 26}, kResetId);
  AddControl(L"BUTTON", Widen(window::kStatsCloseText), WS_TABSTOP | BS_DEFPUSHBUTTON,
             {212, bottom, 288, bottom + 26}, IDCANCEL);
  Refresh();
}

void Win32StatsWindow::Refresh() {
  std::vector<window::StatRow> rows;
  Guarded([&] { rows = model_.StatisticsRows(); });
  for (std::size_t i = 0; i < rows.size() && i < values_.size(); ++i) {
    const std::wstring text = Widen(rows[i].value);
    if (WindowText(values_[i]) != text) SetWindowTextW(values_[i], text.c_str());
  }
}

std::string Win32StatsWindow::Value(std::string_view label) const {
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    if (labels_[i] == label) return Narrow(WindowText(values_[i]));
  }
  return {};
}

void Win32StatsWindow::ResetClicked() {
  Guarded([&] { model_.ResetStatistics(); });
  Refresh();
}

LRESULT Win32StatsWindow::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SHOWWINDOW:
      if (wParam != 0) {
        Refresh();
        SetTimer(hwnd_, kRefreshTimer, window::kStatsRefreshMs, nullptr);
      } else {
        KillTimer(hwnd_, kRefreshTimer);
      }
      break;
    case WM_TIMER:
      if (wParam == kRefreshTimer) Refresh();
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kResetId) {
        ResetClicked();
        return 0;
      }
      break;
    default: break;
  }
  return Win32ToolWindow::OnMessage(msg, wParam, lParam);
}

Win32TypedFrameWindow::Win32TypedFrameWindow(window::frmMain& model, HWND owner, int dpi)
    : Win32ToolWindow(owner, Widen(window::kTypedFrameTitle), {420, 84}, dpi), model_(model) {
  AddControl(L"STATIC", Widen(window::kTypedFrameHexLabel), SS_LEFT, {12, 15, 80, 33}, -1);
  hex_ = AddControl(L"EDIT", L"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, {80, 12, 408, 34}, -1);
  SendMessageW(hex_, EM_SETLIMITTEXT, 4096, 0);
  crc_ = AddControl(L"BUTTON", Widen(window::kAppendCrcText), WS_TABSTOP | BS_AUTOCHECKBOX,
                    {80, 46, 240, 70}, -1);
  SendMessageW(crc_, BM_SETCHECK, BST_CHECKED, 0);
  // Enter in the field is the dialog manager's IDOK: the default button's.
  AddControl(L"BUTTON", Widen(window::kTypedFrameSendText), WS_TABSTOP | BS_DEFPUSHBUTTON,
             {318, 44, 408, 72}, IDOK);
}

void Win32TypedFrameWindow::Send() {
  const std::string text = Narrow(WindowText(hex_));
  const bool crc = SendMessageW(crc_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  Guarded([&] { model_.SendTypedFrame(text, crc); });
}

LRESULT Win32TypedFrameWindow::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
    Send();
    return 0;
  }
  if (msg == WM_SHOWWINDOW && wParam != 0) SetFocus(hex_);
  return Win32ToolWindow::OnMessage(msg, wParam, lParam);
}

}  // namespace ui_win32
