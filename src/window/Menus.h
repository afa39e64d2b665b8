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
  Timestamps,   // toggle: each logged line starts with the local time
  PauseScroll,  // toggle: the monitor box stays where the user scrolled it
  RecordToFile,  // toggle: every logged line also goes to a file as it is logged
  Statistics,    // the statistics window (window/StatsRows.h)
};

struct MenuEntry {
  MenuCommand command;
  std::string_view text;
  bool separatorBefore = false;
  std::string_view keys = {};  // its key (window/Keys.h names), "" none
  bool toggle = false;         // shown with a check mark (frmMain::CommandChecked)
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
inline constexpr MenuEntry kMainMenu[] = {
    {MenuCommand::ReadAll, "全部读取", false, "F5"},
    {MenuCommand::FindModule, "查找模块…"},
    {MenuCommand::Timestamps, "时间戳", true, {}, true},
    {MenuCommand::PauseScroll, "暂停滚动", false, {}, true},
    {MenuCommand::RecordToFile, "连续记录到文件…", false, {}, true},
    {MenuCommand::Statistics, "通讯统计", true, "F7"},
    {MenuCommand::About, "关于", true},
};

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
