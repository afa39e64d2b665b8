// The module behind a wire, for a transport with no timing of its own (a pseudo-terminal hands
// over any number of bytes at once). Standard C++ only; the caller passes the time, in
// nanoseconds of a steady clock, so the same link runs in virtual time in the tests.
//
// - The host's bytes reach the model one by one, each one character of the host's framing
//   after the one before (HostFraming: the host's parity and stop bits where its settings show
//   them, else the module's), a piece beginning when it was read or when the wire has carried
//   the piece before it (InboundWire). The model's clock follows those moments, which may lie
//   ahead of the caller's clock; it never goes back.
// - The model hears them only when the host's settings match its own (LineMatches); otherwise
//   they are logged "rx ignored". Bytes that come while the module reboots are logged "rx lost".
// - Strict timing: a piece that comes after a silence of more than t1.5 (1.5 characters of the
//   module's framing; 750 us above 19200 baud) while the model holds the start of a frame
//   drops that start, logged "rx dropped". By default the model's own framing decides.
// - The model's frames go on the outbound wire (OutboundWire): a reply no earlier than t3.5
//   plus the reply delay after the last byte the model heard, an automatic frame when it falls
//   due. With echo, each piece goes back on the wire as the host sends it (Output::Kind::Echo,
//   at the host's framing, whatever the module's settings), before any answer to it.
// - Every frame the model takes in is logged "rx " and its hex, however its bytes came.
// - Misbehaviour on request: a reply delay drawn anew for each reply, every reply sent twice,
//   a second module on the same bus (it hears what the first hears at its own settings; its
//   frames queue behind the first's).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <random>
#include <span>

#include "sim/Line.h"
#include "sim/Tw17Model.h"
#include "sim/WireTiming.h"

namespace sim {

// The host's framing as far as its settings show it, the module's where they do not.
LineSettings HostFraming(const HostLine& host, const LineSettings& module);

class WireLink {
 public:
  struct Options {
    std::uint32_t replyDelayMs = 0;  // on top of t3.5
    bool strictTiming = false;
    // Send every byte read back as the host's transmitter puts it on the wire (at the host's
    // rate, whatever the module's settings), before the module's answer: an RS-485 adapter
    // whose receiver hears its own transmitter. Logged "echo ".
    bool echo = false;
    // A slow module: each reply's delay is drawn from replyDelayMs to this (inclusive) when it
    // is larger; 0 keeps the delay fixed.
    std::uint32_t replyDelayMaxMs = 0;
    // A module (or a repeater) that sends every reply twice, back to back.
    bool duplicate = false;
    // A second module on the same bus, with its own station.
    std::optional<ModuleConfig> second = std::nullopt;
    std::uint32_t seed = 1;  // of the drawn delays
  };

  // Hooks the model's frame log to log; both must outlive the link.
  WireLink(Tw17Model& model, const Options& options, Nanos now, std::ostream& log);
  ~WireLink();
  WireLink(const WireLink&) = delete;
  WireLink& operator=(const WireLink&) = delete;

  // Lets time pass to now: the model's own events (measurements, frames closed by silence,
  // automatic frames, the end of a reboot).
  void PassTo(Nanos now);
  // A piece the host wrote, read at now, with the host's settings as they are then.
  void Hear(std::span<const std::uint8_t> bytes, Nanos now, const HostLine& host);
  // Writes what is due by now (OutboundWire::Pump).
  void Send(Nanos now, OutboundWire::Sink& sink) { outbound_.Pump(now, sink); }
  // When the model's next event or the wire's next byte falls due.
  Nanos NextWake() const;

 private:
  void Queue(std::vector<Output> outputs);

  Tw17Model& model_;
  std::unique_ptr<Tw17Model> second_;
  std::mt19937 rng_;
  Options options_;
  std::ostream& log_;
  InboundWire inbound_;
  OutboundWire outbound_;
  Nanos modelNs_;
  Nanos lastHeard_;  // when the last byte the model heard arrived
};

}  // namespace sim
