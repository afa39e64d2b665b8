// What every server of the simulated module (pseudo-terminal, TCP) shares: the steady clock in
// nanoseconds that drives its WireLink, and the log lines for the module's own changes
// (rebooting, booted, a new station or line).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "sim/Tw17Model.h"
#include "sim/WireTiming.h"

namespace sim {

Nanos SteadyNs();

// Logs the model's changes since the last call: "module rebooting", "module booted",
// "module now station N at 9600 8N1" followed by lineNote when the new line has parity.
class ChangeReporter {
 public:
  ChangeReporter(const Tw17Model& model, std::ostream& log, std::string parityNote = {});
  void Report();

 private:
  const Tw17Model& model_;
  std::ostream& log_;
  std::string parityNote_;
  LineSettings lastLine_;
  std::uint8_t lastStation_;
  bool lastRebooting_;
};

}  // namespace sim
