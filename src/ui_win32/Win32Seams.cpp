#include "ui_win32/Win32Seams.h"

#include <commdlg.h>
#include <shellapi.h>

#include <vector>

#include "ui_win32/Win32Text.h"

namespace ui_win32 {

// --- Win32Timer ------------------------------------------------------------------------------

std::map<UINT_PTR, Win32Timer*>& Win32Timer::Live() {
  static std::map<UINT_PTR, Win32Timer*> live;
  return live;
}

Win32Timer::~Win32Timer() { Stop(); }

void Win32Timer::SetInterval(int ms) {
  interval_ = ms;
  Apply();  // also restarts the countdown of a running timer
}

void Win32Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Apply();
}

void Win32Timer::Apply() {
  Stop();
  if (!enabled_ || interval_ <= 0) return;
  id_ = SetTimer(nullptr, 0, static_cast<UINT>(interval_), &Win32Timer::TimerProc);
  if (id_ != 0) Live()[id_] = this;
}

void Win32Timer::Stop() {
  if (id_ == 0) return;
  KillTimer(nullptr, id_);
  Live().erase(id_);
  id_ = 0;
}

void CALLBACK Win32Timer::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  const auto it = Live().find(id);
  if (it == Live().end()) return;  // stopped while its WM_TIMER waited
  try {
    it->second->Tick.Raise();
  } catch (...) {
    // No exception may cross into the system's dispatch; the tick is lost, the loop goes on.
  }
}

// --- Win32EventPump --------------------------------------------------------------------------

void Win32EventPump::ProcessPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// --- RegistrySettingsStore -------------------------------------------------------------------

std::wstring RegistrySettingsStore::KeyPath(const std::string& app, const std::string& section) {
  return L"Software\\" + Widen(app) + L"\\" + Widen(section);
}

platform::LocalTime Win32LocalClock::Now() const {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

std::string RegistrySettingsStore::Location(const std::string& app) const {
  return "HKEY_CURRENT_USER\\Software\\" + app;
}

std::string RegistrySettingsStore::GetSetting(const std::string& app, const std::string& section,
                                              const std::string& key,
                                              const std::string& defaultValue) const {
  HKEY hkey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath(app, section).c_str(), 0, KEY_QUERY_VALUE, &hkey) !=
      ERROR_SUCCESS) {
    return defaultValue;
  }
  const std::wstring name = Widen(key);
  DWORD type = 0;
  DWORD bytes = 0;
  std::string result = defaultValue;
  if (RegQueryValueExW(hkey, name.c_str(), nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      type == REG_SZ && bytes <= 64 * 1024) {
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = bytes;
    if (RegQueryValueExW(hkey, name.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(buffer.data()), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
      // The stored string need not end in a zero; the buffer has one more beyond it.
      std::wstring text(buffer.data(), size / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      result = Narrow(text);
    }
  }
  RegCloseKey(hkey);
  return result;
}

bool RegistrySettingsStore::SaveSetting(const std::string& app, const std::string& section,
                                        const std::string& key, const std::string& value) {
  HKEY hkey = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(app, section).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                      nullptr, &hkey, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const std::wstring text = Widen(value);
  const LONG rc = RegSetValueExW(hkey, Widen(key).c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(hkey);
  return rc == ERROR_SUCCESS;
}

// --- Win32Dialogs, Win32Shell, Win32FileChooser ----------------------------------------------

void Win32Dialogs::MsgBox(const std::string& text, const std::string& title, platform::MsgIcon icon,
                          platform::MsgButtons) {
  UINT flags = MB_OK;
  switch (icon) {
    case platform::MsgIcon::None: break;
    case platform::MsgIcon::Information: flags |= MB_ICONINFORMATION; break;
    case platform::MsgIcon::Warning: flags |= MB_ICONWARNING; break;
    case platform::MsgIcon::Critical: flags |= MB_ICONERROR; break;
    case platform::MsgIcon::Question: flags |= MB_ICONQUESTION; break;
  }
  MessageBoxW(GetActiveWindow(), Widen(text).c_str(), Widen(title.empty() ? appName_ : title).c_str(),
              flags);
}

bool Win32Dialogs::AskYesNo(const std::string& text, const std::string& title) {
  // The buttons speak the system's language (是/否 on a Chinese Windows); 否 is the default.
  return MessageBoxW(GetActiveWindow(), Widen(text).c_str(),
                     Widen(title.empty() ? appName_ : title).c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void Win32Shell::Open(const std::string& target, const std::string& workingDir, int showMode) {
  const std::wstring file = Widen(target);
  const std::wstring dir = Widen(workingDir);
  ShellExecuteW(nullptr, nullptr, file.c_str(), nullptr, dir.empty() ? nullptr : dir.c_str(),
                showMode);
}

namespace {

// GetSaveFileNameW or GetOpenFileNameW with the question's title and filter ("type\0pattern\0
// all\0*.*\0\0"); the chosen path, nullopt on a cancel.
std::optional<std::string> AskFile(const platform::SaveFileQuestion& question, bool save) {
  std::wstring path = Widen(question.suggestedName);
  path.resize(32768, L'\0');
  std::wstring filter = Widen(question.typeName) + L" (" + Widen(question.typePattern) + L")";
  filter.push_back(L'\0');
  filter += Widen(question.typePattern);
  filter.push_back(L'\0');
  filter += L"*.*";
  filter.push_back(L'\0');
  filter += L"*.*";
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  const std::wstring title = Widen(question.title);
  std::wstring extension = Widen(question.typePattern);
  if (extension.starts_with(L"*.")) extension.erase(0, 2);

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = GetActiveWindow();
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = path.data();
  ofn.nMaxFile = static_cast<DWORD>(path.size());
  ofn.lpstrTitle = title.c_str();
  ofn.lpstrDefExt = extension.c_str();
  ofn.Flags = OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER |
              (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  if (!(save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn))) return std::nullopt;
  return Narrow(path.c_str());
}

}  // namespace

std::optional<std::string> Win32FileChooser::ChooseSaveFile(
    const platform::SaveFileQuestion& question) {
  return AskFile(question, true);
}

std::optional<std::string> Win32FileChooser::ChooseOpenFile(
    const platform::SaveFileQuestion& question) {
  return AskFile(question, false);
}

}  // namespace ui_win32
