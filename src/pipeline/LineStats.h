// What the window's pipeline has seen on the line since the port's first opening or the last
// reset, counted where the pipeline decides what each frame is (pipeline::Protocol): the front
// ends' statistics window only shows these numbers (window/StatsRows.h).
//
// Each received frame is counted once, by its role: an answer (replies, or exceptionReplies for
// a refusal), an echo, an automatic frame (taken into "TC"), or a frame that answers nothing
// (unasked, late after "无应答", repeat of one already answered). badFrames counts the takes,
// or their ends, that were no frame: a wrong CRC, a piece too short, bytes after the whole
// frames. timeouts counts each "无应答". Bytes are counted as they go out and as they are
// taken, whole takes; a detection's own probes are not the pipeline's and not counted.
#pragma once

#include <cstdint>
#include <optional>

namespace pipeline {

struct LineStats {
  std::uint64_t requests = 0;  // frames sent: a button's request or a typed frame
  std::uint64_t replies = 0;
  std::uint64_t exceptionReplies = 0;
  std::uint64_t timeouts = 0;
  std::uint64_t badFrames = 0;
  std::uint64_t echoes = 0;
  std::uint64_t autoFrames = 0;
  std::uint64_t unasked = 0;
  std::uint64_t late = 0;
  std::uint64_t repeats = 0;
  std::uint64_t bytesSent = 0;
  std::uint64_t bytesReceived = 0;
  // The tick (wrapping milliseconds) of the last answer, refusals included; none since reset.
  std::optional<std::uint32_t> lastReplyTick = std::nullopt;

  friend bool operator==(const LineStats&, const LineStats&) = default;
};

}  // namespace pipeline
