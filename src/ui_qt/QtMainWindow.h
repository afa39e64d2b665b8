// The main window on Qt: widgets built from the layout table (window/Layout.h), rendering the
// window model (window::frmMain) as its WidgetView and reporting clicks, list picks, focus
// changes and keys to it. All behaviour is the model's, the view rules included
// (window/WidgetView.h); this class only draws and translates.
//
// Input rules of its own: a drop-down list takes the mouse wheel only while it has the keyboard
// focus (a wheel over a closed list, unfocused, does nothing and the focus stays where it was);
// Keys are the model's (window/Keys.h):
// each binding but Return is a shortcut of the window, Return in a field or list is asked of the
// model first; Tab follows window::TabOrder() and leaves the monitor box like any control. The monitor box is a MonitorBox, whose
// context menu's "保存到文件…" reaches the model; without a FileChooser in the seams, Qt's file
// dialog over this window answers it.
//
// The seams must outlive the window. Closing the window unloads the model.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "window/WidgetView.h"
#include "window/frmMain.h"

class QComboBox;
class QMenu;

namespace ui_qt {

class MonitorBox;
class QtCurveWindow;
class ShapeCircle;
class QtStatsWindow;
class QtTypedFrameWindow;

class QtMainWindow final : public QWidget, public window::WidgetView {
 public:
  explicit QtMainWindow(window::frmMainSeams seams, QWidget* parent = nullptr);
  ~QtMainWindow() override;
  QtMainWindow(const QtMainWindow&) = delete;
  QtMainWindow& operator=(const QtMainWindow&) = delete;


  // The window's menu (window::kMainMenu) as the form's context menu shows it; the caller owns it.
  QMenu* CreateMainMenu();

  // The control of that object name, or null.
  QWidget* Control(std::string_view name) const;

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
  QtStatsWindow* StatsWindow() const { return statsWindow_; }
  QtTypedFrameWindow* TypedFrameWindow() const { return typedFrameWindow_; }
  // The 温度曲线 window once it has been opened, or null.
  QtCurveWindow* CurveWindow() const { return curveWindow_.get(); }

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

  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void WireControls();
  QComboBox* List(std::string_view name) const;
  // The object name of the control with the keyboard focus, "" for none.
  std::string FocusedControl() const;

  std::unordered_map<std::string, QWidget*> controls_;
  std::unordered_map<const QObject*, std::string> names_;
  MonitorBox* txtMonitor_ = nullptr;
  ShapeCircle* autosenden_ = nullptr;
  QtStatsWindow* statsWindow_ = nullptr;
  QtTypedFrameWindow* typedFrameWindow_ = nullptr;
  std::unique_ptr<platform::FileChooser> ownFileChooser_;
  std::unique_ptr<platform::LocalClock> ownLocalClock_;
  std::unique_ptr<QtCurveWindow> curveWindow_;  // deleted before the model
};

}  // namespace ui_qt
