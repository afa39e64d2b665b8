// Where and how large a top-level window is drawn: its dpi, and its first place.
#pragma once

#include <windows.h>

namespace ui_win32 {

// The dpi a window is drawn at: GetDpiForWindow where Windows has it (10, version 1607 and
// later), else the screen's; so the program also starts on older Windows.
int WindowDpi(HWND hwnd);

// Moves the window, keeping its size, to the middle of the primary screen's work area.
void CentreOnWorkArea(HWND hwnd);

}  // namespace ui_win32
