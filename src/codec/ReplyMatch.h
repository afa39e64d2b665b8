// The one rule of which received frame answers which request, and of the local echo (an
// adapter that hears its own transmitter). The window's pipeline (pipeline/ReplyMatcher), the
// command-line client (client/RtuClient) and the detection (detect/) all decide with it; each
// keeps only its own bookkeeping of time and of requests outstanding.
//
// A frame, against a request (with its CRC) that went out:
//   Copy      the request itself, byte for byte: the echo, or for a write maybe its answer
//   Answer    from the station addressed (any station after a broadcast to 0), the request's
//             function, the length the request expects; a read's byte count is 2 x registers
//             asked; a write's answer carries the address and value written
//   Refusal   the exception reply to the request's function, from that station
//   Mismatch  a write's answer from that station that carries another address or value
//             (for a function other than 03 and 06, which only a frame the user typed has, a
//             frame of the station and that function with a right CRC is its Answer)
//   None      anything else: answers nothing (automatic sending, another station, another
//             function, a late reply of another request)
//
// A copy of a read is always the echo: a read's answer carries a byte count and never equals
// the request. A copy of a write is the echo or the answer, which look the same: the second copy
// is the answer (echo, then answer); the first copy is the echo on a line that echoes, and the
// answer on a line that does not. Whether the line echoes is learnt from reads: a read's copy
// shows it does; a read answered with no copy before it shows it does not. While that is not
// known, a lone copy of a write is no sure answer (the caller decides how long to wait for a
// second copy or a refusal, and what a lone copy is worth).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace codec {

enum class Fit { None, Copy, Answer, Refusal, Mismatch };
Fit FitOf(std::span<const std::uint8_t> request, std::span<const std::uint8_t> frame);

// True when an answer to `earlier` could be taken for one to `later`: another request to the
// same station (or a broadcast) with the same function. A read's late reply cannot pass for a
// write's copy, nor the other way round; the same request asked again takes either answer.
bool CouldPassFor(std::span<const std::uint8_t> earlier, std::span<const std::uint8_t> later);

// What the line does with what the tool sends.
enum class LineEcho { Unknown, Echoes, Silent };

// What a copy of request is, given the copies of it already seen since it went out.
enum class CopyRole { Echo, Answer, EchoOrAnswer };
CopyRole RoleOfCopy(std::span<const std::uint8_t> request, std::size_t copiesBefore, LineEcho line);

// What is known of the line's echo, learnt from reads as the rule above says.
class EchoKnowledge {
 public:
  LineEcho Line() const { return line_; }
  // A read's copy came back.
  void ReadCopySeen() { line_ = LineEcho::Echoes; }
  // A read was answered; copySeen: its copy came before the answer. A read is the sure sign.
  void ReadAnswered(bool copySeen) { line_ = copySeen ? LineEcho::Echoes : LineEcho::Silent; }
  // While nothing is known: a write came back twice (echo and answer), or once only.
  void WriteCopiedTwice() {
    if (line_ == LineEcho::Unknown) line_ = LineEcho::Echoes;
  }
  void WriteCopiedOnce() {
    if (line_ == LineEcho::Unknown) line_ = LineEcho::Silent;
  }
  void Forget() { line_ = LineEcho::Unknown; }

 private:
  LineEcho line_ = LineEcho::Unknown;
};

}  // namespace codec
