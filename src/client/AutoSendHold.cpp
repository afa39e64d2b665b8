/*
 * Switches a module's automatic sending off for a run and on again after it. Engage acts only from
 * Unchecked and Release only from Held, which is set once the switch-off has succeeded. Forget
 * settles on Off, after which neither does anything.
 */
#include "client/AutoSendHold.h"

#include "device/RegisterMap.h"

namespace client {

std::string AutoSendHold::Engage() {
  if (state_ != State::Unchecked) return "";
  // Set first, so that the early returns leave the question settled and later reads do not ask
  // again; only a module or port that could not be reached reopens it.
  state_ = State::Unknown;
  if (station_ == 0) return "";
  const Result look = client_.Transact(ReadRequest(station_, device::registers::kAutoSend, 2));
  if (!look.Ok()) {
    if (look.outcome == Outcome::NoAnswer || look.outcome == Outcome::PortLost ||
        look.outcome == Outcome::PortError) {
      failure_ = look;
      state_ = State::Unchecked;  // asked again at the next read
    }
    return "";
  }
  failure_.reset();
  look_ = look;
  if (look.Value() != 1) {
    state_ = State::Off;
    return "";
  }
  const Result off = client_.Write(station_, device::registers::kAutoSend, 0);
  if (!off.Ok()) {
    return "automatic sending is on and could not be switched off (" + Explain(off) +
           "); values that look like its frames may be refused";
  }
  state_ = State::Held;
  return "automatic sending is on: switched off for this run, and on again at its end";
}

void AutoSendHold::Forget() {
  state_ = State::Off;
  look_.reset();
}

std::string AutoSendHold::Release() {
  if (state_ != State::Held) return "";
  // Back to Unchecked even if the write below fails, so that the next Engage looks afresh.
  state_ = State::Unchecked;
  look_.reset();
  const Result on = client_.Write(station_, device::registers::kAutoSend, 1);
  leftOff_ = !on.Ok();
  if (leftOff_) {
    return "automatic sending could not be switched on again (" + Explain(on) +
           "); switch it on with: tw17ctl autosend on";
  }
  return "automatic sending switched on again";
}

}  // namespace client
