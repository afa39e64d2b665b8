// The About box (关于, from the window's menu): what the program is (version, commit, build day),
// its licence, where its settings are kept, and the help: every key and menu entry of the
// window, read from their tables (window/Keys.h, window/Menus.h) so the help never lags them.
#pragma once

#include <string>
#include <string_view>

namespace window {

inline constexpr std::string_view kAboutTitle = "关于";
inline constexpr std::string_view kProgramTitle = "TW17 调试软件";
// The licence the programs ship with (LICENSE; the Windows version resource says the same).
inline constexpr std::string_view kLicenceText = "许可: MIT 许可证 (见随程序提供的 LICENSE 文件)";

// The keys and menu entries, one a line.
std::string KeysHelpText();

// How the help and the guide write them: a menu caption without its "&" marks, a key as it is
// printed on the keyboard ("Enter" for "Return"), and the focus keys the key table leaves out.
std::string MenuCaption(std::string_view text);
std::string_view KeyCaption(std::string_view keys);
inline constexpr std::string_view kTabKeys = "Tab / Shift+Tab";
inline constexpr std::string_view kTabKeysHelp = "按窗口布局顺序移到下一个 / 上一个控件";

// The box's whole text; settingsLocation "" leaves that line out.
std::string AboutText(std::string_view settingsLocation);

}  // namespace window
