// The timing of a serial line: how long a character lasts at a framing, how long bytes take on
// the line, and the two silences of Modbus RTU (t1.5 inside a frame, t3.5 between frames, with
// the fixed 750 us and 1.750 ms above 19200 bit/s). The one home of these rules: the client's
// time-outs, the simulated wire and the benchmarks take them from here. (The window's own timing,
// its poll and its reply delay, is the window's.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace codec {

// Values are the module's list indexes (registers 0x0009 and 0x0008).
enum class Parity : std::uint8_t { None = 0, Odd = 1, Even = 2 };
enum class StopBits : std::uint8_t { One = 0, OneAndHalf = 1, Two = 2 };

// 8 data bits, a parity and stop bits, at a rate in bit/s.
struct Framing {
  std::int32_t baud = 9600;
  Parity parity = Parity::None;
  StopBits stop = StopBits::One;
  bool operator==(const Framing&) const = default;
};

using Nanos = std::int64_t;

// Bits one character takes: start, 8 data, the parity bit when there is one, the stop bits
// (1.5 rounds up to 2: the transmitter holds the line that long).
int BitsPerCharacter(const Framing& framing);

struct CharacterTiming {
  Nanos character = 0;       // one character on the line (truncated to the nanosecond)
  Nanos interCharacter = 0;  // t1.5: the longest silence allowed inside a frame
  Nanos interFrame = 0;      // t3.5: the shortest silence between frames
};
// 1.5 and 3.5 characters; above kFixedGapsAbove the fixed 750 us and 1750 us that Modbus RTU
// gives for fast lines. A rate of 0 or less gives all zero.
inline constexpr std::int32_t kFixedGapsAbove = 19200;
CharacterTiming TimingOf(const Framing& framing);

// Microseconds that bytes take on the line, rounded up; 0 for a rate of 0 or less.
std::uint64_t LineTimeUs(std::size_t bytes, const Framing& framing);
// t3.5 in whole milliseconds, rounded up (a receiver that counts milliseconds).
std::uint32_t InterFrameMs(const Framing& framing);

// "9600 8N1", "19200 8E2", "4800 8O1.5".
std::string Describe(const Framing& framing);
char ParityLetter(Parity parity);

}  // namespace codec
