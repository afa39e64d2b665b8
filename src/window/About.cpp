/*
 * Stacks the About text one fact a line, leaving out the commit or settings line when its value is
 * empty, then appends KeysHelpText, which walks the menu table, the key table and last the Tab
 * line kept outside both.
 */
#include "window/About.h"

#include "version/Version.h"
#include "window/Keys.h"
#include "window/Menus.h"

namespace window {

std::string MenuCaption(std::string_view text) {
  std::string plain;
  for (char c : text) {
    // Dropping single bytes is fine in UTF-8, where no Chinese character contains the byte of "&";
    // a doubled "&&" loses both.
    if (c != '&') plain += c;
  }
  return plain;
}

// The result may be the argument's own view, so it lives no longer than that text.
std::string_view KeyCaption(std::string_view keys) { return keys == "Return" ? "Enter" : keys; }

std::string KeysHelpText() {
  std::string text = "右键单击窗口 (或 Windows 的系统菜单):\n";
  for (const MenuEntry& entry : kMainMenu) {
    text += "  " + MenuCaption(entry.text);
    if (!entry.keys.empty()) text += " (" + std::string(entry.keys) + ")";
    text += "\n";
  }
  text += "按键:\n";
  for (const KeyBinding& binding : kKeyBindings) {
    text += "  " + std::string(KeyCaption(binding.keys)) + "  " + std::string(binding.help) + "\n";
  }
  text += "  " + std::string(kTabKeys) + "  " + std::string(kTabKeysHelp) + "\n";
  return text;
}

std::string AboutText(std::string_view settingsLocation) {
  std::string text = std::string(kProgramTitle) + "\n";
  text += "版本: " + std::string(version::Version()) + "\n";
  if (!version::Commit().empty()) text += "提交: " + std::string(version::Commit()) + "\n";
  text += "构建日期: " + std::string(version::BuildDate()) + "\n";
  text += std::string(kLicenceText) + "\n";
  if (!settingsLocation.empty()) text += "设置保存在: " + std::string(settingsLocation) + "\n";
  text += "\n" + KeysHelpText();
  return text;
}

}  // namespace window
