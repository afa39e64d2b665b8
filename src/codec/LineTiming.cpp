/*
 * Turns a framing into bits per character and from there into durations, all in integer
 * arithmetic. TimingOf truncates to the nanosecond, while the microsecond and millisecond results
 * are rounded up.
 */
#include "codec/LineTiming.h"

namespace codec {
namespace {

constexpr Nanos kSecond = 1'000'000'000;
constexpr Nanos kFixedInterCharacter = 750'000;
constexpr Nanos kFixedInterFrame = 1'750'000;

}  // namespace

int BitsPerCharacter(const Framing& framing) {
  return 1 + 8 + (framing.parity == Parity::None ? 0 : 1) + (framing.stop == StopBits::One ? 1 : 2);
}

CharacterTiming TimingOf(const Framing& framing) {
  CharacterTiming timing;
  if (framing.baud <= 0) return timing;
  timing.character = BitsPerCharacter(framing) * kSecond / framing.baud;
  if (framing.baud > kFixedGapsAbove) {
    timing.interCharacter = kFixedInterCharacter;
    timing.interFrame = kFixedInterFrame;
  } else {
    // Multiplying before halving keeps the half character. At 9600 8N1 a character is 10 bits or
    // 1,041,666 ns, which gives 1,562,499 and 3,645,831 ns.
    timing.interCharacter = timing.character * 3 / 2;
    timing.interFrame = timing.character * 7 / 2;
  }
  return timing;
}

std::uint64_t LineTimeUs(std::size_t bytes, const Framing& framing) {
  if (framing.baud <= 0) return 0;
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes) * BitsPerCharacter(framing);
  const auto rate = static_cast<std::uint64_t>(framing.baud);
  // Adding rate - 1 rounds up: 8 bytes at 9600 8N1 are 80 bits, 8333.3 us, returned as 8334.
  return (bits * 1'000'000 + rate - 1) / rate;
}

std::uint32_t InterFrameMs(const Framing& framing) {
  const Nanos ns = TimingOf(framing).interFrame;
  // The 3,645,831 ns of 9600 8N1 become 4 ms, the fixed 1,750,000 ns become 2.
  return static_cast<std::uint32_t>((ns + 999'999) / 1'000'000);
}

char ParityLetter(Parity parity) {
  switch (parity) {
    case Parity::Odd: return 'O';
    case Parity::Even: return 'E';
    case Parity::None: break;
  }
  return 'N';
}

std::string Describe(const Framing& framing) {
  const char* stop = framing.stop == StopBits::One ? "1" : framing.stop == StopBits::Two ? "2" : "1.5";
  return std::to_string(framing.baud) + " 8" + ParityLetter(framing.parity) + stop;
}

}  // namespace codec
