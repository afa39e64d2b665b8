#include "sim/Line.h"

namespace sim {

using codec::ParityLetter;

bool LineMatches(const LineSettings& module, const HostLine& host) {
  if (host.baud <= 0 || host.baud != module.baud) return false;
  if (host.dataBits && *host.dataBits != 8) return false;
  // Stop bits are not compared: a UART receiver checks only the first one, so 1, 1.5 and 2
  // read each other's characters.
  return !host.parity || *host.parity == module.parity;
}

std::string Describe(const HostLine& line) {
  std::string rate = line.baud > 0 ? std::to_string(line.baud) : std::string("(unknown rate)");
  return rate + " " + (line.dataBits ? std::to_string(*line.dataBits) : "?") +
         (line.parity ? ParityLetter(*line.parity) : '?') +
         (line.stopBits ? std::to_string(*line.stopBits) : "?");
}

}  // namespace sim
