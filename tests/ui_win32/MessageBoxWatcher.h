// Reads and closes the real message boxes a test provokes: a thread timer fires inside the
// box's modal loop, finds the box among the thread's windows, records its title and its text
// (the static with id 0xFFFF), and presses OK, the button asked, or Enter as a user would.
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
  // The button pressed: IDOK, IDYES, IDNO; 0 for Enter on the box's focused button. A box that
  // Enter does not close is seen again: stuckOnEnter is set and it is closed with IDNO.
  int press = IDOK;
  bool stuckOnEnter = false;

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
    if (box == self->enteredBox_) {
      self->stuckOnEnter = true;
      SendMessageW(box, WM_COMMAND, IDNO, 0);
      return;
    }
    self->seen.push_back({TextOf(box), TextOf(GetDlgItem(box, 0xFFFF)),
                          icon != nullptr && IsWindowVisible(icon)});
    if (self->press != 0) {
      SendMessageW(box, WM_COMMAND, self->press, 0);
      return;
    }
    // The box's own modal loop takes the key as it takes a user's.
    self->enteredBox_ = box;
    HWND focus = GetFocus();
    PostMessageW(focus != nullptr ? focus : box, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageW(focus != nullptr ? focus : box, WM_KEYUP, VK_RETURN, 0xC0000001);
  }

  UINT_PTR timer_ = 0;
  HWND enteredBox_ = nullptr;
};

}  // namespace win32test
