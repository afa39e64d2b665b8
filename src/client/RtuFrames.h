// The line settings of the transaction client's port, and the names it uses for the RTU rules
// whose one home is the codec: frame lengths, requests and the frame scan (codec/RtuFrames.h),
// line timing (codec/LineTiming.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "codec/FrameCodec.h"
#include "codec/LineTiming.h"
#include "codec/RtuFrames.h"

namespace client {

using codec::Bytes;
using codec::Parity;

// Line settings of a port: rate in bit/s, 8 data bits, parity, one or two stop bits.
struct Line {
  std::int32_t rate = 9600;
  Parity parity = Parity::None;
  int stopBits = 1;  // 1 or 2
  friend bool operator==(const Line&, const Line&) = default;
};

// The line's framing, for the codec's timing.
codec::Framing FramingOf(const Line& line);
// The mode word of the serial library for a line.
int ModeWord(const Line& line);
// Bits one character takes: start, 8 data, parity when there is one, the stop bits.
inline int BitsPerCharacter(const Line& line) { return codec::BitsPerCharacter(FramingOf(line)); }
// Microseconds that bytes take on the line, rounded up.
inline std::uint64_t LineTimeUs(std::size_t bytes, const Line& line) {
  return codec::LineTimeUs(bytes, FramingOf(line));
}
// "9600 8N1", "19200 8E2".
std::string Describe(const Line& line);

using codec::ExpectedReplyLength;
using codec::FrameScan;
using codec::ReadRequest;
using codec::ScanFrame;
using codec::WriteRequest;
inline constexpr std::size_t kExceptionReplyLength = codec::kExceptionLength;

}  // namespace client
