// Line settings on both ends of the simulated link, and the rule that decides whether bytes
// sent by the host at its settings are understood by the module at its own. Always 8 data bits
// on the module's side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "codec/LineTiming.h"

namespace sim {

// The module's framing: 8 data bits, a parity and stop bits, at a rate in bit/s; its character
// time and silences are the codec's (codec/LineTiming.h).
using codec::Parity;
using codec::StopBits;
using LineSettings = codec::Framing;
using codec::BitsPerCharacter;
using codec::Describe;

// What the host's port is set to, as read from its terminal settings. baud is 0 when the
// rate is not one the host can name. A field is nullopt where the terminal does not show it (a
// Linux pty, for one, always reports 8 data bits and no parity, whatever was set).
struct HostLine {
  std::int32_t baud = 0;
  std::optional<int> dataBits = 8;
  std::optional<Parity> parity = Parity::None;
  std::optional<int> stopBits = 1;  // 1 or 2

  bool operator==(const HostLine&) const = default;
};

// True when a module at `module` reads the host's bytes correctly: same rate, 8 data bits and
// same parity, each as far as the host line shows it. Stop bits never stand in the way: a
// receiver checks only the first stop bit, so 1, 1.5 and 2 understand each other either way.
bool LineMatches(const LineSettings& module, const HostLine& host);

// "9600 8N1", "19200 8E2", "4800 8O1.5": for logs.
std::string Describe(const HostLine& line);

}  // namespace sim
