// The main window on Win32: native controls made with CreateWindowExW from the layout table
// (window/Layout.h), rendering the window model (window::frmMain) as its WidgetView and
// reporting clicks, list picks, focus changes and keys to it. All behaviour is the model's, the
// view rules included (window/WidgetView.h); the menus are drawn from the model's tables
// (window/Menus.h) and the indicator's circle placed by window::CircleIn.
//
// Rendering: places and sizes are twips converted at the window's DPI (1440 twips an inch; 15
// twips a pixel at 96 dpi), and again on WM_DPICHANGED; fonts are the table's by name ("宋体",
// GB2312) at their point size; every control lies on the client area (a frame is a group box
// drawn behind the controls it holds); the hidden frames, their controls and Command1 are
// never shown; the auto-send indicator is a filled circle painted on the client area; tool tips
// come from the table, and the closed port list shows its chosen entry's tip (the COMn name and
// the driver's device name).
//
// Input rules of its own: a drop-down list takes the mouse wheel only while it has the focus.
// The monitor box is a multi-line edit the user may type into; its text limit is lifted, and an
// append puts the text at the end with EM_REPLACESEL (the text is never rebuilt). Its context
// menu holds the edit commands and "保存到文件…", which reaches the model. Keys: PreTranslate asks
// the model for each key first; the monitor box leaves Tab and Esc to the window (a multi-line
// edit under the dialog manager would otherwise close the window on Esc and keep Tab), and the
// stacking order of the controls is window::TabOrder().
//
// The seams must outlive the window. Closing the window unloads the model and destroys it.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui_win32/Win32ToolWindows.h"
#include "window/Layout.h"
#include "window/Menus.h"
#include "window/WidgetView.h"
#include "window/frmMain.h"

namespace ui_win32 {

class Win32CurveWindow;

class Win32MainWindow final : public window::WidgetView {
 public:
  static constexpr UINT kMenuUndo = window::MenuItemId(window::MenuCommand::Undo);
  static constexpr UINT kMenuSaveToFile = window::MenuItemId(window::MenuCommand::SaveMonitor);

  // dpi: 0 for the window's own (per monitor); another value lays the window out as at that dpi
  // (tests of the scaling).
  explicit Win32MainWindow(window::frmMainSeams seams, int dpi = 0);
  ~Win32MainWindow() override;
  Win32MainWindow(const Win32MainWindow&) = delete;
  Win32MainWindow& operator=(const Win32MainWindow&) = delete;

  // Called once the window has been destroyed (closed by the user or the program).
  void OnDestroyed(std::function<void()> fn) { onDestroyed_ = std::move(fn); }

  HWND Handle() const { return hwnd_; }
  // The message loop's step before TranslateMessage: the window's keys (window/Keys.h) as the
  // model answers them, then the dialog manager's Tab, arrows and button keys. True when the
  // message was taken and must not be dispatched.
  bool PreTranslate(MSG& msg);
  // The control with the keyboard focus, "" for none.
  std::string FocusedControl() const;
  // The control of that name; null for the indicator (painted, not a window) and unknown names.
  HWND Control(std::string_view name) const;
  // The row of a control window, or null.
  const window::ControlRow* RowOf(HWND control) const;
  int Dpi() const { return dpi_; }
  // Client-area pixels of a table place at the window's dpi.
  RECT PlaceOf(const window::ControlRow& row) const;
  std::uint32_t IndicatorColour() const { return indicatorColour_; }
  // The tool tip a control shows now ("" none).
  std::string ToolTipOf(std::string_view name) const;
  // The monitor box's context menu (the caller destroys it) and the action of one of its entries.
  HMENU MonitorMenu() const;
  void MonitorMenuCommand(UINT command);
  // The window's menu (window::kMainMenu) as the form's context menu shows it (the caller
  // destroys it); the same entries end the system menu, as ids SystemMenuId.
  HMENU MainMenu() const;
  static constexpr UINT SystemMenuId(window::MenuCommand command) {
    return window::MenuItemId(command) << 4;  // the system keeps the low four bits
  }

  // pipeline::View
  int ListCount(std::string_view control) const override;
  std::string ListItem(std::string_view control, int index) const override;
  bool IsEnabled(std::string_view control) const override;
  void SetEnabled(std::string_view control, bool enabled) override;
  void SetFillColor(std::string_view control, std::uint32_t colour) override;
  std::string DecimalSeparator() const override;
  // window::MainView
  void SetFocus(std::string_view control) override;
  void Present() override;
  void ShowToolWindow(window::ToolWindow which) override;
  // The small windows once opened, else null.
  Win32StatsWindow* StatsWindow() const { return statsWindow_.get(); }
  Win32TypedFrameWindow* TypedFrameWindow() const { return typedFrameWindow_.get(); }
  Win32CurveWindow* CurveWindow() const { return curveWindow_.get(); }

 protected:
  // window::WidgetView
  std::string WidgetText(std::string_view control) const override;
  void DrawText(std::string_view control, const std::string& text) override;
  int WidgetIndex(std::string_view list) const override;
  void DrawIndex(std::string_view list, int index) override;
  void DrawEntries(std::string_view list, const std::vector<window::ListEntry>& entries) override;
  void DrawTip(std::string_view control, const std::string& tip) override;
  void DrawAppend(const std::string& text, bool follow) override;
  std::string DrawDropFirstLines(int lines) override;

 private:
  struct Built {
    const window::ControlRow* row = nullptr;
    HWND hwnd = nullptr;
    bool visible = true;
    std::wstring tip;  // the tool tip's text, kept alive for the tool tip control
    bool tipAdded = false;
  };

  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR id, DWORD_PTR self);
  static LRESULT CALLBACK MonitorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR self);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void OnCommand(int id, int code);
  void CreateControls();
  void AddSystemMenuEntries();
  void EnableSystemMenuEntries();
  void MainMenuCommand(UINT id);
  void ApplyLayout(int dpi);
  SIZE OuterSize() const;
  HFONT Font(double pt, bool bold);
  void Paint();
  void SetTip(Built& b, std::wstring text);
  const Built* Find(std::string_view name) const;
  bool IsList(const Built& b) const;

  HWND hwnd_ = nullptr;
  HWND tooltip_ = nullptr;
  int dpi_ = 96;
  bool fixedDpi_ = false;
  bool presented_ = false;
  std::vector<Built> built_;  // one per row of the table, in its order
  std::map<std::string, std::size_t, std::less<>> index_;
  std::map<std::pair<int, bool>, HFONT> fonts_;  // (pixel height, bold)
  std::uint32_t indicatorColour_ = 0;
  HBRUSH faceBrush_ = nullptr;
  std::function<void()> onDestroyed_;
  std::unique_ptr<platform::FileChooser> ownFileChooser_;
  std::unique_ptr<platform::LocalClock> ownLocalClock_;
  std::unique_ptr<Win32StatsWindow> statsWindow_;
  std::unique_ptr<Win32TypedFrameWindow> typedFrameWindow_;
  std::unique_ptr<Win32CurveWindow> curveWindow_;  // deleted before the model
};

}  // namespace ui_win32
