// Which request a received frame answers, for the window's pipeline. The window sends without
// waiting, so several requests may be outstanding; each is answered once, by the first frame
// that fits it by the one reply and echo rule (codec/ReplyMatch.h: the answer of the station
// addressed, of the request's function and length, or its refusal; a copy of the request is
// its echo, or for a write maybe its answer). Oldest request first, so that two quick presses
// of the same button take two replies.
//
// Local echo: what the line does is learnt from reads, per opening of the port. On a line that
// echoes the first copy of a write is the echo and the second its answer; on one that does not,
// a copy is the answer. While it is not known, two copies in one take, or a copy followed by a
// refusal, are the echo and then the answer; a lone copy is taken as the answer, marked unsure
// (it may be an echo with nothing behind it), and its request waits until it expires for a
// second copy (then the answer, not decoded again) or an exception reply.
//
// A frame that was already gathered when a request went out cannot answer it: each request
// counts the bytes gathered before it, and the frames of the next take that end within them are
// matched only against older requests. Nor is a request answered on another opening of the
// port than the one it went out on (it only waits to expire).
//
// A request expires kExpiryMs after it was sent; Expire reports those that had no answer.
// Requests answered or given up in the last kRecentMs are remembered, so that a frame that would
// have answered one is told as late (after "无应答") or as a repeat, not as unasked.
//
// Only the reply to its own request is an answer:
// - a late reply of a request given up may still come for kLateWaitMs after it was given up;
//   LateReplyMayCome says whether another request it could pass for must wait to go out. When
//   the same request, asked again, takes a frame meanwhile, that may have been the late reply:
//   then one more reply of it may come, until the second one's own wait is over;
// - a frame byte for byte the answer of a request answered while another one was already
//   waiting is that answer's second copy, not the other's answer;
// - a frame that would answer a request sent before an earlier one was given up, while the
//   earlier one's late reply may still come, may be either: it is told as late, and the
//   request waiting is given up too (reported by the next Expire), its own reply still due;
// - a second, different frame that would have answered a read within kExpiryMs of its sending
//   contradicts the answer taken (an automatic frame, another master's reply): its match says so.
// A frame the user typed (SentTyped) waits for its answer like a button's request, by the same
// rule (any function), but its answer is never decoded. A frame that fits both it and an older
// button's request is given to the older, as the line keeps order, but not decoded either
// (ambiguous): the older's own answer may have been lost, and this one be the typed frame's.
//
// Times are the wrapping 32-bit millisecond tick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "codec/FrameCodec.h"
#include "codec/ReplyMatch.h"
#include "codec/RtuFrames.h"

namespace pipeline {

enum class FrameRole {
  Echo,     // a copy of a request we sent: logged as such, never decoded
  Answer,   // answers an outstanding request
  Unasked,  // answers nothing (automatic sending, another station, another master's traffic)
  Late,     // would have answered a request that was given up as unanswered ("无应答")
  Repeat,   // would have answered a request that was answered already (a second copy)
};

struct FrameMatch {
  FrameRole role = FrameRole::Unasked;
  int kind = 0;         // Answer: the ReplyKind of the request it answers
  bool decode = false;  // Answer: run the kind's decoding (not for a write's second copy)
  codec::Bytes request = {};  // Answer, Late, Repeat: the request it fits
  bool sameAsAnswer = false;  // Repeat: byte for byte the frame taken as that request's answer
  bool contradicts = false;   // Repeat: another frame that answers the same read, in its time
  bool unsure = false;        // Answer: a write's lone copy while the line's echo is not known
  bool typed = false;      // Answer, Late, Repeat: that request was a frame the user typed
  bool ambiguous = false;  // Answer: it may as well answer a typed frame sent after it
};

class ReplyMatcher {
 public:
  static constexpr std::uint32_t kExpiryMs = 2000;
  // After a request was given up, its reply may still be on the way (a slow module, a long
  // line): up to kExpiryMs + kLateWaitMs after it went out.
  static constexpr std::uint32_t kLateWaitMs = 2000;
  static constexpr std::uint32_t kRecentMs = 10000;
  static constexpr std::size_t kMaxRecent = 32;
  // More requests than this cannot be waiting for answers on a real line; beyond it the oldest
  // is given up (and reported by the next Expire) so that memory stays bounded.
  static constexpr std::size_t kMaxOutstanding = 256;

  // A request frame (with its CRC) has gone out at nowTick for a button of this kind, on the
  // port's opening number `opening`, with gatheredBefore bytes already gathered for the next take.
  void Sent(const codec::Bytes& request, int kind, std::uint32_t nowTick, std::uint32_t opening,
            std::size_t gatheredBefore);
  // A frame the user typed (with whatever CRC it has, any length but empty) has gone out.
  void SentTyped(const codec::Bytes& frame, std::uint32_t nowTick, std::uint32_t opening,
                 std::size_t gatheredBefore);

  // The roles of the frames of one take, received on opening number `opening` at nowTick, in
  // order.
  std::vector<FrameMatch> Match(std::span<const std::uint8_t> take,
                                const std::vector<codec::FrameSpan>& frames, std::uint32_t opening,
                                std::uint32_t nowTick);
  // Every take ends with this, matched or dropped: what comes later came after every request.
  void TakeDone();

  // Removes the requests sent kExpiryMs or longer before nowTick; returns how many of them had
  // no answer at all.
  int Expire(std::uint32_t nowTick);

  // True while the reply of a request given up on this opening may still come and could be
  // taken for the answer to request: it must not go out yet. The late reply's arrival, or
  // kLateWaitMs after the give-up, ends it.
  bool LateReplyMayCome(std::span<const std::uint8_t> request, std::uint32_t nowTick,
                        std::uint32_t opening) const;

  void Clear() {
    requests_.clear();
    recent_.clear();
    echo_.Forget();
    givenUp_ = 0;
  }
  std::size_t Outstanding() const { return requests_.size(); }
  // True while request (byte for byte) is outstanding.
  bool Waiting(std::span<const std::uint8_t> request) const;
  // What the line is known to do with what the tool sends, on opening number `opening`.
  codec::LineEcho EchoLine(std::uint32_t opening) const {
    return opening == echoOpening_ ? echo_.Line() : codec::LineEcho::Unknown;
  }

 private:
  struct Request {
    codec::Bytes frame;
    int kind = 0;
    std::uint32_t sentAt = 0;
    bool answeredByCopy = false;  // a write credited with one copy, which may yet prove the echo
    std::uint32_t opening = 0;
    std::size_t gatheredBefore = 0;  // bytes of the next take that came before it
    std::size_t copies = 0;          // copies of it received
    std::uint64_t sentSeq = 0;       // order of sending and answering
    bool typed = false;
  };
  void Add(Request request);
  // Whether a typed frame sent after `after` (and before the frame) could be this frame's too.
  bool TypedAlsoFits(std::deque<Request>::const_iterator after, std::span<const std::uint8_t> frame,
                     std::size_t frameEnd, std::uint32_t opening) const;
  FrameMatch Answered(std::deque<Request>::iterator it, std::span<const std::uint8_t> frame,
                      std::size_t frameEnd, std::uint32_t opening);

  // next: the frame after it in the same take, empty for the last.
  FrameMatch MatchOne(std::span<const std::uint8_t> frame, std::size_t frameEnd,
                      std::span<const std::uint8_t> next, std::uint32_t opening,
                      std::uint32_t nowTick);

  // A request no longer outstanding: answered, or given up.
  struct Recent {
    codec::Bytes frame;
    int kind = 0;
    std::uint32_t sentAt = 0;
    std::uint32_t endedAt = 0;
    std::uint32_t opening = 0;
    bool answered = false;
    codec::Bytes answer = {};  // the frame taken as its answer
    std::uint64_t sentSeq = 0;
    std::uint64_t endedSeq = 0;
    bool lateCame = false;     // given up, and a frame that would have answered it came since
    // Answered by what may have been the late reply of the same request given up before.
    bool ownReplyMayCome = false;
    bool typed = false;
  };
  // Its reply (or, for ownReplyMayCome, another reply of the same request) may still come.
  static bool LateMayCome(const Recent& r, std::uint32_t nowTick);
  void TakeOverLateReply(Recent& answered);
  // A request given up that was sent before `waiting` and whose late reply could pass for its
  // answer.
  Recent* LateBefore(const Request& waiting, std::uint32_t nowTick);
  // answer: the frame taken as its answer; for a write credited with one copy, its request.
  void Remember(const Request& request, std::span<const std::uint8_t> answer, bool answered,
                std::uint32_t at);
  FrameMatch MatchRecent(std::span<const std::uint8_t> frame, std::uint32_t nowTick);
  // The second copy of the answer of a request answered while `waiting` was outstanding.
  const Recent* CopyOfAnswerDuring(const Request& waiting, std::span<const std::uint8_t> frame) const;

  std::deque<Request> requests_;
  std::deque<Recent> recent_;
  std::uint32_t lastTick_ = 0;  // the latest time passed in
  codec::EchoKnowledge echo_;
  std::uint32_t echoOpening_ = 0;  // the opening echo_ was learnt on
  int givenUp_ = 0;  // unanswered requests dropped for kMaxOutstanding, not yet reported
  std::uint64_t seq_ = 0;
};

// A 03 frame of the module's automatic sending: station, 03, 02 and the temperature ("协议1"),
// or station, 03, 0A and registers 0 to 4 ("协议2"). Its CRC is taken as checked.
bool IsAutoSendShape(std::span<const std::uint8_t> frame);

// The monitor box's words for a Modbus exception code: "不支持的功能" (01), "无效的寄存器地址"
// (02), "无效的数值" (03), "模块故障" (04), otherwise "异常码 " and the code in two hex digits.
std::string ExceptionMeaning(std::uint8_t code);

}  // namespace pipeline
