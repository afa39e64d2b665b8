/*
 * Finds frame boundaries by trying the lengths the function table allows and accepting those that
 * end in a right CRC. CandidateLengths supplies the lengths, reply first, to the scanner and the
 * splitters. ReachableEnds works forward over all bytes for SplitFrames, EndsInWholeFrames works
 * backward over a bounded tail, and SplitLeadingFrames takes one frame at a time without going
 * back. The request builders and the reply length use the same constants.
 */
#include "codec/RtuFrames.h"

#include <algorithm>
#include <array>

namespace codec {
namespace {

constexpr std::size_t kNone = 0;

// The lengths a frame starting at bytes[0] may have, reply first (0 where there is no choice);
// the bytes must hold at least the function code, and the byte count for 03.
std::array<std::size_t, 2> CandidateLengths(std::span<const std::uint8_t> bytes) {
  const std::uint8_t function = bytes[1];
  if (IsException(function)) return {kExceptionLength, kNone};
  const FunctionFrames* row = FramesOf(function);
  if (row == nullptr) return {kNone, kNone};
  // Equal lengths are offered once, so a 06 frame does not have its CRC checked twice.
  if (row->reply != 0) return {row->reply, row->reply == row->request ? kNone : row->request};
  const std::size_t count = bytes[2];
  // An invalid byte count rules out the reply but not the request: an echoed read of address
  // 0x0000 has 0 there and can still match at 8 bytes.
  return {ValidByteCount(count) ? kByteCountOverhead + count : kNone, row->request};
}

// reach[p]: bytes[0..p) splits into whole frames; from[p]: where the last of them starts.
struct Reach {
  std::vector<bool> reach;
  std::vector<std::size_t> from;
};

// Goes through the offsets in rising order and extends just those that whole frames already lead
// to, so a frame that appears to start inside another counts only if some split really gets there.
Reach ReachableEnds(std::span<const std::uint8_t> bytes) {
  Reach r{std::vector<bool>(bytes.size() + 1, false), std::vector<std::size_t>(bytes.size() + 1, 0)};
  r.reach[0] = true;
  // Three bytes must remain because CandidateLengths may read the byte count at index 2.
  for (std::size_t p = 0; p + 3 <= bytes.size(); ++p) {
    if (!r.reach[p]) continue;
    const auto rest = bytes.subspan(p);
    for (const std::size_t length : CandidateLengths(rest)) {
      // An end already reached keeps its first predecessor, the one with the lowest start, and
      // needs no further CRC check.
      if (length == kNone || length > rest.size() || r.reach[p + length]) continue;
      if (!CrcMatches(rest, length)) continue;
      r.reach[p + length] = true;
      r.from[p + length] = p;
    }
  }
  return r;
}

// Follows the predecessors from end back to 0, then reverses them into line order. The end must be
// marked in reach; an unreached one would yield a span that is no frame.
std::vector<FrameSpan> PathTo(const Reach& r, std::size_t end) {
  std::vector<FrameSpan> frames;
  for (std::size_t at = end; at > 0; at = r.from[at]) {
    frames.push_back({r.from[at], at - r.from[at]});
  }
  std::reverse(frames.begin(), frames.end());
  return frames;
}

std::uint8_t High(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
std::uint8_t Low(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

Bytes WithCrc(Bytes frame) {
  AppendCRC(frame);
  return frame;
}

}  // namespace

const FunctionFrames* FramesOf(std::uint8_t function) {
  for (const FunctionFrames& row : kFunctionFrames) {
    if (row.function == function) return &row;
  }
  return nullptr;
}

std::optional<std::size_t> RequestLength(std::uint8_t function) {
  const FunctionFrames* row = FramesOf(function);
  if (row == nullptr) return std::nullopt;
  return row->request;
}

std::size_t ExpectedReplyLength(std::span<const std::uint8_t> request) {
  if (request.size() < 2) return kExceptionLength;
  const FunctionFrames* row = FramesOf(request[1]);
  if (row == nullptr) return kExceptionLength;
  if (row->reply != 0) return row->reply;
  // The register count stands in bytes 4 and 5. A count of 00 02 gives 5 + 2 x 2 = 9 bytes.
  if (request.size() < 6) return kExceptionLength;
  const std::size_t count = (static_cast<std::size_t>(request[4]) << 8) | request[5];
  return kByteCountOverhead + 2 * count;
}

Bytes ReadRequest(std::uint8_t station, std::uint16_t address, std::uint16_t count) {
  return WithCrc({station, kReadHolding, High(address), Low(address), High(count), Low(count)});
}

Bytes WriteRequest(std::uint8_t station, std::uint16_t address, std::uint16_t value) {
  return WithCrc({station, kWriteSingle, High(address), Low(address), High(value), Low(value)});
}

bool CrcMatches(std::span<const std::uint8_t> bytes, std::size_t length) {
  // Keeps length - 2 from wrapping below zero and leaves at least one byte for the CRC to cover.
  if (length < 3 || length > bytes.size()) return false;
  std::uint8_t crcL = 0;
  std::uint8_t crcH = 0;
  // Frames are at most 256 bytes here; the 16-bit count of GetCRC holds them.
  if (!GetCRC(bytes, static_cast<std::int16_t>(length - 2), crcL, crcH)) return false;
  return bytes[length - 2] == crcL && bytes[length - 1] == crcH;
}

FrameScan ScanFrame(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2) return {FrameScan::Kind::Incomplete, 0};
  const std::uint8_t function = bytes[1];
  const FunctionFrames* row = FramesOf(function);
  if (!IsException(function) && row == nullptr) return {FrameScan::Kind::Bad, 0};
  // The length of a 03 reply depends on its third byte, so it has to be there before
  // CandidateLengths is called. Exceptions and 06 have fixed lengths and need no such wait.
  if (!IsException(function) && row->reply == 0 && bytes.size() < 3) {
    return {FrameScan::Kind::Incomplete, 0};
  }
  // Takes the reply length alone. After 01 03 04 this is 9, so six bytes are still Incomplete, not
  // Bad.
  const std::size_t length = CandidateLengths(bytes)[0];
  if (length == kNone) return {FrameScan::Kind::Bad, 0};
  if (bytes.size() < length) return {FrameScan::Kind::Incomplete, 0};
  if (!CrcMatches(bytes, length)) return {FrameScan::Kind::Bad, 0};
  return {FrameScan::Kind::Frame, length};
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
  // The empty rest after the last byte is the base of the backward pass. The final loop leaves
  // this entry out, so it does not count as a frame.
  ends[window] = true;
  // The first p in the body is window - 3, the last start with a byte count to read. Going
  // downward means ends[p + length] is settled before it is asked for.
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

std::vector<FrameSpan> SplitLeadingFrames(std::span<const std::uint8_t> bytes) {
  std::vector<FrameSpan> frames;
  std::size_t at = 0;
  while (at + 3 <= bytes.size()) {
    const auto rest = bytes.subspan(at);
    std::size_t taken = kNone;
    for (const std::size_t length : CandidateLengths(rest)) {
      // The first match is final. A 7-byte reply followed by 0x00 gives a frame of 7 here and
      // leaves the stray byte, whereas SplitFrames must cover all bytes and gives one frame of 8.
      if (length != kNone && length <= rest.size() && CrcMatches(rest, length)) {
        taken = length;
        break;
      }
    }
    if (taken == kNone) break;
    frames.push_back({at, taken});
    at += taken;
  }
  return frames;
}

}  // namespace codec
