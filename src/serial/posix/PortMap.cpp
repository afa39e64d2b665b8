/*
 * Decides which device path has which port number, from a text list or from a scan of the device
 * folder. FromEnvironment hands the choice to FromVariable: a set variable goes to Parse, an unset
 * one to the scan. Scan sorts the names Classify accepts, after IsRealOnBoardPort has sifted the
 * on-board ones, and numbers them from 1. Both ways end in the PortMap constructor, which keeps
 * numbers and paths unique and the entries in ascending order; Add preserves that order later.
 */
#include "serial/posix/PortMap.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#if defined(__linux__)
#include <linux/serial.h>
#endif

namespace serial {
namespace {

namespace fs = std::filesystem;

// The result is a view into the caller's text and lives no longer than that text; a blank input
// gives an empty view.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::optional<int> ParsePortNumber(std::string_view text) {
  // from_chars would accept a minus sign, so everything but digits is refused first. Leading zeros
  // pass: "007" is 7.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for int arrives as an error code, not as a wrapped value.
  if (error != std::errc{} || end != text.data() + text.size() || value < 1 ||
      value > PortMap::kMaxPortNumber) {
    return std::nullopt;
  }
  return value;
}

// The values are the listing order: NaturalLess compares them before anything else.
enum class Group { UsbSerial = 0, UsbAcm = 1, OnBoard = 2 };

// A name split for natural ordering: "ttyUSB10" -> ("ttyUSB", "10").
struct Candidate {
  Group group;
  std::string name;
  std::string letters;  // after "tty"
  std::string digits;   // without leading zeros, "0" kept as "0"
};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<Candidate> Classify(const std::string& name) {
  constexpr std::string_view kTty = "tty";
  if (name.size() <= kTty.size() || name.compare(0, kTty.size(), kTty) != 0) return std::nullopt;
  std::size_t i = kTty.size();
  while (i < name.size() && IsAsciiLetter(name[i])) ++i;
  // "ttymxc1" passes the test below with its letters ending at 6 and its digits at 7, the full
  // length. "tty1" has no letters, "ttyS" no digits, and in "ttyS0x" the digits stop at 5 of 6.
  const std::size_t lettersEnd = i;
  while (i < name.size() && IsAsciiDigit(name[i])) ++i;
  // tty<digits> are virtual consoles; names with anything after the digits are not ports.
  if (lettersEnd == kTty.size() || lettersEnd == name.size() || i != name.size()) return std::nullopt;

  Candidate c;
  c.name = name;
  c.letters = name.substr(kTty.size(), lettersEnd - kTty.size());
  std::string digits = name.substr(lettersEnd);
  // Leading zeros go so that the length of the digits tells their size, which NaturalLess relies
  // on.
  const auto nonZero = digits.find_first_not_of('0');
  c.digits = nonZero == std::string::npos ? "0" : digits.substr(nonZero);
  if (c.letters == "USB") {
    c.group = Group::UsbSerial;
  } else if (c.letters == "ACM") {
    c.group = Group::UsbAcm;
  } else {
    c.group = Group::OnBoard;
  }
  return c;
}

bool NaturalLess(const Candidate& a, const Candidate& b) {
  if (a.group != b.group) return a.group < b.group;
  if (a.letters != b.letters) return a.letters < b.letters;
  // Without leading zeros the shorter number is the smaller one, so "2" sorts before "10" with no
  // conversion that could overflow.
  if (a.digits.size() != b.digits.size()) return a.digits.size() < b.digits.size();
  if (a.digits != b.digits) return a.digits < b.digits;
  return a.name < b.name;  // ttyS01 and ttyS1: any fixed order
}

enum class DeviceLink { None, Placeholder, Driver };

DeviceLink DeviceLinkOf(const fs::path& classDir, const std::string& name) {
  std::error_code ec;
  const fs::path link = classDir / name / "device";
  // symlink_status looks at the link itself, so a link whose target is absent still counts as
  // present.
  const fs::file_status status = fs::symlink_status(link, ec);
  if (ec || !fs::exists(status)) return DeviceLink::None;
  if (fs::is_symlink(status)) {
    const fs::path target = fs::read_symlink(link, ec);
    if (ec) return DeviceLink::None;
    // The 8250 driver links every unused ttyS slot to its platform placeholder.
    if (target.filename() == "serial8250") return DeviceLink::Placeholder;
  }
  return DeviceLink::Driver;
}

// PORT_UNKNOWN of <linux/serial.h>; spelled out so that the rule reads the same everywhere.
constexpr int kPortUnknown = 0;

// The checks run from cheap to intrusive: sysfs is read first, and the probe, which may open the
// device, is asked only about names that have a device link. Without sysfs the link stays None, so
// only an answer from the probe can admit the port.
bool IsRealOnBoardPort(const std::string& devicePath, const fs::path& classDir, bool haveSys,
                       const std::string& name, const SerialTypeProbe& probe) {
  DeviceLink link = DeviceLink::None;
  if (haveSys) {
    link = DeviceLinkOf(classDir, name);
    // No driver behind it (a legacy pty, a console): not a port, and not worth opening.
    if (link == DeviceLink::None) return false;
  }
  const std::optional<int> type = probe ? probe(devicePath) : std::nullopt;
  // An answer outweighs the link: a placeholder slot with a known type is a port, and a
  // driver-backed one of unknown type is not.
  if (type) return *type != kPortUnknown;
  return link == DeviceLink::Driver;
}

}  // namespace

PortMap::PortMap(std::vector<PortEntry> entries) {
  for (PortEntry& entry : entries) {
    if (entry.number < 1 || entry.path.empty()) continue;
    // Comparing with the entries already kept makes the first one win: {2, a}, {1, b}, {2, c}
    // keeps a and b, which the sort then orders as 1 = b, 2 = a.
    const bool taken = std::any_of(entries_.begin(), entries_.end(), [&](const PortEntry& kept) {
      return kept.number == entry.number || kept.path == entry.path;
    });
    if (!taken) entries_.push_back(std::move(entry));
  }
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const PortEntry& a, const PortEntry& b) { return a.number < b.number; });
}

bool IsLinkAddress(std::string_view path) {
  const auto colon = path.find("://");
  if (colon == std::string_view::npos || colon == 0) return false;
  // A slash is not allowed before the colon, so an absolute path that happens to contain "://" is
  // not taken for a link.
  return std::all_of(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '+' || c == '-' || c == '.';
  });
}

// Goes through the text one comma at a time, with next holding the number a bare path would get.
// "/dev/a,5=/dev/b,/dev/c" gives the numbers 1, 5 and 6.
PortMap PortMap::Parse(std::string_view text, std::vector<MapProblem>* problems) {
  std::vector<PortEntry> entries;
  const auto report = [problems](std::string_view entry, EntryFault fault) {
    if (problems != nullptr) problems->push_back({std::string(entry), fault});
  };
  const auto isPath = [](std::string_view path) {
    return !path.empty() && (path.front() == '/' || IsLinkAddress(path));
  };
  int next = 1;
  while (true) {
    const auto comma = text.find(',');
    const std::string_view piece = Trim(text.substr(0, comma));
    std::optional<int> number;
    std::string_view path;
    const auto equals = piece.find('=');
    // A path may hold '=' (a by-id name): an entry that starts as a path is a bare path.
    if (isPath(piece.substr(0, equals)) || (equals == std::string_view::npos && isPath(piece))) {
      path = piece;
      // After "100=/dev/a" a bare path would be number 101, so it is reported and number stays
      // unset.
      if (next <= PortMap::kMaxPortNumber) {
        number = next;
      } else {
        report(piece, EntryFault::PastLastNumber);
      }
    } else if (equals != std::string_view::npos) {
      number = ParsePortNumber(Trim(piece.substr(0, equals)));
      path = Trim(piece.substr(equals + 1));
      if (!number) {
        report(piece, EntryFault::BadNumber);
      } else if (!isPath(path)) {
        report(piece, EntryFault::BadPath);
        // Clearing the number keeps this entry out of the block below, so it is neither stored nor
        // moves next on.
        number.reset();
      }
    } else if (!piece.empty()) {
      report(piece, EntryFault::NotAnEntry);
    }
    if (number && isPath(path)) {
      const bool numberTaken = std::any_of(entries.begin(), entries.end(),
                                           [&](const PortEntry& e) { return e.number == *number; });
      const bool pathTaken = std::any_of(entries.begin(), entries.end(),
                                         [&](const PortEntry& e) { return e.path == path; });
      if (numberTaken) {
        report(piece, EntryFault::RepeatedNumber);
      } else if (pathTaken) {
        report(piece, EntryFault::RepeatedPath);
      } else {
        entries.push_back({*number, std::string(path)});
      }
      // The count moves on even when the entry was refused as a repeat: in "/dev/a,/dev/a,/dev/b"
      // the last path gets 3, not 2.
      next = *number + 1;
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return PortMap(std::move(entries));
}

PortMap PortMap::Scan(const std::string& devRoot, const std::string& sysRoot,
                      const SerialTypeProbe& probe) {
  std::error_code ec;
  const fs::path classDir = fs::path(sysRoot) / "class" / "tty";
  const bool haveSys = fs::is_directory(classDir, ec);

  std::vector<Candidate> found;
  // If the folder cannot be opened, ec stays set, the loop is skipped and the map comes out empty.
  fs::directory_iterator it(devRoot, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::optional<Candidate> candidate = Classify(it->path().filename().string());
    if (!candidate) continue;
    // USB names are accepted by name alone; only on-board names can exist without hardware behind
    // them and need the check.
    if (candidate->group == Group::OnBoard &&
        !IsRealOnBoardPort(it->path().string(), classDir, haveSys, candidate->name, probe)) {
      continue;
    }
    found.push_back(std::move(*candidate));
  }
  // Directory order is unspecified, so the numbers given below depend on this sort. With ttyS0 and
  // ttyUSB1 present, ttyUSB1 becomes 1 and ttyS0 becomes 2.
  std::sort(found.begin(), found.end(), NaturalLess);

  std::vector<PortEntry> entries;
  int number = 1;
  for (const Candidate& c : found) entries.push_back({number++, (fs::path(devRoot) / c.name).string()});
  return PortMap(std::move(entries));
}

PortMap PortMap::ScanSystem() { return Scan("/dev", "/sys", &PortMap::ProbeSerialType); }

PortMap PortMap::FromVariable(const char* variableValue, const std::function<PortMap()>& scan,
                              std::vector<MapProblem>* problems) {
  if (variableValue != nullptr) return Parse(variableValue, problems);
  // Calling an empty std::function would throw, so a missing scan gives an empty map.
  return scan ? scan() : PortMap();
}

PortMap PortMap::FromEnvironment(std::vector<MapProblem>* problems) {
  return FromVariable(std::getenv(kEnvironmentVariable), &PortMap::ScanSystem, problems);
}

int PortMap::Add(const std::string& path) {
  for (const PortEntry& entry : entries_) {
    if (entry.path == path) return entry.number;
  }
  // The lowest gap is filled first: with 1, 2 and 4 in use the new path gets 3. The search ends
  // because the entries are finite, and a result above 255 leaves the map unchanged.
  int number = 1;
  while (PathOf(number)) ++number;
  if (number > 255) return 0;
  entries_.push_back({number, path});
  // The new number may fall in a gap, so the entries are sorted again to keep Entries ascending.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const PortEntry& a, const PortEntry& b) { return a.number < b.number; });
  return number;
}

std::optional<int> PortMap::ProbeSerialType(const std::string& devicePath) {
#if defined(__linux__)
  // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the device
  // from becoming this process's controlling terminal.
  const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  serial_struct info{};
  const bool answered = ::ioctl(fd, TIOCGSERIAL, &info) == 0;
  ::close(fd);
  if (!answered) return std::nullopt;
  return info.type;
#else
  (void)devicePath;
  // Elsewhere there is no answer to give, which leaves IsRealOnBoardPort to judge by the device
  // link.
  return std::nullopt;
#endif
}

// The path is returned as a copy, so it stays valid when a later Add moves the entries.
std::optional<std::string> PortMap::PathOf(int number) const {
  for (const PortEntry& entry : entries_) {
    if (entry.number == number) return entry.path;
  }
  return std::nullopt;
}

}  // namespace serial
