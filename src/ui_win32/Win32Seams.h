// The platform seams on Win32, for tw17.exe.
//
// Win32Timer        a thread timer (SetTimer without a window, ticking through its TIMERPROC when
//                   the message loop, a modal loop or Win32EventPump dispatches WM_TIMER). An
//                   interval of 0 or less never ticks; enabling an enabled timer changes nothing;
//                   setting the interval of an enabled timer restarts its countdown. Windows
//                   rounds intervals to its timer resolution (about 10 to 16 ms).
// Win32EventPump    PeekMessageW / TranslateMessage / DispatchMessageW until the queue is empty;
//                   a WM_QUIT met on the way is posted again for the main loop.
// RegistrySettingsStore  HKEY_CURRENT_USER\Software\<app>\<section>, each key a REG_SZ value:
//                   Config/ComPort is the value ComPort of HKCU\Software\tw17\Config, as the Qt
//                   build on Windows keeps it. Never reads HKEY_LOCAL_MACHINE. A value of another
//                   type, or one that cannot be read, counts as missing.
// Win32Dialogs      MessageBoxW, owned by the active window of the thread; an empty title gives
//                   the application name given at construction.
// Win32Shell        ShellExecuteW with no verb and no parameters, UTF-16 texts (every character
//                   reaches the shell, not only those of the ANSI code page); the result is
//                   ignored.
// Win32FileChooser  GetSaveFileNameW over the active window; it asks before replacing a file.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>

#include "platform/Seams.h"

namespace ui_win32 {

class Win32Timer final : public platform::Timer {
 public:
  Win32Timer() = default;
  ~Win32Timer() override;
  Win32Timer(const Win32Timer&) = delete;
  Win32Timer& operator=(const Win32Timer&) = delete;

  int Interval() const override { return interval_; }
  void SetInterval(int ms) override;
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override;
  // True while a system timer counts down.
  bool Running() const { return id_ != 0; }

 private:
  static void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD);
  void Apply();
  void Stop();

  static std::map<UINT_PTR, Win32Timer*>& Live();

  int interval_ = 0;
  bool enabled_ = false;
  UINT_PTR id_ = 0;
};

class Win32EventPump final : public platform::EventPump {
 public:
  void ProcessPending() override;
};

class Win32LocalClock final : public platform::LocalClock {
 public:
  platform::LocalTime Now() const override;
};

class RegistrySettingsStore final : public platform::SettingsStore {
 public:
  std::string GetSetting(const std::string& app, const std::string& section,
                         const std::string& key, const std::string& defaultValue) const override;
  bool SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                   const std::string& value) override;
  // The key that holds a section's values, below HKEY_CURRENT_USER.
  static std::wstring KeyPath(const std::string& app, const std::string& section);
  std::string Location(const std::string& app) const override;
};

class Win32Dialogs final : public platform::Dialogs {
 public:
  explicit Win32Dialogs(std::string appName) : appName_(std::move(appName)) {}
  void MsgBox(const std::string& text, const std::string& title, platform::MsgIcon icon,
              platform::MsgButtons buttons) override;
  bool AskYesNo(const std::string& text, const std::string& title) override;

 private:
  std::string appName_;
};

class Win32Shell final : public platform::Shell {
 public:
  void Open(const std::string& target, const std::string& workingDir, int showMode) override;
};

class Win32FileChooser final : public platform::FileChooser {
 public:
  std::optional<std::string> ChooseSaveFile(const platform::SaveFileQuestion& question) override;
  std::optional<std::string> ChooseOpenFile(const platform::SaveFileQuestion& question) override;
};

}  // namespace ui_win32
