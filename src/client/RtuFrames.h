// Modbus RTU frames as the transaction client builds and recognises them: the two requests the
// tool sends, the length of a frame from its function code and byte count, and the line time
// of bytes. Stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/FrameCodec.h"

namespace client {

using codec::Bytes;

// Line settings of a port: rate in bit/s, 8 data bits, parity, one or two stop bits.
enum class Parity { None, Odd, Even };
struct Line {
  std::int32_t rate = 9600;
  Parity parity = Parity::None;
  int stopBits = 1;  // 1 or 2
  friend bool operator==(const Line&, const Line&) = default;
};

// The mode word of the serial library for a line.
int ModeWord(const Line& line);
// Bits one character takes: start, 8 data, parity when there is one, the stop bits.
int BitsPerCharacter(const Line& line);
// Microseconds that bytes take on the line, rounded up.
std::uint64_t LineTimeUs(std::size_t bytes, const Line& line);
// "9600 8N1", "19200 8E2".
std::string Describe(const Line& line);

// Request frames with their CRC: read count holding registers from address (function 03), and
// write one (function 06).
Bytes ReadRequest(std::uint8_t station, std::uint16_t address, std::uint16_t count = 1);
Bytes WriteRequest(std::uint8_t station, std::uint16_t address, std::uint16_t value);
// Length of the reply a request expects when it succeeds (7 for one register read, 8 for a
// write); an exception reply is 5 bytes.
std::size_t ExpectedReplyLength(std::span<const std::uint8_t> request);
inline constexpr std::size_t kExceptionReplyLength = 5;

// What the front of received bytes holds, by RTU framing: a whole frame of a function this
// tool knows (03 reply, 06 echo, an exception) with a right CRC; not enough bytes yet; or bytes
// that cannot start such a frame (unknown function, wrong CRC, a byte count beyond 250).
// The lengths are those of codec::SplitFrames, which splits a whole take the window gathered;
// here the client reads as bytes come, and a copy of its own request (the local echo, whose
// 03 length differs) is recognised by the client before this is asked.
struct FrameScan {
  enum class Kind { Frame, Incomplete, Bad };
  Kind kind = Kind::Incomplete;
  std::size_t length = 0;  // of the frame, for Kind::Frame
};
FrameScan ScanFrame(std::span<const std::uint8_t> bytes);

}  // namespace client
