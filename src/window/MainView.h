// The main window as the window model drives it: pipeline::View (the controls by name, the
// monitor box) plus what the load and the port panel need. Each front end (ui_qt, ui_win32)
// implements it by rendering the layout table; the model holds all behaviour.
//
// Events go the other way: the front end forwards a button's click (window::frmMain::Click),
// a list's click or change (ListClick, also when the program set the selection, as
// pipeline::View::SetListIndex promises), a list about to drop down (ListDropDown, before it
// opens: the port list is made again then) and a control losing the focus (LostFocus) to the
// model.
// A click on a disabled control never reaches the model.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pipeline/View.h"

namespace window {

// The main window's own small windows, opened (or brought to the front) from its menu.
enum class ToolWindow {
  Statistics,        // 通讯统计 (window/StatsRows.h)
  TypedFrame,        // 发送自定义帧 (window/TypedFrame.h)
  TemperatureCurve,  // 温度曲线 over frmMain::Curve() (window/curve/TemperatureCurve.h)
};

struct ListEntry {
  std::string text;
  std::string tip;  // the entry's tool tip; "" for none
};

class MainView : public pipeline::View {
 public:
  // Replaces every entry of a list; no entry is selected afterwards.
  virtual void SetListEntries(std::string_view list, const std::vector<ListEntry>& entries) = 0;
  // Moves the keyboard focus to a control.
  virtual void SetFocus(std::string_view control) = 0;
  // Shows the window (centred on the screen the first time) and brings it to the front.
  virtual void Present() = 0;
  // Opens one of the window's small windows, or brings it to the front when it is open; it
  // closes with the main window.
  virtual void ShowToolWindow(ToolWindow window) = 0;
};

}  // namespace window
