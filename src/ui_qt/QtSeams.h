// The platform seams on Qt and the operating system, for the real program.
//
// QtTimer       QTimer with Qt::PreciseTimer. An interval of 0 or less never ticks, even while
//               enabled; enabling an enabled timer changes nothing; setting the interval of an
//               enabled timer (even to the same value) restarts its countdown.
// QtEventPump   QCoreApplication::processEvents().
// QtSettingsStore  QSettings, section = group, key = key. Without a directory: on Windows the
//               registry key HKEY_CURRENT_USER\Software\<app>, a section its subkey and a key a
//               value there (Config/ComPort is the value ComPort of HKCU\Software\tw17\Config),
//               never read from HKEY_LOCAL_MACHINE; elsewhere the INI file <app>.conf in the
//               user's configuration folder (~/.config, or $XDG_CONFIG_HOME); with a directory,
//               the INI file <directory>/<app>.conf on every platform. A store path that holds
//               something other than a regular file (a folder, a FIFO, a device) is never opened:
//               reading gives the default and saving reports false, as a FIFO would block the
//               program for good. An unreadable or corrupt file reads as missing values.
// QtDialogs     a modal QMessageBox; an empty title gives the application's name
//               (QCoreApplication::applicationName(), "tw17" for the program).
// QtFileChooser QFileDialog::getSaveFileName over its parent window, starting in the user's
//               documents folder, later in the folder chosen last; the type filter is the
//               question's pattern, then all files.
// QtShell       QDesktopServices::openUrl. A target with a scheme opens as a URL, anything else as
//               a file relative to workingDir. showMode has no equivalent on X11 or Wayland, where
//               the desktop decides about activation; it is accepted and not used.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>
#include <string>

#include "platform/Seams.h"

class QSettings;
class QWidget;

namespace ui_qt {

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

class QtEventPump final : public platform::EventPump {
 public:
  void ProcessPending() override;
};

class QtLocalClock final : public platform::LocalClock {
 public:
  platform::LocalTime Now() const override;
};

class QtSettingsStore final : public platform::SettingsStore {
 public:
  explicit QtSettingsStore(std::string directory = {}) : directory_(std::move(directory)) {}
  std::string GetSetting(const std::string& app, const std::string& section,
                         const std::string& key, const std::string& defaultValue) const override;
  bool SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                   const std::string& value) override;

  // The INI file that holds app's values; "" on Windows without a directory (the registry).
  std::string FileName(const std::string& app) const;
  std::string Location(const std::string& app) const override;

 private:
  std::unique_ptr<QSettings> Open(const std::string& app) const;

  std::string directory_;
};

class QtDialogs final : public platform::Dialogs {
 public:
  void MsgBox(const std::string& text, const std::string& title, platform::MsgIcon icon,
              platform::MsgButtons buttons) override;
  bool AskYesNo(const std::string& text, const std::string& title) override;
};

class QtFileChooser final : public platform::FileChooser {
 public:
  explicit QtFileChooser(QWidget* parent = nullptr) : parent_(parent) {}
  std::optional<std::string> ChooseSaveFile(const platform::SaveFileQuestion& question) override;
  std::optional<std::string> ChooseOpenFile(const platform::SaveFileQuestion& question) override;

 private:
  QString Folder();  // the last folder chosen, at first the documents folder

  QWidget* parent_;
  QString lastFolder_;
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

}  // namespace ui_qt
