#include "sim/Line.h"

namespace sim {
namespace {

char ParityLetter(Parity parity) {
  switch (parity) {
    case Parity::Odd: return 'O';
    case Parity::Even: return 'E';
    case Parity::None: break;
  }
  return 'N';
}

}  // namespace

bool LineMatches(const LineSettings& module, const HostLine& host) {
  if (host.baud <= 0 || host.baud != module.baud) return false;
  if (host.dataBits && *host.dataBits != 8) return false;
  // Stop bits are not compared: a UART receiver checks only the first one, so 1, 1.5 and 2
  // read each other's characters.
  return !host.parity || *host.parity == module.parity;
}

std::string Describe(const LineSettings& line) {
  const char* stop = line.stop == StopBits::One ? "1" : line.stop == StopBits::Two ? "2" : "1.5";
  return std::to_string(line.baud) + " 8" + ParityLetter(line.parity) + stop;
}

std::string Describe(const HostLine& line) {
  std::string rate = line.baud > 0 ? std::to_string(line.baud) : std::string("(unknown rate)");
  return rate + " " + (line.dataBits ? std::to_string(*line.dataBits) : "?") +
         (line.parity ? ParityLetter(*line.parity) : '?') +
         (line.stopBits ? std::to_string(*line.stopBits) : "?");
}

int BitsPerCharacter(const LineSettings& line) {
  int bits = 1 + 8 + (line.parity == Parity::None ? 0 : 1);
  bits += line.stop == StopBits::One ? 1 : 2;
  return bits;
}

}  // namespace sim
