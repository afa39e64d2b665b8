// The platform seams on Qt and the operating system, for the real program.
//
// QtTimer       QTimer with Qt::PreciseTimer. An interval of 0 or less never ticks, even while
//               enabled; enabling an enabled timer changes nothing; setting the interval of an
//               enabled timer (even to the same value) restarts its countdown.
// QtTickClock   milliseconds of std::chrono::steady_clock, truncated to 32 bits (wraps).
// QtEventPump   QCoreApplication::processEvents().
// QtSettingsStore  QSettings in the native format, user scope, organisation = the application
//               name passed in each call (on Linux ~/.config/<app>.conf, on Windows the registry
//               under HKCU\Software\<app>); section = group, key = key.
// QtDialogs     a modal QMessageBox; an empty title gives the application's name
//               (QCoreApplication::applicationName(), "tw17" for the program).
// QtShell       QDesktopServices::openUrl. A target with a scheme opens as a URL, anything else as
//               a file relative to workingDir. showMode has no equivalent on X11 or Wayland, where
//               the desktop decides about activation; it is accepted and not used.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

#include "platform/Seams.h"

namespace app {

class QtTimer final : public platform::Timer {
 public:
  QtTimer();
  int Interval() const override { return interval_; }
  void SetInterval(int ms) override;
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override;
  // True while the underlying QTimer counts down.
  bool Running() const { return timer_.isActive(); }

 private:
  void Apply();

  QTimer timer_;
  int interval_ = 0;
  bool enabled_ = false;
};

class QtTickClock final : public platform::TickClock {
 public:
  std::uint32_t Ticks() const override;
};

class QtEventPump final : public platform::EventPump {
 public:
  void ProcessPending() override;
};

class QtSettingsStore final : public platform::SettingsStore {
 public:
  std::string GetSetting(const std::string& app, const std::string& section,
                         const std::string& key, const std::string& defaultValue) const override;
  bool SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                   const std::string& value) override;
};

class QtDialogs final : public platform::Dialogs {
 public:
  void MsgBox(const std::string& text, const std::string& title, platform::MsgIcon icon,
              platform::MsgButtons buttons) override;
};

class QtShell final : public platform::Shell {
 public:
  void Open(const std::string& target, const std::string& workingDir, int showMode) override;
};

// Runs a handler of a Qt signal so that no exception leaves it: one that escapes is reported
// on the log and the event loop goes on.
template <class Fn>
void Guarded(const char* where, Fn&& fn) noexcept;

void ReportEscapedException(const char* where) noexcept;

template <class Fn>
void Guarded(const char* where, Fn&& fn) noexcept {
  try {
    fn();
  } catch (...) {
    ReportEscapedException(where);
  }
}

}  // namespace app
