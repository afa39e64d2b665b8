// The numbering of serial ports on POSIX systems: which device path is port n (n from 1).
//
// With the environment variable TW17_SERIAL_PORTS set (even to ""), its value is the whole map:
// comma-separated entries "N=PATH" or "PATH", spaces around an entry or around N ignored. A
// bare PATH takes the number after the previous well-formed entry (1 for the first). PATH
// is absolute, or a link address "scheme://..." (tcp://host:port), which is no device and left
// to the back end that serves such links. Malformed entries (N not a decimal number from 1 to
// kMaxPortNumber, PATH empty or relative) are skipped and do not move the count on; so is a
// bare PATH whose number would pass kMaxPortNumber, as the tool only lists ports 1 to 100.
// When two entries give the same number or the same path, the first one wins. Every entry
// skipped so (not the empty ones between two commas) is reported as a MapProblem, so that a
// typing error is told rather than silently dropped.
//
// Without the variable, the map is the serial devices present: USB adapters first (ttyUSB*,
// then ttyACM*), then on-board ports that are backed by real hardware, each group in natural
// name order (ttyUSB2 before ttyUSB10), numbered from 1. An on-board candidate is a device
// named tty<letters><digits> (ttyS0, ttyAMA0, ttymxc1; not the consoles tty<digits>). It
// counts as real when TIOCGSERIAL reports a UART type other than PORT_UNKNOWN; when the driver
// cannot be asked, when it has a device link in <sys>/class/tty/<name>/device that does not
// point at the legacy serial8250 placeholder. The /dev and /sys roots and the TIOCGSERIAL probe
// can be replaced, so that the scan runs against a fake tree.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "serial/SerialLibrary.h"

namespace serial {

struct PortEntry {
  int number = 0;    // 1, 2, ...
  std::string path;  // e.g. "/dev/ttyUSB0"
  bool operator==(const PortEntry&) const = default;
};

// A link address ("tcp://host:port"): a scheme of letters, digits, '+', '-' or '.', then "://".
bool IsLinkAddress(std::string_view path);

// The UART type TIOCGSERIAL reports for a device path; nullopt when the device cannot be
// opened or does not answer.
using SerialTypeProbe = std::function<std::optional<int>(const std::string& devicePath)>;

class PortMap {
 public:
  static constexpr const char* kEnvironmentVariable = "TW17_SERIAL_PORTS";
  static constexpr int kMaxPortNumber = 100;

  PortMap() = default;
  // Keeps entries with a number >= 1 and a non-empty path, first wins on a repeated number or
  // path, and orders them by number.
  explicit PortMap(std::vector<PortEntry> entries);

  // The map the variable's value gives (rules above); the skipped entries go to problems.
  static PortMap Parse(std::string_view text, std::vector<MapProblem>* problems = nullptr);
  // The devices present under devRoot (e.g. "/dev"), judged with sysRoot (e.g. "/sys").
  static PortMap Scan(const std::string& devRoot, const std::string& sysRoot,
                      const SerialTypeProbe& probe);
  // Scan of the real /dev and /sys with the real probe.
  static PortMap ScanSystem();
  // Parse(*variableValue) when the variable is set (non-null), otherwise scan().
  static PortMap FromVariable(const char* variableValue, const std::function<PortMap()>& scan,
                              std::vector<MapProblem>* problems = nullptr);
  // FromVariable on this process's environment and ScanSystem.
  static PortMap FromEnvironment(std::vector<MapProblem>* problems = nullptr);

  // Opens the device without becoming its controlling process and asks TIOCGSERIAL.
  static std::optional<int> ProbeSerialType(const std::string& devicePath);

  std::optional<std::string> PathOf(int number) const;
  // Ascending by number. On a temporary map the entries are moved out, so that
  // `for (auto& e : PortMap::ScanSystem().Entries())` does not dangle.
  const std::vector<PortEntry>& Entries() const& { return entries_; }
  std::vector<PortEntry> Entries() && { return std::move(entries_); }
  bool Empty() const { return entries_.empty(); }
  // Adds path at the first number no entry has; returns its number (the old one when the path
  // is mapped already), 0 when every number is taken.
  int Add(const std::string& path);

 private:
  std::vector<PortEntry> entries_;
};

}  // namespace serial
