// The outside world as the core sees it: time, timers, "let pending events run", the settings
// store, message boxes, the save dialog and the shell. Production plugs in Qt and the operating
// system; tests plug in virtual time and recorders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Event.h"

namespace platform {

// A window timer. Periodic while enabled. Enabling a disabled timer starts a fresh countdown of
// Interval() ms; enabling an enabled one changes nothing. Changing the interval of an enabled
// timer restarts its countdown. Ticks arrive on the UI thread; subscribers run in the order
// they subscribed.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual int Interval() const = 0;  // ms
  virtual void SetInterval(int ms) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;

  Event<> Tick;
};

// A 32-bit millisecond count since some start, which wraps; elapsed time is the unsigned
// difference of two readings.
class TickClock {
 public:
  virtual ~TickClock() = default;
  virtual std::uint32_t Ticks() const = 0;
};

// Lets the window events that are already pending run, inside a handler.
class EventPump {
 public:
  virtual ~EventPump() = default;
  virtual void ProcessPending() = 0;
};

// Per-user text values by application, section and key.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual std::string GetSetting(const std::string& app, const std::string& section,
                                 const std::string& key, const std::string& defaultValue) const = 0;
  // Returns false when the store could not keep the value; callers may ignore it.
  virtual bool SaveSetting(const std::string& app, const std::string& section,
                           const std::string& key, const std::string& value) = 0;
  // Where app's values are kept, as a user would look for them (a file, a registry key); ""
  // when the store cannot say.
  virtual std::string Location(const std::string& app) const {
    (void)app;
    return {};
  }
};

enum class MsgIcon { None, Information, Warning, Critical, Question };
enum class MsgButtons { Ok };

// Modal message boxes. An empty title means the application's default caption.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void MsgBox(const std::string& text, const std::string& title, MsgIcon icon,
                      MsgButtons buttons) = 0;
  // A modal question with the buttons 是 and 否, 否 the default (Enter and Esc answer no);
  // true for 是. One that cannot ask answers no.
  virtual bool AskYesNo(const std::string& text, const std::string& title) {
    (void)text;
    (void)title;
    return false;
  }
};

// What a save or open dialog asks (an open dialog leaves suggestedName out). Texts are UTF-8; typePattern is like "*.txt" (the dialog offers it
// and all files).
struct SaveFileQuestion {
  std::string_view title;
  std::string_view suggestedName;
  std::string_view typeName;
  std::string_view typePattern;
};

// The local wall-clock time, to the millisecond (the monitor box's time stamps).
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
class LocalClock {
 public:
  virtual ~LocalClock() = default;
  virtual LocalTime Now() const = 0;
};

// The wall clock as a moment: milliseconds since 1970-01-01 UTC, and the local zone's offset from
// UTC at a moment (minutes, east positive), for times written with their zone.
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual std::int64_t UnixMs() const = 0;
  virtual int ZoneOffsetMinutes(std::int64_t unixMs) const = 0;
};

// The platform's modal "save as" and "open" dialogs. The chosen path is UTF-8; nullopt when the
// user cancels. The save dialog itself asks before an existing file is replaced; the open
// dialog takes only a file that exists.
class FileChooser {
 public:
  virtual ~FileChooser() = default;
  virtual std::optional<std::string> ChooseSaveFile(const SaveFileQuestion& question) = 0;
  virtual std::optional<std::string> ChooseOpenFile(const SaveFileQuestion& question) = 0;
};

// Opens a file or web address with its default action. showMode is the Windows show command
// (4: show without activating).
class Shell {
 public:
  virtual ~Shell() = default;
  virtual void Open(const std::string& target, const std::string& workingDir, int showMode) = 0;
};

}  // namespace platform
