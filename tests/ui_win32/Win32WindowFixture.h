// The real Win32 main window in-process, on virtual time with a simulated serial library:
// helpers that drive it with the messages a user's actions produce (BM_CLICK, CB_SETCURSEL with
// CBN_SELCHANGE, WM_SETTEXT) and read it back with WM_GETTEXT and the controls' own state.
// Runs under Wine with its null graphics driver (no display) as well as on Windows.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
// winspool's AddPort macro would rename the simulated library's AddPort.
#undef AddPort

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "support/AppFakes.h"
#include "support/PanelStates.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"
#include "ui_win32/Win32MainWindow.h"
#include "ui_win32/Win32Text.h"

namespace win32test {

using apptest::kClosedState;
using apptest::kOpenState;
using apptest::kPanelControls;
using apptest::MemoryStore;
using apptest::Names;
using apptest::RecordingDialogs;

// Lets the window's posted messages run.
inline void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

class Win32WindowTest : public ::testing::Test {
 protected:
  std::unique_ptr<ui_win32::Win32MainWindow> MakeWindow(int dpi = 96) {
    return std::make_unique<ui_win32::Win32MainWindow>(
        window::frmMainSeams{
            .library = library,
            .clock = time,
            .makeTimer = [this] { return std::make_unique<testsupport::VirtualTimer>(time); },
            .dialogs = dialogs != nullptr ? *dialogs : recordingDialogs,
            .settings = settings != nullptr ? *settings : store,
            .pump = pump,
            .appName = appName,
            .fileChooser = &fileChooser,
            .wallClock = &wallClock,
        },
        dpi);
  }
  void Start(int dpi = 96) {
    window = MakeWindow(dpi);
    window->ShowWindow();
    Pump();
  }
  HWND Control(const std::string& name) {
    HWND h = window->Control(name);
    EXPECT_NE(h, nullptr) << name;
    return h;
  }
  // A user's click: a disabled button takes none.
  void Click(const std::string& name) {
    HWND button = Control(name);
    if (IsWindowEnabled(button)) SendMessageW(button, BM_CLICK, 0, 0);
    Pump();
  }
  // A user's pick in a list: the selection, then the notification the list sends its parent.
  void Pick(const std::string& name, int index) {
    HWND list = Control(name);
    ASSERT_TRUE(IsWindowEnabled(list)) << name;
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(window->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
    Pump();
  }
  void PickText(const std::string& name, const std::string& text) {
    HWND list = Control(name);
    const std::wstring wanted = ui_win32::Widen(text);
    const int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      wchar_t item[256] = {};
      SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
      if (wanted == item) return Pick(name, i);
    }
    ADD_FAILURE() << name << " has no entry " << text;
  }
  void Type(const std::string& name, const std::string& text) {
    SendMessageW(Control(name), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(ui_win32::Widen(text).c_str()));
  }
  std::string Text(const std::string& name) {
    wchar_t buffer[4096] = {};
    SendMessageW(Control(name), WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer));
    return ui_win32::Narrow(buffer);
  }
  std::string Monitor() { return window->Text("txtMonitor"); }
  int Selected(const std::string& name) {
    return static_cast<int>(SendMessageW(Control(name), CB_GETCURSEL, 0, 0));
  }
  Names EnabledPanelControls() {
    Names enabled;
    for (const auto& name : kPanelControls) {
      if (IsWindowEnabled(Control(name))) enabled.insert(name);
    }
    return enabled;
  }
  // Picks port entry, rate text, stop-bit and parity indexes as a user would, then opens.
  void Open(int portIndex, const std::string& rate, int stopBit = 0, int parity = 0) {
    Pick("ComboPort", portIndex);
    PickText("Combt", rate);
    Pick("StopBit", stopBit);
    Pick("Parity", parity);
    Click("cmdOpenPort");
  }

  testsupport::VirtualTime time;
  testsupport::SimSerialLibrary library{time};
  RecordingDialogs recordingDialogs;
  platform::Dialogs* dialogs = nullptr;  // e.g. the real message boxes
  MemoryStore store;
  platform::SettingsStore* settings = nullptr;  // e.g. the registry
  apptest::ScriptedFileChooser fileChooser;
  testsupport::VirtualPump pump{time};
  testsupport::VirtualWallClock wallClock{time};
  std::string appName = "tw17";
  std::unique_ptr<ui_win32::Win32MainWindow> window;  // last: destroyed first
};

}  // namespace win32test
