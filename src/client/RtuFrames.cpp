/*
 * Turns a port's line settings into the codec's framing, the basis for timing and text, and into
 * the serial library's mode word.
 */
#include "client/RtuFrames.h"

#include "serial/SerialLibrary.h"

namespace client {

codec::Framing FramingOf(const Line& line) {
  // Any stopBits other than 2 counts as one stop bit, as in ModeWord.
  return codec::Framing{line.rate, line.parity,
                        line.stopBits == 2 ? codec::StopBits::Two : codec::StopBits::One};
}

int ModeWord(const Line& line) {
  int mode = serial::kDataBits8;
  if (line.parity == Parity::Odd) mode |= serial::kParityOdd;
  if (line.parity == Parity::Even) mode |= serial::kParityEven;
  if (line.stopBits == 2) mode |= serial::kStopBits2;
  return mode;
}

std::string Describe(const Line& line) { return codec::Describe(FramingOf(line)); }

}  // namespace client
