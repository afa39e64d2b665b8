/*
 * Classifies a received frame against one request, tells whether two requests could be confused by
 * their answers, and decides what a copy of a request means. FitOf reports a copy without judging
 * it; RoleOfCopy settles that from the copies counted before and what is known of the line's echo.
 */
#include "codec/ReplyMatch.h"

#include <algorithm>

#include "codec/RtuFrames.h"

namespace codec {

Fit FitOf(std::span<const std::uint8_t> request, std::span<const std::uint8_t> frame) {
  if (request.size() < 2 || frame.size() < 3) return Fit::None;
  // Must come before the other tests: a good write answer equals its request, so it leaves here as
  // Copy, not as Answer.
  if (std::equal(frame.begin(), frame.end(), request.begin(), request.end())) return Fit::Copy;
  const std::uint8_t station = request[0];
  if (station != 0 && frame[0] != station) return Fit::None;
  const std::uint8_t function = request[1];
  if (frame[1] == (function | kExceptionBit)) {
    return frame.size() == kExceptionLength && CrcMatches(frame, frame.size()) ? Fit::Refusal
                                                                                : Fit::None;
  }
  if (frame[1] != function || !CrcMatches(frame, frame.size())) return Fit::None;
  if (function == kReadHolding || function == kWriteSingle) {
    // Fixes the frame's length and guarantees the six request bytes that the comparisons below
    // read.
    if (request.size() < 6 || frame.size() != ExpectedReplyLength(request)) return Fit::None;
  }
  if (function == kReadHolding) {
    return frame[2] == frame.size() - kByteCountOverhead ? Fit::Answer : Fit::None;
  }
  if (function == kWriteSingle) {
    // Address and value, as written.
    return std::equal(frame.begin() + 2, frame.begin() + 6, request.begin() + 2) ? Fit::Answer
                                                                                 : Fit::Mismatch;
  }
  // A typed frame of another function: its answer's length is not known here.
  return Fit::Answer;
}

bool CouldPassFor(std::span<const std::uint8_t> earlier, std::span<const std::uint8_t> later) {
  if (earlier.size() < 2 || later.size() < 2) return false;
  if (std::equal(earlier.begin(), earlier.end(), later.begin(), later.end())) return false;
  const bool stations = earlier[0] == later[0] || earlier[0] == 0 || later[0] == 0;
  return stations && earlier[1] == later[1];
}

CopyRole RoleOfCopy(std::span<const std::uint8_t> request, std::size_t copiesBefore,
                    LineEcho line) {
  if (request.size() < 2 || request[1] != kWriteSingle) return CopyRole::Echo;
  // A second copy is the answer whatever the line is thought to do.
  if (copiesBefore >= 1) return CopyRole::Answer;
  switch (line) {
    case LineEcho::Echoes: return CopyRole::Echo;
    case LineEcho::Silent: return CopyRole::Answer;
    case LineEcho::Unknown: break;
  }
  return CopyRole::EchoOrAnswer;
}

}  // namespace codec
