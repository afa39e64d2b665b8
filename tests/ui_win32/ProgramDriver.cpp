// Drives a running tw17.exe from outside, as a second Win32 program in the same Wine prefix (or
// on Windows): finds its main window, opens the given COM port at 9600 with station 1, presses
// every visible read button and checks what the window shows against the simulated module's
// values at start, then sets the auto-send interval, sees the module's echo and reads the value
// back. Talks to the window only by messages (FindWindowW, GetDlgItem with the layout table's
// control ids, BM_CLICK, CB_SETCURSEL with CBN_SELCHANGE, WM_SETTEXT, WM_GETTEXT).
//
//   tw17_program_driver.exe COMn HARDWARE_ID      prints one line per check, then
//                                                 "program: P passed, F failed"; exit 0 if F is 0
//   tw17_program_driver.exe --where CLASS         waits for a visible window of that class
//                                                 (TW17Splash, TW17MainWindow) and prints
//                                                 "X Y WIDTH HEIGHT" of it (for screenshots)
//   tw17_program_driver.exe --demo COMn           opens COMn and presses a few read buttons,
//                                                 leaving the window open (for screenshots)
//   tw17_program_driver.exe --statistics          after --demo: opens 通讯统计 from the
//                                                 system menu, leaves it open beside the
//                                                 window and prints "X Y WIDTH HEIGHT" of both
//   tw17_program_driver.exe --curve SECONDS       opens 温度曲线 from the system menu, reads
//                                                 every 0.5 s with 模块温度 for SECONDS, shows
//                                                 the last minute (for screenshots)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "pipeline/CommandTables.h"
#include "support/ModuleAtStart.h"
#include "ui_win32/Win32MainWindow.h"
#include "ui_win32/Win32Text.h"
#include "window/Layout.h"
#include "window/Menus.h"
#include "window/curve/CurveTables.h"

namespace {

using ui_win32::Narrow;
using ui_win32::Widen;

constexpr int kFirstId = 1000;  // the window's id of the table's first row
int passed = 0;
int failed = 0;

// detail: what the window showed, on one line and shortened.
void Check(bool ok, const std::string& what, std::string detail = {}) {
  (ok ? passed : failed)++;
  for (auto at = detail.find("\r\n"); at != std::string::npos; at = detail.find("\r\n")) {
    detail.replace(at, 2, " | ");
  }
  if (detail.size() > 160) detail = "..." + detail.substr(detail.size() - 157);
  std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", what.c_str(), detail.empty() ? "" : ": ",
              detail.c_str());
  std::fflush(stdout);
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

class Remote {
 public:
  explicit Remote(HWND main) : main_(main) {}
  HWND Control(std::string_view name) const {
    for (std::size_t i = 0; i < std::size(window::kMainLayout); ++i) {
      if (window::kMainLayout[i].name == name) return GetDlgItem(main_, kFirstId + static_cast<int>(i));
    }
    return nullptr;
  }
  std::string Text(std::string_view name) const {
    HWND h = Control(name);
    const LRESULT length = SendMessageW(h, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(h, WM_GETTEXT, static_cast<WPARAM>(length + 1), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return Narrow(text);
  }
  void SetText(std::string_view name, const std::string& text) const {
    SendMessageW(Control(name), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Widen(text).c_str()));
  }
  bool Pick(std::string_view name, const std::string& entry) const {
    HWND list = Control(name);
    const int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      wchar_t item[128] = {};
      if (SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= 128) continue;
      SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
      if (Widen(entry) != item) continue;
      SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      SendMessageW(main_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(list));
      return true;
    }
    return false;
  }
  // Posted: a button whose handler opens a message box must not block the driver.
  void Click(std::string_view name) const { PostMessageW(Control(name), BM_CLICK, 0, 0); }
  int Received() const {
    const std::string monitor = Text("txtMonitor");
    int count = 0;
    for (auto at = monitor.find(e2e::kReceivedLine); at != std::string::npos;
         at = monitor.find(e2e::kReceivedLine, at + 1)) {
      ++count;
    }
    return count;
  }
  bool PressAndAwaitReply(std::string_view button) const {
    const int before = Received();
    Click(button);
    return WaitFor([&] { return Received() > before; }, 3000);
  }

 private:
  HWND main_;
};

bool InRange(const std::string& text, double lo, double hi) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  return !text.empty() && end != nullptr && *end == '\0' && value >= lo && value <= hi;
}

}  // namespace

// Waits for a visible window of the class; prints its place and size.
int Where(const char* cls) {
  HWND found = nullptr;
  if (!WaitFor([&] {
        found = FindWindowW(Widen(cls).c_str(), nullptr);
        return found != nullptr && IsWindowVisible(found);
      }, 30000)) {
    return 1;
  }
  RECT r{};
  GetWindowRect(found, &r);
  std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
  return 0;
}

int Demo(const std::string& port) {
  HWND main = nullptr;
  if (!WaitFor([&] {
        main = FindWindowW(L"TW17MainWindow", nullptr);
        return main != nullptr && IsWindowVisible(main) && FindWindowW(L"TW17Splash", nullptr) == nullptr;
      }, 30000)) {
    return 1;
  }
  const Remote w(main);
  if (!w.Pick("ComboPort", port) || !w.Pick("Combt", "9600")) return 1;
  w.SetText("Slaveaddr", "1");
  SendMessageW(w.Control("cmdOpenPort"), BM_CLICK, 0, 0);
  for (const char* button : {"Command8", "Command11", "Command20", "Command7", "Command35", "Command26"}) {
    if (!w.PressAndAwaitReply(button)) return 1;
  }
  return 0;
}

// The visible small window of that title, once it shows.
HWND ToolWindow(const wchar_t* title) {
  HWND found = nullptr;
  WaitFor([&] {
    found = FindWindowW(L"TW17ToolWindow", title);
    return found != nullptr && IsWindowVisible(found);
  }, 10000);
  return found;
}

int Statistics() {
  HWND main = FindWindowW(L"TW17MainWindow", nullptr);
  if (main == nullptr) return 1;
  using ui_win32::Win32MainWindow;
  PostMessageW(main, WM_SYSCOMMAND, Win32MainWindow::SystemMenuId(window::MenuCommand::Statistics), 0);
  HWND stats = ToolWindow(L"通讯统计");
  if (stats == nullptr) return 1;
  // Side by side at the screen's left; moved, Wine's virtual desktop also draws a window it
  // first showed over its owner.
  RECT m{};
  GetWindowRect(main, &m);
  SetWindowPos(main, nullptr, 8, 8, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT s{};
  GetWindowRect(stats, &s);
  const LONG right = 8 + (m.right - m.left) + 8;
  SetWindowPos(stats, nullptr, right, 8, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));  // a refresh of its rows
  std::printf("%d %d %ld %ld\n", 8, 8, right + (s.right - s.left) - 8,
              std::max(m.bottom - m.top, s.bottom - s.top));
  return 0;
}

// The curve window's controls are numbered from 2000 in the order of their table.
int Curve(int seconds) {
  HWND main = FindWindowW(L"TW17MainWindow", nullptr);
  if (main == nullptr) return 1;
  using ui_win32::Win32MainWindow;
  PostMessageW(main, WM_SYSCOMMAND, Win32MainWindow::SystemMenuId(window::MenuCommand::TemperatureCurve), 0);
  HWND curve = nullptr;
  if (!WaitFor([&] {
        curve = FindWindowW(L"TW17CurveWindow", nullptr);
        return curve != nullptr && IsWindowVisible(curve);
      }, 5000)) {
    return 1;
  }
  const auto pick = [&](window::curve::CurveCommand command, int index) {
    for (std::size_t i = 0; i < std::size(window::curve::kCurveControls); ++i) {
      if (window::curve::kCurveControls[i].command != command) continue;
      HWND list = GetDlgItem(curve, 2000 + static_cast<int>(i));
      SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
      SendMessageW(curve, WM_COMMAND, MAKEWPARAM(2000 + i, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }
  };
  pick(window::curve::CurveCommand::Interval, 0);  // 0.5 s
  pick(window::curve::CurveCommand::Span, 0);      // 1 minute
  for (std::size_t i = 0; i < std::size(window::curve::kCurveControls); ++i) {
    if (window::curve::kCurveControls[i].command == window::curve::CurveCommand::ModuleTemperature) {
      SendMessageW(GetDlgItem(curve, 2000 + static_cast<int>(i)), BM_CLICK, 0, 0);
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--where") return Where(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--curve") return Curve(std::atoi(argv[2]));
  if (argc == 3 && std::string(argv[1]) == "--demo") return Demo(argv[2]);
  if (argc == 2 && std::string(argv[1]) == "--statistics") return Statistics();
  if (argc < 3) {
    std::fprintf(stderr, "usage: tw17_program_driver COMn HARDWARE_ID\n");
    return 2;
  }
  const std::string port = argv[1];
  const std::string hardwareId = argv[2];

  HWND main = nullptr;
  const bool shown = WaitFor([&] {
    main = FindWindowW(L"TW17MainWindow", nullptr);
    return main != nullptr && IsWindowVisible(main);
  }, 30000);
  Check(shown, "the main window appears after the splash");
  if (!shown) return 1;
  const Remote w(main);
  Check(FindWindowW(L"TW17Splash", nullptr) == nullptr ||
            WaitFor([] { return FindWindowW(L"TW17Splash", nullptr) == nullptr; }, 3000),
        "the splash closes");

  Check(w.Pick("ComboPort", port), "the port list offers " + port, w.Text("ComboPort"));
  Check(w.Pick("Combt", "9600"), "9600 is chosen");
  w.SetText("Slaveaddr", "1");
  SendMessageW(w.Control("cmdOpenPort"), BM_CLICK, 0, 0);
  Check(!IsWindowEnabled(w.Control("cmdOpenPort")) && IsWindowEnabled(w.Control("cmdClosePort")),
        "the port opens", w.Text("txtMonitor"));

  // Targets a read does not clear get a value no reply decodes to.
  w.SetText("ntcjust", "?");
  w.SetText("protocol", "?");
  for (const e2e::ExpectedRead& read : e2e::kExpectedReads) {
    const std::string name = std::string(read.button) + " -> " + std::string(read.field);
    if (!w.PressAndAwaitReply(read.button)) {
      Check(false, name, "no reply");
      continue;
    }
    if (read.kind == e2e::ExpectedRead::Indicator) continue;  // painted, not a window's text
    const std::string shown = w.Text(read.field);
    switch (read.kind) {
      case e2e::ExpectedRead::Exact: Check(shown == read.text, name, shown); break;
      case e2e::ExpectedRead::Tenths:
      case e2e::ExpectedRead::Whole: Check(InRange(shown, read.lo, read.hi), name, shown); break;
      case e2e::ExpectedRead::HardwareId: Check(shown == hardwareId, name, shown); break;
      case e2e::ExpectedRead::Indicator: break;
    }
  }
  // Every visible read button of the window is among them.
  int visibleReads = 0;
  for (const pipeline::ReadCommand& row : pipeline::kReadCommands) {
    if (IsWindowVisible(w.Control(row.button))) ++visibleReads;
  }
  Check(visibleReads == static_cast<int>(std::size(e2e::kExpectedReads)),
        "every visible read button was pressed", std::to_string(visibleReads));

  // A set: the module echoes it, and a read gives the new value back.
  w.SetText("SNEDTIME", "25");
  Check(w.PressAndAwaitReply("Command27"), "the module echoes the set of the auto-send interval");
  const std::string monitor = w.Text("txtMonitor");
  Check(monitor.find("01 06 00 0F 00 19") != std::string::npos, "the echo is logged",
        monitor.substr(monitor.size() > 200 ? monitor.size() - 200 : 0));
  w.SetText("SNEDTIME", "");
  Check(w.PressAndAwaitReply("Command26") && w.Text("SNEDTIME") == "25", "the value reads back",
        w.Text("SNEDTIME"));

  PostMessageW(main, WM_CLOSE, 0, 0);
  Check(WaitFor([] { return FindWindowW(L"TW17MainWindow", nullptr) == nullptr; }, 5000),
        "the window closes");
  std::printf("program: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
