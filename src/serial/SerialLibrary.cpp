/*
 * Gives the base class its port lookup: ListPorts probes numbers by opening them, and ResolvePort
 * lists afresh, then matches text by number or path.
 */
#include "serial/SerialLibrary.h"

#include <charconv>

namespace serial {

std::optional<int> ParsePortName(std::string_view text) {
  if (text.size() > 3 && (text.substr(0, 3) == "COM" || text.substr(0, 3) == "com")) {
    text.remove_prefix(3);
  }
  // Refuses leading zeros such as "COM03"; a bare "COM" keeps its letters and fails below.
  if (text.empty() || text.size() > 3 || text.front() == '0') return std::nullopt;
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars stops at the first non-digit, so the end test is what refuses "3x".
  if (error != std::errc{} || end != text.data() + text.size() || number < 1 || number > 255) {
    return std::nullopt;
  }
  return number;
}

std::vector<PortListing> SerialLibrary::ListPorts() {
  std::vector<PortListing> ports;
  for (int number = 1; number <= 100; ++number) {
    if (sio_open(number) == 0) {
      ports.push_back({number, {}, "COM" + std::to_string(number), {}, true});
    }
    sio_close(number);
  }
  // Drops causes recorded by failed probes.
  lastFailure_ = {};
  return ports;
}

std::optional<int> SerialLibrary::ResolvePort(std::string_view text) {
  const std::vector<PortListing> ports = ListPorts();
  const std::optional<int> number = ParsePortName(text);
  for (const PortListing& port : ports) {
    if ((number && port.number == *number) || (!text.empty() && port.path == text)) {
      return port.number;
    }
  }
  return std::nullopt;
}

}  // namespace serial
