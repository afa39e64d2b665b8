// The window's menus as data: each entry's command, caption and the key it has, in order, with
// its separators. A front end draws a menu from its table and reports the chosen command; the
// model says what a command does and whether it can be chosen now.
#pragma once

#include <span>
#include <string_view>

#include "window/MonitorFile.h"

namespace window {

enum class MenuCommand {
  // The monitor box's editing, which the box itself carries out.
  Undo,
  Cut,
  Copy,
  Paste,
  Delete,
  SelectAll,
  // The model's.
  SaveMonitor,
  About,
  ReadAll,
  FindModule,
  Timestamps,        // toggle: each logged line starts with the local time
  PauseScroll,       // toggle: the monitor box stays where the user scrolled it
  RecordToFile,      // toggle: every logged line also goes to a file as it is logged
  Statistics,        // the statistics window (window/StatsRows.h)
  SaveProfile,       // the module's settings into a profile file (window/ProfileSave.h)
  LoadProfile,       // a profile file into the module (window/ProfileLoad.h)
  TypedFrame,        // the window that sends a typed frame (window/TypedFrame.h)
  TemperatureCurve,  // the 温度曲线 window (window/curve/TemperatureCurve.h)
};

struct MenuEntry {
  MenuCommand command;
  std::string_view text;
  bool separatorBefore = false;
  std::string_view keys = {};  // its key (window/Keys.h names), "" none
  bool toggle = false;         // shown with a check mark (frmMain::CommandChecked)
  std::string_view help = {};  // what it does, for the guide (docs/guide-zh.md)
};

inline constexpr MenuEntry kMonitorMenu[] = {
    {MenuCommand::Undo, "撤消(&U)"},
    {MenuCommand::Cut, "剪切(&T)", true},
    {MenuCommand::Copy, "复制(&C)"},
    {MenuCommand::Paste, "粘贴(&P)"},
    {MenuCommand::Delete, "删除(&D)"},
    {MenuCommand::SelectAll, "全选(&A)", true},
    {MenuCommand::SaveMonitor, kSaveMonitorEntry, true},
};

// The main window's menu: its context menu on the form, and on Windows also the end of its
// system menu. Entries are added here and handled by frmMain::Command.
// Every entry has its help; the guide's list of entries and keys is made from this table and
// the key table (tw17-keys-doc), and a test fails when the guide lags them.
inline constexpr MenuEntry kMainMenu[] = {
    {MenuCommand::ReadAll, "全部读取", false, "F5", false,
     "依次读取每个可读的设置,每项等到模块回答(或\"无应答\")后再读下一项;监视框中显示"
     "\"全部读取: 开始, 14 项\"和\"全部读取完成: 14 项\"。按 Esc 停止。"},
    {MenuCommand::FindModule, "查找模块…", false, {}, false,
     "与隐藏的\"自动查找\"按钮相同(需先关闭串口),结束时显示\"在 COM3 9600 找到站号 1\"或"
     "\"未找到模块\",并选好找到的串口和波特率。"},
    {MenuCommand::Timestamps, "时间戳", true, {}, true,
     "打开后,监视框的每一行前面加上本地时间(精确到毫秒),保存到文件时也保留。"},
    {MenuCommand::PauseScroll, "暂停滚动", false, {}, true,
     "新的行照样记录,但监视框不再跳到末尾,方便选中和复制。"},
    {MenuCommand::RecordToFile, "连续记录到文件…", false, {}, true,
     "选择一个文件后,每一行记录都立即加上时间写入该文件并保存到磁盘,程序崩溃或断电也不会丢失"
     "已记录的行;再选一次即停止。"},
    {MenuCommand::Statistics, "通讯统计", true, "F7", false,
     "打开一个小窗口,随时显示自打开程序(或上次\"重置\")以来的通讯情况: 发送请求、应答、"
     "无应答(超时)、CRC或帧错误、异常应答、本地回显、自动发送帧、未请求的帧、迟到的应答、重复的"
     "应答、发送和接收的字节数,以及最后一次应答的时间。每 0.5 秒更新一次;\"重置\"把所有计数"
     "清零。用它可以判断线路是否健康: 例如\"CRC或帧错误\"或\"无应答\"不断增加,多半是接线、"
     "终端电阻或波特率的问题;\"本地回显\"说明转换器把发出的字节也收了回来。"},
    {MenuCommand::TypedFrame, "发送自定义帧…", false, "F8", false,
     "输入十六进制字节(空格可有可无,如 01 03 00 00 00 01 或 010300000001),勾选\"附加CRC\"时"
     "程序在末尾加上 CRC,按\"发送\"或 Enter 原样发出。输入有误(非十六进制字符、位数为奇数、"
     "超过 256 字节)时给出提示,不发送任何内容。模块的回答照常显示在监视框中,后面注明"
     "\"自定义帧的应答\";它不会填入任何设置框。若回答既可能属于某个按钮的读取也可能属于自定义帧,"
     "注明\"可能是自定义帧的应答, 未解码\",同样不填入任何框。"},
    {MenuCommand::TemperatureCurve, "温度曲线", false, "Ctrl+T", false,
     "打开温度曲线窗口: 每隔\"采样间隔\"(0.5 秒到 1 小时)读取实时温度(可同时读取模块温度),"
     "模块自动发送时改用自动发送的帧;显示当前、最小、最大和平均值;可暂停、清除,导出 CSV 和 "
     "PNG。传感器故障和没有回答处曲线断开,不画成 0。"},
    {MenuCommand::SaveProfile, "保存配置…", true, {}, false,
     "选择文件后全部读取,把模块回答的设置写成配置文件(与 tw17ctl save 的格式相同);有一项"
     "没有应答就不写文件。按 Esc 停止。"},
    {MenuCommand::LoadProfile, "载入配置…", false, {}, false,
     "把配置文件(tw17ctl save 或\"保存配置…\"写的)中的设置逐项写入模块并读回核对,站号和"
     "通讯参数最后写(模块下次启动后生效);监视框显示每一项和结果,无应答时停止,按 Esc 停止。"},
    {MenuCommand::About, "关于", true, {}, false,
     "版本、提交、构建日期、许可、设置保存位置,以及按键说明。"},
};

constexpr bool EveryEntryHasHelp() {
  for (const MenuEntry& entry : kMainMenu) {
    if (entry.help.empty()) return false;
  }
  return true;
}
static_assert(EveryEntryHasHelp(), "a main-menu entry without help would leave a gap in the guide");

// Where a main-menu entry sits in the drawn menu, its separators counted; -1 when absent.
constexpr int MainMenuPosition(MenuCommand command) {
  int position = 0;
  for (const MenuEntry& entry : kMainMenu) {
    if (entry.separatorBefore) ++position;
    if (entry.command == command) return position;
    ++position;
  }
  return -1;
}
// The drawn menu's items, separators included.
constexpr int MainMenuItemCount() {
  int count = 0;
  for (const MenuEntry& entry : kMainMenu) count += entry.separatorBefore ? 2 : 1;
  return count;
}

// The main-menu entry that has a key, or null.
constexpr const MenuEntry* MainEntryOfKey(std::string_view keys) {
  for (const MenuEntry& entry : kMainMenu) {
    if (!entry.keys.empty() && entry.keys == keys) return &entry;
  }
  return nullptr;
}

// What the monitor box can do now, as its toolkit tells.
struct EditState {
  bool canUndo = false;
  bool selection = false;
  bool canPaste = false;
  bool hasText = false;
};

// Whether a monitor-menu entry can be chosen in that state.
constexpr bool MonitorEntryEnabled(MenuCommand command, const EditState& state) {
  switch (command) {
    case MenuCommand::Undo: return state.canUndo;
    case MenuCommand::Cut:
    case MenuCommand::Copy:
    case MenuCommand::Delete: return state.selection;
    case MenuCommand::Paste: return state.canPaste;
    case MenuCommand::SelectAll: return state.hasText;
    default: return true;
  }
  return false;
}

// A menu item's number for toolkits that number them: the command's plus one (0 is no choice).
constexpr unsigned MenuItemId(MenuCommand command) { return static_cast<unsigned>(command) + 1; }

// Whether the box's own editing carries a command out (the rest are the model's).
constexpr bool IsEditCommand(MenuCommand command) { return command < MenuCommand::SaveMonitor; }

}  // namespace window
