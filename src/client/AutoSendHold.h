// Automatic sending held off for a run of tw17ctl. While the module sends on its own, its
// automatic frame ("协议1": station, 03, 02, the temperature) has exactly the shape of a
// one-register read reply, and one arriving as an answer can begin could be taken for the value
// of whatever register is being read. So before the first read of a run the hold looks whether
// automatic sending is on, with a read of registers 0x000E and 0x000F in one request (its reply
// carries four bytes, which no automatic frame does), switches it off when it is on, and puts
// it back on when the run ends. A run that writes the register itself keeps what it wrote.
// Broadcasts (station 0) are left alone: several modules may answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "client/RtuClient.h"

namespace client {

class AutoSendHold {
 public:
  enum class State {
    Unchecked,  // nothing asked yet
    Off,        // automatic sending was off: nothing to do
    Held,       // it was on and is switched off for the run
    Unknown,    // the module did not say (no answer, refused): reads go on as they are
  };

  AutoSendHold(RtuClient& client, std::uint8_t station) : client_(client), station_(station) {}

  State Now() const { return state_; }
  // Before a read: looks once and holds automatic sending off when it is on. Returns a line for
  // the user when it did something ("" otherwise).
  std::string Engage();
  // The run wrote the register: its value stands, nothing is put back.
  void Forget();
  // Puts automatic sending back on if the hold switched it off; a line for the user, "" when
  // there was nothing to do. Engage may hold it again later (after a restart, say).
  std::string Release();
  // The reply of the look, whose first register is 0x000E as the module held it: what a read
  // of that register gives during the run (the register now reads 0 while held).
  const std::optional<Result>& Look() const { return look_; }
  // The look went unanswered, or the port failed: the module is not there to read.
  const std::optional<Result>& Failure() const { return failure_; }
  // The last Release could not switch automatic sending on again: the module is left silent.
  bool LeftOff() const { return leftOff_; }

 private:
  RtuClient& client_;
  std::uint8_t station_;
  State state_ = State::Unchecked;
  std::optional<Result> look_;
  std::optional<Result> failure_;
  bool leftOff_ = false;
};

}  // namespace client
