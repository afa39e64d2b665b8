// A small fake front end for the window model: the controls of the layout table as plain data
// (texts, entries with tips, selection, enabled state, fill colour, tip, focus) behind
// window::WidgetView, so the view rules run here as in both real front ends. User actions go through
// it as they would through a window: a click on a disabled control does nothing, a pick raises
// the list's click event, the focus leaving a control raises its validate event.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "window/Layout.h"
#include "window/MainView.h"
#include "window/WidgetView.h"
#include "window/frmMain.h"

namespace windowtest {

class FakeWindow final : public window::WidgetView {
 public:
  struct Control {
    window::ControlKind kind = window::ControlKind::TextBox;
    std::string text;
    std::vector<window::ListEntry> entries;
    int index = -1;
    bool enabled = true;
    bool visible = true;
    std::uint32_t colour = 0;
    std::string tip;  // as drawn by the view rules
  };

  explicit FakeWindow(window::frmMainSeams seams);
  ~FakeWindow() override { ReleaseModel(); }

  // The user closes the window.
  void close() { Model().Unload(); }

  // What the user does.
  void Click(std::string_view button);
  void Pick(std::string_view list, int index);
  void Type(std::string_view control, const std::string& text);
  void Blur(std::string_view control);

  // What the window shows.
  const Control& At(std::string_view name) const;
  std::string EntryTip(std::string_view list, int index) const;
  const std::string& Focus() const { return focus_; }
  int Presented() const { return presented_; }
  // The monitor box's text as the box itself holds it, and whether the last append followed.
  const std::string& BoxText() const { return At("txtMonitor").text; }
  bool LastAppendFollowed() const { return lastFollow_; }
  bool Exists(std::string_view name) const { return controls_.contains(name); }

  // pipeline::View
  int ListCount(std::string_view control) const override;
  std::string ListItem(std::string_view control, int index) const override;
  bool IsEnabled(std::string_view control) const override;
  void SetEnabled(std::string_view control, bool enabled) override;
  void SetFillColor(std::string_view control, std::uint32_t colour) override;
  std::string DecimalSeparator() const override { return "."; }
  // window::MainView
  void SetFocus(std::string_view control) override { focus_ = std::string(control); }
  void Present() override { ++presented_; }
  void ShowToolWindow(window::ToolWindow which) override { toolWindows.push_back(which); }

  // The small windows the model opened, in order.
  std::vector<window::ToolWindow> toolWindows;

 protected:
  std::string WidgetText(std::string_view control) const override;
  void DrawText(std::string_view control, const std::string& text) override;
  int WidgetIndex(std::string_view list) const override;
  void DrawIndex(std::string_view list, int index) override;
  void DrawEntries(std::string_view list, const std::vector<window::ListEntry>& entries) override;
  void DrawTip(std::string_view control, const std::string& tip) override;
  void DrawAppend(const std::string& text, bool follow) override;
  std::string DrawDropFirstLines(int lines) override;

 private:
  Control* Find(std::string_view name);
  bool IsList(const Control& c) const {
    return c.kind == window::ControlKind::DropDownList || c.kind == window::ControlKind::DropDownCombo;
  }

  std::map<std::string, Control, std::less<>> controls_;
  std::string focus_;
  int presented_ = 0;
  bool lastFollow_ = true;
};

}  // namespace windowtest
