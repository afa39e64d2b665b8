// tw17-keys-doc: the window's menu entries and keys (window/Menus.h, window/Keys.h) as the
// guide lists them, between the guide's two marker lines.
//   tw17-keys-doc                 prints the list
//   tw17-keys-doc --write FILE    replaces the list between the markers in FILE
//   tw17-keys-doc --check FILE    exit 0 when FILE holds exactly it, 1 when not
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/Files.h"
#include "window/About.h"
#include "window/Keys.h"
#include "window/Menus.h"

namespace {

constexpr std::string_view kBegin = "<!-- 菜单与按键: 由 tw17-keys-doc 生成, 请勿手工修改 -->\n";
constexpr std::string_view kEnd = "<!-- 菜单与按键: 结束 -->\n";

// Markdown: the menu entries with what each does, then a table of the keys (the menu's keys
// among them), as the About box lists them.
std::string KeysGuideText() {
  std::string text;
  for (const window::MenuEntry& entry : window::kMainMenu) {
    text += "- **" + window::MenuCaption(entry.text) + "**";
    if (!entry.keys.empty()) text += " (" + std::string(window::KeyCaption(entry.keys)) + ")";
    text += ": " + std::string(entry.help) + "\n";
  }
  text += "\n按键:\n\n| 按键 | 作用 |\n|---|---|\n";
  for (const window::KeyBinding& binding : window::kKeyBindings) {
    text += "| " + std::string(window::KeyCaption(binding.keys)) + " | " +
            std::string(binding.help) + " |\n";
  }
  text += "| " + std::string(window::kTabKeys) + " | " + std::string(window::kTabKeysHelp) +
          "(也能离开监视框) |\n";
  for (const window::MenuEntry& entry : window::kMainMenu) {
    if (entry.keys.empty()) continue;
    text += "| " + std::string(window::KeyCaption(entry.keys)) + " | " +
            window::MenuCaption(entry.text) + " |\n";
  }
  return text;
}

int Usage() {
  std::cerr << "usage: tw17-keys-doc [--write FILE | --check FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string list = KeysGuideText();
  if (argc == 1) {
    std::cout << list;
    return 0;
  }
  if (argc != 3) return Usage();
  const std::string_view mode = argv[1];
  const std::string path = argv[2];
  if (mode != "--write" && mode != "--check") return Usage();
  std::ifstream in(path, std::ios::binary);
  const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto begin = held.find(kBegin);
  const auto end = begin == std::string::npos ? std::string::npos : held.find(kEnd, begin);
  if (!in.good() && held.empty()) {
    std::cerr << "tw17-keys-doc: cannot read " << path << "\n";
    return 1;
  }
  if (end == std::string::npos) {
    std::cerr << path << " lacks the marker lines:\n" << kBegin << kEnd;
    return 1;
  }
  const std::size_t from = begin + kBegin.size();
  const std::string wanted = held.substr(0, from) + list + held.substr(end);
  if (mode == "--check") {
    if (held == wanted) return 0;
    std::cerr << path << " differs from the window's menu and key tables (src/window/Menus.h, "
              << "Keys.h).\nRegenerate it: tw17-keys-doc --write " << path << "\n";
    return 1;
  }
  if (const std::error_code error = platform::ReplaceWhole(path, wanted)) {
    std::cerr << "tw17-keys-doc: cannot write " << path << ": " << platform::Describe(error) << "\n";
    return 1;
  }
  return 0;
}
