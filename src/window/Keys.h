// The main window's keys as data. A key is written as Qt's portable key text ("Esc", "Return",
// "F5", "Alt+P"), so each front end maps its own key events to these names once and asks the
// model (window::frmMain::KeyPressed) what the key does; nothing about a key is decided in a
// front end. The keys of menu entries are in their table (window/Menus.h). Tab and Shift+Tab
// are not here: they move the focus in the order of TabOrder().
#pragma once

#include <string_view>
#include <vector>

namespace window {

enum class KeyAction {
  Stop,            // ends what runs (全部读取, 保存配置, 载入配置); otherwise nothing
  PressSetButton,  // in a setting's field: presses its "设置"; elsewhere nothing
  FocusControl,    // the focus to the control
  ClickControl,    // the control's click, when it is enabled
};

struct KeyBinding {
  std::string_view keys;
  KeyAction action;
  std::string_view control = {};
  std::string_view help = {};  // what the help text says it does
};

// The port panel's accelerators keep the panel's captions as they are; the help lists them.
inline constexpr KeyBinding kKeyBindings[] = {
    {"Esc", KeyAction::Stop, {}, "停止正在进行的全部读取、保存配置或载入配置(不会关闭窗口)"},
    {"Return", KeyAction::PressSetButton, {}, "在设置框中: 按该项的\"设置\""},
    {"Alt+P", KeyAction::FocusControl, "ComboPort", "选择串口"},
    {"Alt+B", KeyAction::FocusControl, "Combt", "选择波特率"},
    {"Alt+S", KeyAction::FocusControl, "StopBit", "选择停止位"},
    {"Alt+R", KeyAction::FocusControl, "Parity", "选择校验"},
    {"Alt+O", KeyAction::ClickControl, "cmdOpenPort", "打开串口"},
    {"Alt+C", KeyAction::ClickControl, "cmdClosePort", "关闭串口"},
};

const KeyBinding* FindKeyBinding(std::string_view keys);

// The set button whose value comes from a control (a field or a list), "" when none does.
std::string_view SetButtonOf(std::string_view control);

// The controls Tab visits, in reading order of the layout: the window's rows from top to bottom,
// each row from left to right, a frame's controls together in the same order inside the frame.
// Only visible controls that take the focus (buttons, fields, lists, the monitor box).
std::vector<std::string_view> TabOrder();

}  // namespace window
