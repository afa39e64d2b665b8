// The main window's behaviour, without a toolkit: its load and unload, the port panel, the
// monitor box's CLR, the stored settings, the port-lost handling, and the wiring of every button
// to the module protocol and the detection. A front end renders the layout table as a
// MainView, forwards its events here and draws what the model sets.
//
// Everything outside the window comes in through frmMainSeams, so tests run the model on
// virtual time with a simulated serial library. The view and the seams must outlive the model.
//
// Lifecycle: the constructor makes the two timers (Timer1 stopped at 300 ms, timerPCComm
// untouched). Load() runs once, before the window is first shown: it creates oComm, lends it
// timerPCComm, lists the ports and restores the stored choices. Unload() (the window closing,
// or the model's destruction) closes the port and releases oComm. Until the load and after the
// unload, oComm() is null and clicks do nothing.
//
// The module protocol (pipeline::Protocol) and the detection (detect::DetectionController, which
// holds oAC) are created by the load right after oComm, the protocol first so that its handlers
// of OnComm and Timer1 run before the detector's. Every read, set and fixed-command button
// presses the protocol by its name; Command1 starts a detection; the click, change and validate
// (focus leaving) events of `bt` run the protocol's guard.
//
// The port list holds every port present, also one that cannot be opened now, with its
// adapter as the tip; it is made again when it drops down (the chosen entry kept by identity)
// and when the open button finds the list empty. The stored port is restored by its identity
// (window/PortList.h). Bad entries of TW17_SERIAL_PORTS are told in the monitor at load.
//
// Open: the chosen port at the chosen rate, stop bits and parity; both choices (and the port's
// identity) are stored whatever the outcome. When the port opens, the focus moves to the close
// button (the open button it was on is now disabled, and a stray key must not land in
// Slaveaddr). When it does not, one monitor line tells why: "COMn 打开失败: " and the cause
// (PortList.h: absent, "串口被占用" with the holder, no permission with the fix, no serial
// device), "不支持的波特率" (a rate the baud table lacks) or "串口设置被拒绝" (a line setting
// refused); no message box, and the line settings stay changeable. Close moves the focus to the
// open button likewise.
//
// The monitor box's context menu ends with "保存到文件…": the box's text goes to a file the
// user picks (window/MonitorFile.h); a failure to write it gives one warning box.
//
// The window's menu (window/Menus.h; the front ends draw it as the form's context menu and on
// Windows at the end of the system menu) and keys (window/Keys.h) reach Command and KeyPressed:
// 全部读取 (F5; window/ReadAll.h, stopped by Esc), 查找模块… (the detection of Command1, which
// selects the port and rate it found, ending with "在 COM3 9600 找到站号 1" or "未找到模块") and
// 关于 (window/About.h, in an information box titled "关于"), 保存配置… and 载入配置… (profile
// files as tw17ctl's, window/ProfileSave.h and window/ProfileLoad.h; Esc stops them too);
// 温度曲线 (Ctrl+T: the view's curve window over Curve(), window/curve/TemperatureCurve.h);
// 时间戳 (off at the start: each
// logged line then starts with the local time to the millisecond, window::StampText) and 暂停滚动
// (appends go on, the box stays where the user scrolled it) are toggles, as is 连续记录到文件…:
// it asks for a file, then appends every logged line to it, time-stamped, each flushed to the
// disk before the next (platform::AppendWhole), with a line in the box at its start and end; a
// file that cannot be written gives one warning box, a write that fails ends the record with a
// line that says why.
//
// 通讯统计 (F7) opens the statistics window (window/StatsRows.h), which reads StatisticsRows
// while open; 发送自定义帧… (F8) opens the window where a frame is typed and sent with
// SendTypedFrame (window/TypedFrame.h): bad text gives one warning box titled "发送自定义帧"
// and nothing is sent; a closed port gives "串口未打开!"; during a detection nothing can be sent.
//
// A port that vanishes while open (oComm.OnPortLost, raised from the poll after oComm has
// closed it) appends the line "串口已断开" and returns the panel to the Closed state, as the
// close button does; no message box. During a detection the detector owns the port and the
// panel: only the line is appended, the detector goes on with its next try, and its end
// restores the panel.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "detect/DetectionController.h"
#include "pipeline/Protocol.h"
#include "platform/Seams.h"
#include "serial/SerialLibrary.h"
#include "serial/cComm.h"
#include "window/MainView.h"
#include "window/Menus.h"
#include "window/ProfileLoad.h"
#include "window/ProfileSave.h"
#include "window/ReadAll.h"
#include "window/StatsRows.h"
#include "window/curve/TemperatureCurve.h"

namespace window {

inline constexpr std::string_view kSettingsSection = "Config";
inline constexpr std::string_view kKeyComPort = "ComPort";
inline constexpr std::string_view kKeyBaudrate = "Baudrate";
// Network ports, "5=tcp://10.0.0.7:4001,6=modbus-tcp://10.0.0.8:502" (SerialLibrary::AddLinks).
inline constexpr std::string_view kKeyNetworkPorts = "NetworkPorts";
inline constexpr std::string_view kNoPortText = "未发现串口!";
inline constexpr std::string_view kPortLostText = "串口已断开";
inline constexpr std::string_view kOpenFailedText = " 打开失败: ";  // after "COMn"
inline constexpr std::string_view kPortRefusedText = "串口被占用";
inline constexpr std::string_view kRateRefusedText = "不支持的波特率";
inline constexpr std::string_view kSettingRefusedText = "串口设置被拒绝";
inline constexpr std::string_view kModuleNotFoundText = "未找到模块";
inline constexpr std::string_view kRecordStartedText = "连续记录到: ";       // + the path
inline constexpr std::string_view kRecordStoppedText = "连续记录已停止: ";   // + the path
inline constexpr std::string_view kRecordFailedText = "连续记录已停止, 写入失败: ";  // + cause
inline constexpr std::string_view kRecordStartText = "连续记录开始";        // the file's first line

struct frmMainSeams {
  serial::SerialLibrary& library;
  const platform::TickClock& clock;
  std::function<std::unique_ptr<platform::Timer>()> makeTimer;
  platform::Dialogs& dialogs;
  platform::SettingsStore& settings;
  platform::EventPump& pump;
  std::string appName;  // the settings store's application name
  // The monitor box's "保存到文件…" asks here; a front end given none supplies its own.
  platform::FileChooser* fileChooser = nullptr;
  // The monitor's time stamps; a front end given none supplies its own.
  const platform::LocalClock* localClock = nullptr;
  // The 温度曲线 window's times; the system's wall clock when none is given.
  const platform::WallClock* wallClock = nullptr;
};

class frmMain {
 public:
  static constexpr int kTimer1IntervalMs = 300;

  frmMain(MainView& view, frmMainSeams seams);
  ~frmMain();
  frmMain(const frmMain&) = delete;
  frmMain& operator=(const frmMain&) = delete;

  // Loads the window if it has not been loaded, then has the view show it.
  void ShowWindow();
  void Load();    // runs once
  void Unload();  // runs once, after a load

  // Events from the front end.
  void Click(std::string_view button);
  void ListClick(std::string_view list);
  // A list is about to drop down: the port list is scanned again (window/PortList.h).
  void ListDropDown(std::string_view list);
  void LostFocus(std::string_view control);
  // The monitor box's context-menu entry "保存到文件…" (window/MonitorFile.h).
  void SaveMonitor();
  // A key (window/Keys.h) pressed while focus had the focus; false when the key does nothing
  // there, so that the control or the system may take it (Return in the monitor box, Esc in an
  // open list).
  bool KeyPressed(std::string_view keys, std::string_view focus);
  // A menu entry (window/Menus.h) chosen; nothing when it cannot be chosen now.
  void Command(MenuCommand command);
  bool CommandEnabled(MenuCommand command) const;
  bool CommandChecked(MenuCommand command) const;
  // The monitor box's options: what starts each logged line ("" without time stamps), and
  // whether an append scrolls the box to its end.
  std::string MonitorLinePrefix() const;
  bool MonitorFollowsEnd() const { return !pauseScroll_; }
  // A line just logged (without its box prefix): to the continuous record when one runs.
  void RecordLine(std::string_view text);
  // The statistics window's rows now, and its "重置".
  std::vector<StatRow> StatisticsRows() const;
  void ResetStatistics();
  // The typed-frame window's "发送": true when the frame went out.
  bool SendTypedFrame(std::string_view text, bool appendCrc);

  void SetButtonState();
  bool AllowMonitor() const { return AllowMonitor_; }
  bool Loaded() const { return loaded_ && !unloaded_; }

  serial::cComm* oComm() { return oComm_.get(); }
  platform::Timer& Timer1() { return *Timer1_; }
  platform::Timer& timerPCComm() { return *timerPCComm_; }
  pipeline::Protocol* Protocol() { return protocol_.get(); }
  detect::DetectionController* Detection() { return detection_.get(); }
  window::ReadAll* ReadAll() { return readAll_.get(); }
  window::ProfileLoad* ProfileLoad() { return profileLoad_.get(); }
  window::ProfileSave* ProfileSave() { return profileSave_.get(); }
  // The 温度曲线 window's model, between the load and the unload; null otherwise.
  curve::TemperatureCurve* Curve() { return curve_.get(); }

 private:
  void SetPanelSettingsEnabled(bool enabled);
  // Fills ComboPort from a new listing (nothing selected); the count of ports.
  std::int32_t ListPorts();
  // Selects the stored port by its identity (window/PortList.h).
  void RestorePortSelection();
  void cmdOpenPort_Click();
  void cmdClosePort_Click();
  void Command23_Click();
  void Command1_Click();
  void oComm_OnPortLost();
  void ShowAbout();
  void FindModule();
  void DetectionEnded();
  void ToggleRecord();
  // The profile header's "when" and "where" (window/ProfileSave.h).
  std::string ProfileWhen() const;
  std::string ProfileWhere() const;
  std::string OpenFailureCause(std::int32_t status) const;

  MainView& view_;
  frmMainSeams seams_;
  std::unique_ptr<platform::Timer> Timer1_;
  std::unique_ptr<platform::Timer> timerPCComm_;
  std::unique_ptr<serial::cComm> oComm_;
  std::unique_ptr<pipeline::Protocol> protocol_;
  std::unique_ptr<detect::DetectionController> detection_;
  std::unique_ptr<window::ReadAll> readAll_;
  std::unique_ptr<window::ProfileSave> profileSave_;  // uses readAll_
  std::unique_ptr<window::ProfileLoad> profileLoad_;
  std::unique_ptr<platform::WallClock> ownWallClock_;
  std::unique_ptr<curve::TemperatureCurve> curve_;
  platform::Subscription portLostSubscription_;
  platform::Subscription detectionEndSubscription_;
  bool findingModule_ = false;
  bool timestamps_ = false;
  bool pauseScroll_ = false;
  std::optional<std::string> recordPath_;  // the continuous record's file, while it runs  // the running detection came from 查找模块…
  bool AllowMonitor_ = false;
  bool loaded_ = false;
  bool unloaded_ = false;
};

}  // namespace window
