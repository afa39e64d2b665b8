// The main window: its layout (from Layout.h), its load and unload, the port panel, the monitor
// box, and the view that the module protocol reads and writes.
//
// Everything outside the window comes in through frmMainSeams, so tests run the window on
// virtual time with a simulated serial library. The seams must outlive the window.
//
// Lifecycle: the constructor builds the controls and the two timers (Timer1 stopped at 300 ms,
// timerPCComm untouched). Load() runs once, before the window is first shown: it creates oComm,
// lends it timerPCComm, lists the ports and restores the stored choices. Unload() (on close, or
// at destruction) closes the port and releases oComm. Until the load and after the unload,
// oComm() is null.
//
// The module protocol (device::Protocol) and the detection (detect::DetectionController, which
// holds oAC) are created by the load right after oComm, the protocol first so that its handlers
// of OnComm and Timer1 run before the detector's. Every read, set and fixed-command button
// presses the protocol by its name; Command1 starts a detection; the change, click and
// validate (focus leaving) events of `bt` run the protocol's guard.
//
// The monitor box's context menu ends with "保存到文件…": the box's text goes to a file the
// user picks (window/MonitorFile.h), a failure to write it gives one warning box.
//
// A port that vanishes while open (oComm.OnPortLost, raised from the poll after oComm has
// closed it) appends the line "串口已断开" and returns the panel to the Closed state, as the
// close button does; no message box. During a detection the detector owns the port and the
// panel: only the line is appended, the detector goes on with its next try, and its end
// restores the panel.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "detect/DetectionController.h"
#include "device/Protocol.h"
#include "device/View.h"
#include "platform/Seams.h"
#include "serial/SerialLibrary.h"
#include "serial/cComm.h"

class QComboBox;

namespace app {

class MonitorBox;
class ShapeCircle;

struct frmMainSeams {
  serial::SerialLibrary& library;
  const platform::TickClock& clock;
  std::function<std::unique_ptr<platform::Timer>()> makeTimer;
  platform::Dialogs& dialogs;
  platform::SettingsStore& settings;
  platform::EventPump& pump;
  std::string appName;  // the settings store's application name
  // The monitor box's "保存到文件…" asks here; null: Qt's file dialog over the window.
  platform::FileChooser* fileChooser = nullptr;
};

class frmMain final : public QWidget, public device::View, public detect::DetectionView {
 public:
  static constexpr int kTimer1IntervalMs = 300;

  explicit frmMain(frmMainSeams seams, QWidget* parent = nullptr);
  ~frmMain() override;
  frmMain(const frmMain&) = delete;
  frmMain& operator=(const frmMain&) = delete;

  // Loads the window if it has not been loaded, then shows it centred and in front.
  void ShowWindow();
  void Load();    // runs once
  void Unload();  // runs once, after a load

  void SetButtonState();
  bool AllowMonitor() const { return AllowMonitor_; }

  serial::cComm* oComm() { return oComm_.get(); }
  platform::Timer& Timer1() { return *Timer1_; }
  platform::Timer& timerPCComm() { return *timerPCComm_; }

  device::Protocol* Protocol() { return protocol_.get(); }
  detect::DetectionController* Detection() { return detection_.get(); }

  // The control of that object name, or null.
  QWidget* Control(std::string_view name) const;

  // device::View
  std::string Text(std::string_view control) const override;
  void SetText(std::string_view control, const std::string& text) override;
  int ListIndex(std::string_view control) const override;
  bool SetListIndex(std::string_view control, int index) override;
  int ListCount(std::string_view control) const override;
  std::string ListItem(std::string_view control, int index) const override;
  void SetFillColor(std::string_view control, std::uint32_t colour) override;
  void AppendMonitor(const std::string& text) override;
  std::string DecimalSeparator() const override;

  // detect::DetectionView (AppendMonitor, SetListIndex and SetText as above)
  bool SelectListText(std::string_view list, std::string_view text) override;
  bool IsEnabled(std::string_view control) const override;
  void SetEnabled(std::string_view control, bool enabled) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void WireControls();
  QComboBox* List(std::string_view name) const;
  void ListClicked(std::string_view name);
  void SetPanelSettingsEnabled(bool enabled);

  void cmdOpenPort_Click();
  void cmdClosePort_Click();
  void Command23_Click();
  void Command1_Click();
  void CommandButton_Click(std::string_view name);
  void oComm_OnPortLost();
  void SaveMonitor();

  frmMainSeams seams_;
  std::unique_ptr<platform::FileChooser> ownFileChooser_;
  std::unique_ptr<platform::Timer> Timer1_;
  std::unique_ptr<platform::Timer> timerPCComm_;
  std::unique_ptr<serial::cComm> oComm_;
  std::unique_ptr<device::Protocol> protocol_;
  std::unique_ptr<detect::DetectionController> detection_;
  platform::Subscription portLostSubscription_;
  bool AllowMonitor_ = false;
  bool loaded_ = false;
  bool unloaded_ = false;

  std::unordered_map<std::string, QWidget*> controls_;
  MonitorBox* txtMonitor_ = nullptr;
  ShapeCircle* autosenden_ = nullptr;
};

}  // namespace app
