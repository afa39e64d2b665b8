// The main window's small windows on Win32, drawn from the model and forwarding to it:
// 通讯统计 (the rows of frmMain::StatisticsRows, read again by a timer every
// window::kStatsRefreshMs while shown, and "重置") and 发送自定义帧 (a hex field, "附加CRC",
// "发送" = frmMain::SendTypedFrame; Enter sends, Esc hides). Each is an owned tool window of
// the main window; closing it hides it; the main window destroys them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "window/frmMain.h"

namespace ui_win32 {

class Win32ToolWindow {
 public:
  virtual ~Win32ToolWindow();
  Win32ToolWindow(const Win32ToolWindow&) = delete;
  Win32ToolWindow& operator=(const Win32ToolWindow&) = delete;

  HWND Handle() const { return hwnd_; }
  // Shows it and brings it to the front.
  void Present();
  // The message loop's step for messages to this window: its dialog keys. True when taken.
  bool PreTranslate(MSG& msg);

 protected:
  Win32ToolWindow(HWND owner, const std::wstring& title, SIZE clientDips, int dpi);
  // A child control at dips (1/96 inch) of the client area.
  HWND AddControl(const wchar_t* cls, const std::wstring& text, DWORD style, RECT dips, int id);
  virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  int Scale(int dips) const { return MulDiv(dips, dpi_, 96); }

  HWND hwnd_ = nullptr;

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  int dpi_ = 96;
  HFONT font_ = nullptr;
};

class Win32StatsWindow final : public Win32ToolWindow {
 public:
  Win32StatsWindow(window::frmMain& model, HWND owner, int dpi);
  void Refresh();
  // The value shown in the row of that label ("" when none).
  std::string Value(std::string_view label) const;
  // The reset button's action, as a click does it.
  void ResetClicked();

 private:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  window::frmMain& model_;
  std::vector<std::string> labels_;
  std::vector<HWND> values_;
};

class Win32TypedFrameWindow final : public Win32ToolWindow {
 public:
  Win32TypedFrameWindow(window::frmMain& model, HWND owner, int dpi);
  HWND HexField() const { return hex_; }
  HWND CrcBox() const { return crc_; }
  void Send();

 private:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  window::frmMain& model_;
  HWND hex_ = nullptr;
  HWND crc_ = nullptr;
};

}  // namespace ui_win32
