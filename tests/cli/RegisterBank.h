// A bare Modbus slave for tw17ctl's tests: stations on one simulated port that hold any 16-bit
// value in any register (a factory zero, a value outside every limit, a register the catalogue
// does not name), answer function 03 for a block and take function 06 with its echo. Unlike the
// simulated TW17 it checks nothing, so a test can put a module in any state.
#pragma once

#include <cstdint>
#include <map>

#include "support/SimSerial.h"

namespace clitest {

class RegisterBank {
 public:
  // Attaches to port (which it plugs in) at 9600 8N1.
  RegisterBank(testsupport::SimSerialLibrary& library, int port);

  // station's register at address; a station or address never set does not exist (a read of
  // it is answered with exception 02; a station without registers does not answer).
  void Set(std::uint8_t station, std::uint16_t address, std::uint16_t value) {
    registers_[station][address] = value;
  }
  std::map<std::uint16_t, std::uint16_t>& Of(std::uint8_t station) { return registers_[station]; }
  int Requests() const { return requests_; }

 private:
  void Answer(const codec::Bytes& request);

  testsupport::SimPeer& peer_;
  std::map<std::uint8_t, std::map<std::uint16_t, std::uint16_t>> registers_;
  int requests_ = 0;
};

}  // namespace clitest
