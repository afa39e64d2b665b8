// Reads and closes the real message boxes a test provokes: a thread timer fires inside the
// box's modal loop, finds the box among the thread's windows, records its title and its text
// (the static with id 0xFFFF) and presses OK.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ui_win32/Win32Text.h"

namespace win32test {

class MessageBoxWatcher {
 public:
  struct Seen {
    std::string title;
    std::string text;
    bool hasIcon = false;
  };

  MessageBoxWatcher() {
    Current() = this;
    timer_ = SetTimer(nullptr, 0, 20, &MessageBoxWatcher::Tick);
  }
  ~MessageBoxWatcher() {
    KillTimer(nullptr, timer_);
    Current() = nullptr;
  }
  MessageBoxWatcher(const MessageBoxWatcher&) = delete;
  MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

  std::vector<Seen> seen;

 private:
  static MessageBoxWatcher*& Current() {
    static MessageBoxWatcher* current = nullptr;
    return current;
  }
  static BOOL CALLBACK Visit(HWND hwnd, LPARAM found) {
    wchar_t cls[32] = {};
    GetClassNameW(hwnd, cls, 32);
    if (std::wstring(cls) == L"#32770" && IsWindowVisible(hwnd)) {
      *reinterpret_cast<HWND*>(found) = hwnd;
      return FALSE;
    }
    return TRUE;
  }
  static std::string TextOf(HWND hwnd) {
    wchar_t buffer[1024] = {};
    GetWindowTextW(hwnd, buffer, 1024);
    return ui_win32::Narrow(buffer);
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    MessageBoxWatcher* self = Current();
    if (self == nullptr) return;
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &MessageBoxWatcher::Visit, reinterpret_cast<LPARAM>(&box));
    if (box == nullptr) return;
    // The icon is a static showing an icon (SS_ICON), id 0x0014 in the system's box.
    HWND icon = GetDlgItem(box, 0x0014);
    self->seen.push_back({TextOf(box), TextOf(GetDlgItem(box, 0xFFFF)),
                          icon != nullptr && IsWindowVisible(icon)});
    SendMessageW(box, WM_COMMAND, IDOK, 0);
  }

  UINT_PTR timer_ = 0;
};

}  // namespace win32test
