// What tw17ctl's commands need of the world, so that they run the same on the real system
// (main.cpp) and in virtual time under test: the serial library and its port names, a clock,
// a way to let time pass, the wall-clock time for records, output streams, files, and Ctrl-C.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Seams.h"
#include "serial/SerialLibrary.h"

namespace cli {

// What one step of a worker did (RunSideBySide).
enum class Step {
  Busy,  // it did some work: step again at once
  Idle,  // nothing to do now: step again after a pause
  Done,  // finished
};

struct PortInfo {
  int number = 0;           // the library's port number
  std::string name;         // "COM3"
  std::string device;       // "/dev/ttyUSB0", "\\.\COM3"; "" when unknown
  std::string description;  // the adapter, as the window's tip shows it; "" when none
};

class Environment {
 public:
  virtual ~Environment() = default;

  virtual serial::SerialLibrary& Library() = 0;
  virtual platform::TickClock& Clock() = 0;
  // Lets ms of time pass (returns early, with false, on Ctrl-C).
  virtual bool Pause(std::uint32_t ms) = 0;
  virtual bool Interrupted() const = 0;
  // Local wall-clock time with milliseconds: "2026-12-31 09:30:00.123".
  virtual std::string Timestamp() const = 0;
  // UTC in ISO 8601 with milliseconds and its zone: "2026-12-31T08:30:00.123Z".
  virtual std::string UtcTimestamp() const = 0;

  // The ports as the window lists them (the library's listing): every port present, whether
  // or not it can be opened now, in order. (cli/Ports.cpp, over Library().)
  std::vector<PortInfo> Ports();
  // The port that "COM3", "3" or a device path names; nullopt with why when none, and the
  // exit status that goes with it in status (kExitPort for a port that is not there,
  // kExitUsage for text that names no port at all).
  std::optional<PortInfo> ResolvePort(const std::string& text, std::string& why, int* status = nullptr);

  // Text files, UTF-8. false with why when they cannot be read or written. ReadFile reads only
  // a regular file of at most kMaxTextFileBytes; WriteFile replaces a file whole or leaves it
  // as it was; AppendFile adds whole lines, ending a line that was cut off first.
  virtual bool ReadFile(const std::string& path, std::string& text, std::string& why) = 0;
  virtual bool WriteFile(const std::string& path, const std::string& text, std::string& why) = 0;
  virtual bool AppendFile(const std::string& path, const std::string& text, std::string& why) = 0;
  // The first bytes (at most maxBytes) of a regular file: a record's header.
  virtual bool ReadFileStart(const std::string& path, std::size_t maxBytes, std::string& text,
                             std::string& why) = 0;
  virtual bool FileExists(const std::string& path) = 0;
  // Whether WriteFile could replace path now (its folder exists and takes a new file, it is not
  // a folder); false with why ("its folder does not exist", "Permission denied", "Is a
  // directory"). Asked before reading a module for it.
  virtual bool CanWriteFile(const std::string& path, std::string& why) = 0;

  virtual std::ostream& Out() = 0;
  virtual std::ostream& Err() = 0;

  // A line of the shell's input without its line end, the prompt shown first when a person
  // types at a terminal; nullopt at the end of input or when the run is asked to end. A line
  // dropped with Ctrl-C comes back empty.
  virtual std::optional<std::string> ReadLine(const std::string& prompt) = 0;
  // Whether a person types the input at a terminal (the prompt and the banner are for them).
  virtual bool Interactive() const = 0;
  // After Ctrl-C ended a command typed at the prompt: forgets it, so that the next command
  // runs. false, and nothing forgotten, when the run was asked to end (SIGTERM, SIGHUP).
  virtual bool ForgetCtrlC() = 0;

  // Runs independent workers (one per port) until each is Done, stepping each again at once
  // after Busy and idleMs later after Idle. The real system gives each worker a thread of its
  // own, so that a slow one holds up none of the others; this default steps them in turn on
  // the calling thread, pausing idleMs after a round in which none was busy (virtual time).
  virtual void RunSideBySide(const std::vector<std::function<Step()>>& workers,
                             std::uint32_t idleMs);
  // A serial library of a worker's own, for a port served on a thread of its own (a library is
  // used by one thread); nullptr when every worker shares Library() (they run in turn).
  virtual std::unique_ptr<serial::SerialLibrary> NewLibrary() { return nullptr; }
};

// A profile is a few hundred bytes; anything this large is not one.
inline constexpr std::size_t kMaxTextFileBytes = 1 << 20;

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // refused, no answer, verification failed, port lost
inline constexpr int kExitUsage = 2;   // bad command line or input; nothing was sent
inline constexpr int kExitPort = 3;    // the port cannot be opened (absent, held, not permitted)

}  // namespace cli
