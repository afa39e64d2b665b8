// What every window of tw17.exe needs alike: a guard so that no exception of a handler crosses
// into the system's message dispatch, the registration of a window class that the windows then
// subclass (DefWindowProcW until they do), and a control's text.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

namespace ui_win32 {

template <class Fn>
void Guarded(Fn&& fn) noexcept {
  try {
    fn();
  } catch (const std::exception& e) {
    OutputDebugStringA(e.what());
  } catch (...) {
    OutputDebugStringA("unknown exception in a window handler");
  }
}

// Registers className unless it is registered already, with the program's icon of iconResource
// (none for 0) at its large size and, when smallIcon, at 16 px too.
inline void RegisterPlainClass(const wchar_t* className, int iconResource = 0,
                               bool smallIcon = false) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW known{};
  known.cbSize = sizeof known;
  if (GetClassInfoExW(instance, className, &known) != 0) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.hInstance = instance;
  wc.lpfnWndProc = &DefWindowProcW;
  if (iconResource != 0) {
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(iconResource));
    if (smallIcon) {
      wc.hIconSm = static_cast<HICON>(
          LoadImageW(wc.hInstance, MAKEINTRESOURCEW(iconResource), IMAGE_ICON, 16, 16, 0));
    }
  }
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = className;
  RegisterClassExW(&wc);
}

inline std::wstring WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

}  // namespace ui_win32
