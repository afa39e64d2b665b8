// Modbus RTU frames in received bytes. A take (all bytes gathered in one burst, or several) may
// hold more than one frame: replies, unasked frames, and on an echoing line the requests
// themselves. Each frame's length follows from its function code:
//   exception reply (function | 0x80)      5 bytes
//   06, a write and its echo                8 bytes
//   03, a read reply                        5 + byte count (byte 2)
//   03, a read request (an echo of ours)    8 bytes
// and each ends in its own right CRC. Stateless; nothing here allocates but the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace codec {

// Where one frame stands in the bytes.
struct FrameSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
  friend bool operator==(const FrameSpan&, const FrameSpan&) = default;
};

// The bytes as whole frames back to back, each with a right CRC; nullopt when they are not
// (empty bytes included). Where a 03 frame could end at either length, the split that covers
// all bytes wins, the reply length first.
std::optional<std::vector<FrameSpan>> SplitFrames(std::span<const std::uint8_t> bytes);

// True when the bytes end in one or more whole frames back to back, whatever stands before them
// (a frame broken by noise, say): some start within the last kMaxFrameLength bytes splits the
// rest into whole frames. Cost bounded by that window, whatever the length of bytes; allocates
// nothing.
inline constexpr std::size_t kMaxFrameLength = 5 + 255;
bool EndsInWholeFrames(std::span<const std::uint8_t> bytes);

// True when bytes[0..length) ends in the CRC of the bytes before it (length >= 3).
bool CrcMatches(std::span<const std::uint8_t> bytes, std::size_t length);

}  // namespace codec
