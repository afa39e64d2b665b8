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
  if (host.parity && *host.parity != module.parity) return false;
  if (!host.stopBits) return true;
  switch (module.stop) {
    case StopBits::One: return *host.stopBits == 1;
    case StopBits::OneAndHalf:
    case StopBits::Two: return *host.stopBits == 2;
  }
  return false;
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
