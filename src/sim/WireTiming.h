// The timing of an RS-485 line, for serving the module on a device that has none of its own: a
// pseudo-terminal hands over any number of bytes at once, in both directions. Standard C++
// only; times are nanoseconds on any steady clock, passed in by the caller.
//
// Each byte lasts one character of its sender's framing (start bit, 8 data bits, parity, stop
// bits; BitsPerCharacter) at the line's rate, and a receiver has it when its stop bit ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "sim/Line.h"
#include "sim/Tw17Model.h"

namespace sim {

// Character times and the t1.5 / t3.5 silences: codec/LineTiming.h.
using codec::Nanos;
using codec::CharacterTiming;
using codec::TimingOf;

// The host's bytes as a wire would carry them. A piece the host wrote at once and that was read
// at `at` begins then, or when the wire has carried the bytes before it; its bytes follow each
// other without a gap.
class InboundWire {
 public:
  struct Piece {
    Nanos start = 0;  // the first byte's start bit
    Nanos character = 0;
    std::optional<Nanos> silenceBefore;  // since the previous piece ended; none for the first
    // When byte i (from 0) of the piece has arrived: its stop bit ends.
    Nanos ArrivalOf(std::size_t i) const {
      return start + static_cast<Nanos>(i + 1) * character;
    }
  };
  Piece Arrive(Nanos at, std::size_t bytes, Nanos character);

 private:
  std::optional<Nanos> freeAt_;
};

// The module's frames on the wire, one after another. A frame begins at its earliest start or
// when the frame before it has ended, whichever is later, and is written byte by byte: byte i
// when it has arrived, start + (i + 1) characters. Frames are taken in the order of their
// earliest starts (equal ones in the order queued); a frame under way is never overtaken.
class OutboundWire {
 public:
  // What the wire does with a frame; the caller's side of the device.
  class Sink {
   public:
    virtual ~Sink() = default;
    // The frame's first byte is due: false drops the whole frame (it takes no time then).
    virtual bool Begin(const Output& output) = 0;
    // Bytes now due; false drops the rest of the frame (a failed write).
    virtual bool Write(const Output& output, std::span<const std::uint8_t> bytes) = 0;
    // The frame's last byte went out.
    virtual void End(const Output& output) = 0;
  };

  void Queue(Output output, Nanos earliest);
  // Writes every byte due by now, in order.
  void Pump(Nanos now, Sink& sink);
  // When the next byte falls due; none while nothing waits.
  std::optional<Nanos> NextDue() const;
  bool Idle() const { return frames_.empty(); }

 private:
  struct Frame {
    Output output;
    Nanos earliest = 0;
    Nanos character = 0;
    std::optional<Nanos> start;  // fixed when its first byte is due
    std::size_t sent = 0;
  };
  Nanos StartOf(const Frame& frame) const;

  std::deque<Frame> frames_;
  Nanos freeAt_ = INT64_MIN;
};

}  // namespace sim
