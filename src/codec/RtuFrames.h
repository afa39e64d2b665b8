// Modbus RTU frames: the one table of frame lengths by function code, the requests the tool
// sends, and the one frame splitter for received bytes. Every part of the system that needs to
// know where a frame ends asks here: the window's take (device/), the command-line client
// (client/), the detection (detect/), the port object's end-of-burst look (serial/cComm) and the
// simulated module (sim/).
//
// Lengths by function code, for every function the tool or the simulated module knows:
//   function               request                     reply
//   03 read registers      8 (station, fn, address,    5 + byte count: station, fn, byte count,
//                          count, CRC)                 2 x registers, CRC; the byte count is
//                                                      even and at most 250 (125 registers)
//   06 write register      8                           8: the copy of the request
//   fn | 0x80 exception    -                           5: station, fn, code, CRC
// A function not in the table has no known length: a receiver ends its frame at silence (t3.5).
// No RTU frame is longer than kMaxFrameLength (256) bytes.
//
// A take (all bytes gathered in one burst, or several) may hold more than one frame: replies,
// unasked frames, and on an echoing line the requests themselves. Each frame ends in its own
// right CRC. Stateless; nothing here allocates but the results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codec/FrameCodec.h"

namespace codec {

inline constexpr std::uint8_t kReadHolding = 0x03;
inline constexpr std::uint8_t kWriteSingle = 0x06;
inline constexpr std::uint8_t kExceptionBit = 0x80;

inline constexpr std::size_t kExceptionLength = 5;
inline constexpr std::size_t kByteCountOverhead = 5;  // station, fn, byte count, CRC
inline constexpr std::size_t kMaxReadRegisters = 125;
inline constexpr std::size_t kMaxByteCount = 2 * kMaxReadRegisters;  // 250
inline constexpr std::size_t kMaxFrameLength = 256;

// One row of the table.
struct FunctionFrames {
  std::uint8_t function = 0;
  std::size_t request = 0;  // the request's length
  std::size_t reply = 0;    // the reply's length; 0: it carries a byte count (03)
};
inline constexpr FunctionFrames kFunctionFrames[] = {
    {kReadHolding, 8, 0},
    {kWriteSingle, 8, 8},
};
// The row of a function, nullptr for one not in the table.
const FunctionFrames* FramesOf(std::uint8_t function);

inline bool IsException(std::uint8_t function) { return (function & kExceptionBit) != 0; }
// A byte count a 03 reply can carry: even, 2 to 250.
inline bool ValidByteCount(std::size_t count) {
  return count >= 2 && count <= kMaxByteCount && count % 2 == 0;
}

// Length of a request of this function; nullopt for a function without a known length.
std::optional<std::size_t> RequestLength(std::uint8_t function);

// Length of the reply a request (with its CRC) expects when it succeeds: 5 + 2 x count for a
// read, 8 for a write; an exception reply is kExceptionLength.
std::size_t ExpectedReplyLength(std::span<const std::uint8_t> request);

// Request frames with their CRC: read count holding registers from address (03), write one (06).
Bytes ReadRequest(std::uint8_t station, std::uint16_t address, std::uint16_t count = 1);
Bytes WriteRequest(std::uint8_t station, std::uint16_t address, std::uint16_t value);

// Where one frame stands in the bytes.
struct FrameSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
  friend bool operator==(const FrameSpan&, const FrameSpan&) = default;
};

// What the front of received bytes holds, read as a reply (what a master receives): a whole
// frame (03 reply, 06 reply, an exception) with a right CRC; not enough bytes yet; or bytes that
// cannot start a reply (a function not in the table, a byte count that is odd, 0 or beyond 250,
// a wrong CRC). A master reading as bytes come asks this; a copy of its own request (the local
// echo, whose 03 length differs) it recognises before (codec/ReplyMatch.h).
struct FrameScan {
  enum class Kind { Frame, Incomplete, Bad };
  Kind kind = Kind::Incomplete;
  std::size_t length = 0;  // of the frame, for Kind::Frame
};
FrameScan ScanFrame(std::span<const std::uint8_t> bytes);

// The bytes as whole frames back to back, each a reply or a request of the table with a right
// CRC; nullopt when they are not (empty bytes included). Where a 03 frame could end at either
// length, the split that covers all bytes wins, the reply length first.
std::optional<std::vector<FrameSpan>> SplitFrames(std::span<const std::uint8_t> bytes);

// The whole frames at the start of the bytes, one after another, each read as a reply first and
// as a request (an echo) only when the reply length does not end in a right CRC; it stops at
// the first place where no frame starts (empty when none starts the bytes). What follows is
// stray: an adapter's 0x00 at turnaround, noise. A frame followed by 0x00 always ends in a right
// CRC one byte later too (the CRC of a frame and its CRC's low byte is its high byte and 0x00),
// so a 7-byte reply and a 0x00 also read as one 8-byte frame: this split takes the reply.
std::vector<FrameSpan> SplitLeadingFrames(std::span<const std::uint8_t> bytes);

// True when the bytes end in one or more whole frames back to back, whatever stands before them
// (a frame broken by noise, say): some start within the last kMaxFrameLength bytes splits the
// rest into whole frames. Cost bounded by that window, whatever the length of bytes; allocates
// nothing.
bool EndsInWholeFrames(std::span<const std::uint8_t> bytes);

// True when bytes[0..length) ends in the CRC of the bytes before it (length >= 3).
bool CrcMatches(std::span<const std::uint8_t> bytes, std::size_t length);

}  // namespace codec
