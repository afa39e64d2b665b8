// UTF-8 text of the core to and from the UTF-16 of the wide Win32 calls; the window's dpi.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace ui_win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The dpi a window is drawn at: GetDpiForWindow where Windows has it (10, version 1607 and
// later), else the screen's; so the program also starts on older Windows.
int WindowDpi(HWND hwnd);

}  // namespace ui_win32
