#include "codec/RtuFrames.h"

#include <algorithm>
#include <array>

#include "codec/FrameCodec.h"

namespace codec {
namespace {

constexpr std::size_t kExceptionLength = 5;
constexpr std::size_t kRequestLength = 8;  // 03 and 06: station, fn, two words, CRC
constexpr std::size_t kReplyOverhead = 5;  // station, fn, byte count, CRC
constexpr std::size_t kNone = 0;

bool IsException(std::uint8_t function) { return (function & 0x80U) != 0; }

// The lengths a frame starting at bytes[0] may have (0 where there is no second choice); the
// bytes must hold at least the function code, and the byte count for 03.
std::array<std::size_t, 2> CandidateLengths(std::span<const std::uint8_t> bytes) {
  const std::uint8_t function = bytes[1];
  if (IsException(function)) return {kExceptionLength, kNone};
  if (function == 0x06) return {kRequestLength, kNone};
  if (function == 0x03) return {kReplyOverhead + bytes[2], kRequestLength};
  return {kNone, kNone};
}

// reach[p]: bytes[0..p) splits into whole frames; from[p]: where the last of them starts.
struct Reach {
  std::vector<bool> reach;
  std::vector<std::size_t> from;
};

Reach ReachableEnds(std::span<const std::uint8_t> bytes) {
  Reach r{std::vector<bool>(bytes.size() + 1, false), std::vector<std::size_t>(bytes.size() + 1, 0)};
  r.reach[0] = true;
  for (std::size_t p = 0; p + 3 <= bytes.size(); ++p) {
    if (!r.reach[p]) continue;
    const auto rest = bytes.subspan(p);
    for (const std::size_t length : CandidateLengths(rest)) {
      if (length == kNone || length > rest.size() || r.reach[p + length]) continue;
      if (!CrcMatches(rest, length)) continue;
      r.reach[p + length] = true;
      r.from[p + length] = p;
    }
  }
  return r;
}

std::vector<FrameSpan> PathTo(const Reach& r, std::size_t end) {
  std::vector<FrameSpan> frames;
  for (std::size_t at = end; at > 0; at = r.from[at]) {
    frames.push_back({r.from[at], at - r.from[at]});
  }
  std::reverse(frames.begin(), frames.end());
  return frames;
}

}  // namespace

bool CrcMatches(std::span<const std::uint8_t> bytes, std::size_t length) {
  if (length < 3 || length > bytes.size()) return false;
  std::uint8_t crcL = 0;
  std::uint8_t crcH = 0;
  // Frames are at most 260 bytes here; the 16-bit count of GetCRC holds them.
  if (!GetCRC(bytes, static_cast<std::int16_t>(length - 2), crcL, crcH)) return false;
  return bytes[length - 2] == crcL && bytes[length - 1] == crcH;
}

bool EndsInWholeFrames(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 3) return false;
  // The last frame starts within the window; the frames before it, if any, are checked as far
  // back as the window reaches: whole frames from there on are enough.
  const std::size_t window = std::min(bytes.size(), kMaxFrameLength);
  const auto tail = bytes.last(window);
  // ends[p]: tail[p..] splits into whole frames. On the stack: the receive poll asks this and
  // must not allocate.
  std::array<bool, kMaxFrameLength + 1> ends{};
  ends[window] = true;
  for (std::size_t p = window - 2; p-- > 0;) {
    const auto rest = tail.subspan(p);
    for (const std::size_t length : CandidateLengths(rest)) {
      if (length == kNone || length > rest.size() || !ends[p + length]) continue;
      if (CrcMatches(rest, length)) {
        ends[p] = true;
        break;
      }
    }
  }
  for (std::size_t p = 0; p < window; ++p) {
    if (ends[p]) return true;
  }
  return false;
}

std::optional<std::vector<FrameSpan>> SplitFrames(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  const Reach r = ReachableEnds(bytes);
  if (!r.reach[bytes.size()]) return std::nullopt;
  return PathTo(r, bytes.size());
}

}  // namespace codec
