#include "pipeline/ReplyMatcher.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "device/Catalogue.h"
#include "device/RegisterMap.h"

namespace pipeline {

void ReplyMatcher::Sent(const codec::Bytes& request, int kind, std::uint32_t nowTick,
                        std::uint32_t opening, std::size_t gatheredBefore) {
  // Only what the tool sends: station, function, four bytes, CRC.
  if (request.size() < 8) return;
  Add(Request{request, kind, nowTick, false, opening, gatheredBefore});
}

void ReplyMatcher::SentTyped(const codec::Bytes& frame, std::uint32_t nowTick,
                             std::uint32_t opening, std::size_t gatheredBefore) {
  if (frame.empty()) return;
  Request request{frame, 0, nowTick, false, opening, gatheredBefore};
  request.typed = true;
  Add(std::move(request));
}

void ReplyMatcher::Add(Request request) {
  lastTick_ = request.sentAt;
  if (requests_.size() >= kMaxOutstanding) {
    if (!requests_.front().answeredByCopy) ++givenUp_;
    Remember(requests_.front(), requests_.front().frame, requests_.front().answeredByCopy,
             request.sentAt);
    requests_.pop_front();
  }
  request.sentSeq = ++seq_;
  requests_.push_back(std::move(request));
}

bool ReplyMatcher::TypedAlsoFits(std::deque<Request>::const_iterator after,
                                 std::span<const std::uint8_t> frame, std::size_t frameEnd,
                                 std::uint32_t opening) const {
  for (auto it = std::next(after); it != requests_.end(); ++it) {
    if (frameEnd <= it->gatheredBefore) break;
    if (it->typed && it->opening == opening && codec::FitOf(it->frame, frame) != codec::Fit::None) {
      return true;
    }
  }
  return false;
}

FrameMatch ReplyMatcher::Answered(std::deque<Request>::iterator it,
                                  std::span<const std::uint8_t> frame, std::size_t frameEnd,
                                  std::uint32_t opening) {
  FrameMatch match{FrameRole::Answer, it->kind, !it->answeredByCopy && !it->typed, it->frame};
  match.typed = it->typed;
  if (!it->typed && TypedAlsoFits(it, frame, frameEnd, opening)) {
    match.decode = false;
    match.ambiguous = true;
  }
  return match;
}

FrameMatch ReplyMatcher::MatchOne(std::span<const std::uint8_t> frame, std::size_t frameEnd,
                                  std::span<const std::uint8_t> next, std::uint32_t opening,
                                  std::uint32_t nowTick) {
  for (auto it = requests_.begin(); it != requests_.end(); ++it) {
    // Requests are in the order sent: this one and the later ones came after the frame.
    if (frameEnd <= it->gatheredBefore) break;
    if (it->opening != opening) continue;
    const codec::Fit fit = codec::FitOf(it->frame, frame);
    if (fit == codec::Fit::Copy) {
      const codec::CopyRole role = codec::RoleOfCopy(it->frame, it->copies, echo_.Line());
      ++it->copies;
      if (role == codec::CopyRole::Echo) {
        if (it->frame[1] == codec::kReadHolding) echo_.ReadCopySeen();
        return {.role = FrameRole::Echo};
      }
      if (role == codec::CopyRole::EchoOrAnswer) {
        // Followed by another copy or a refusal in the same take: this one was the echo.
        const codec::Fit after = next.empty() ? codec::Fit::None : codec::FitOf(it->frame, next);
        if (after == codec::Fit::Copy || after == codec::Fit::Refusal) {
          return {.role = FrameRole::Echo};
        }
        // A lone copy: the answer, or only the echo of an adapter with nothing behind it (it
        // is unsure); a second copy may yet show it was the echo.
        FrameMatch match = Answered(it, frame, frameEnd, opening);
        match.unsure = true;
        it->answeredByCopy = true;
        return match;
      }
      // The answer; after a lone copy taken as the answer, that one was the echo and this
      // answer was already decoded.
      const FrameMatch match = Answered(it, frame, frameEnd, opening);
      Remember(*it, frame, true, lastTick_);
      TakeOverLateReply(recent_.back());
      requests_.erase(it);
      return match;
    }
    if (fit == codec::Fit::Answer || fit == codec::Fit::Refusal) {
      if (const Recent* copied = CopyOfAnswerDuring(*it, frame)) {
        return {FrameRole::Repeat, copied->kind, false, copied->frame, true};
      }
      if (Recent* earlier = LateBefore(*it, nowTick)) {
        // Sent before an earlier request was given up: the frame may be that one's late reply
        // or its own answer. Neither is taken; this one is given up, and its reply may still come.
        earlier->lateCame = true;
        const FrameMatch match{FrameRole::Late, earlier->kind, false, earlier->frame};
        Remember(*it, {}, false, nowTick);
        ++givenUp_;
        requests_.erase(it);
        return match;
      }
      if (fit == codec::Fit::Answer && it->frame[1] == codec::kReadHolding) {
        echo_.ReadAnswered(it->copies > 0);
      }
      const FrameMatch match = Answered(it, frame, frameEnd, opening);
      Remember(*it, frame, true, lastTick_);
      TakeOverLateReply(recent_.back());
      requests_.erase(it);
      return match;
    }
  }
  return MatchRecent(frame, nowTick);
}

void ReplyMatcher::Remember(const Request& request, std::span<const std::uint8_t> answer,
                            bool answered, std::uint32_t at) {
  if (recent_.size() >= kMaxRecent) recent_.pop_front();
  Recent r{request.frame, request.kind, request.sentAt, at, request.opening, answered};
  r.sentSeq = request.sentSeq;
  if (answered) r.answer.assign(answer.begin(), answer.end());
  r.endedSeq = ++seq_;
  r.typed = request.typed;
  recent_.push_back(std::move(r));
}

const ReplyMatcher::Recent* ReplyMatcher::CopyOfAnswerDuring(
    const Request& waiting, std::span<const std::uint8_t> frame) const {
  for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
    if (!it->answered || it->endedSeq < waiting.sentSeq) continue;
    if (!codec::CouldPassFor(it->frame, waiting.frame)) continue;
    if (std::ranges::equal(frame, it->answer)) return &*it;
  }
  return nullptr;
}

FrameMatch ReplyMatcher::MatchRecent(std::span<const std::uint8_t> frame, std::uint32_t nowTick) {
  for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
    const codec::Fit fit = codec::FitOf(it->frame, frame);
    if (fit == codec::Fit::Copy && it->frame[1] == codec::kReadHolding) {
      return {.role = FrameRole::Echo};
    }
    if (fit == codec::Fit::Answer || fit == codec::Fit::Refusal || fit == codec::Fit::Copy) {
      FrameMatch match{FrameRole::Late, it->kind, false, it->frame};
      match.typed = it->typed;
      if (LateMayCome(*it, nowTick)) {
        it->lateCame = true;
        return match;
      }
      if (!it->answered) return match;
      match.role = FrameRole::Repeat;
      match.sameAsAnswer = std::ranges::equal(frame, it->answer);
      match.contradicts = !match.sameAsAnswer && it->frame[1] == codec::kReadHolding &&
                          nowTick - it->sentAt < kExpiryMs;
      return match;
    }
  }
  return {.role = FrameRole::Unasked};
}

ReplyMatcher::Recent* ReplyMatcher::LateBefore(const Request& waiting, std::uint32_t nowTick) {
  for (Recent& r : recent_) {
    if (r.answered || r.sentSeq > waiting.sentSeq || r.opening != waiting.opening) continue;
    if (LateMayCome(r, nowTick) && codec::CouldPassFor(r.frame, waiting.frame)) return &r;
  }
  return nullptr;
}

bool ReplyMatcher::LateMayCome(const Recent& r, std::uint32_t nowTick) {
  if (r.lateCame) return false;
  if (!r.answered) return nowTick - r.endedAt < kLateWaitMs;
  return r.ownReplyMayCome && nowTick - r.sentAt < kExpiryMs + kLateWaitMs;
}

void ReplyMatcher::TakeOverLateReply(Recent& answered) {
  // The same request given up before, and asked again while its reply could still come: the
  // frame may have been that reply, and then this one's own is still to come. One of the two
  // is, either way. (That wait may be over by the take, a reply delay after the frame.)
  for (Recent& r : recent_) {
    if (&r == &answered || r.opening != answered.opening || r.frame != answered.frame) continue;
    if (r.lateCame || (r.answered && !r.ownReplyMayCome)) continue;
    // Sent before the other was given up (a signed difference: before is negative), or within
    // its wait.
    const auto since = static_cast<std::int64_t>(static_cast<std::int32_t>(
        answered.sentAt - (r.answered ? r.sentAt + kExpiryMs : r.endedAt)));
    if (since >= kLateWaitMs) continue;
    r.lateCame = true;
    answered.ownReplyMayCome = true;
    return;
  }
}

bool ReplyMatcher::Waiting(std::span<const std::uint8_t> request) const {
  return std::ranges::any_of(requests_, [&](const Request& r) { return std::ranges::equal(r.frame, request); });
}

bool ReplyMatcher::LateReplyMayCome(std::span<const std::uint8_t> request, std::uint32_t nowTick,
                                    std::uint32_t opening) const {
  return std::ranges::any_of(recent_, [&](const Recent& r) {
    return r.opening == opening && LateMayCome(r, nowTick) && codec::CouldPassFor(r.frame, request);
  });
}

std::vector<FrameMatch> ReplyMatcher::Match(std::span<const std::uint8_t> take,
                                            const std::vector<codec::FrameSpan>& frames,
                                            std::uint32_t opening, std::uint32_t nowTick) {
  lastTick_ = nowTick;
  // Another opening of the port may be another line: what was learnt of its echo is gone.
  if (opening != echoOpening_) {
    echo_.Forget();
    echoOpening_ = opening;
  }
  std::vector<FrameMatch> matches;
  matches.reserve(frames.size());
  const auto frameAt = [take](const codec::FrameSpan& s) { return take.subspan(s.offset, s.length); };
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto frame = frameAt(frames[i]);
    const auto next = i + 1 < frames.size() ? frameAt(frames[i + 1]) : std::span<const std::uint8_t>{};
    matches.push_back(MatchOne(frame, frames[i].offset + frames[i].length, next, opening, nowTick));
  }
  return matches;
}

void ReplyMatcher::TakeDone() {
  // Whatever comes in later takes came after every request still waiting.
  for (Request& request : requests_) request.gatheredBefore = 0;
}

int ReplyMatcher::Expire(std::uint32_t nowTick) {
  lastTick_ = nowTick;
  int unanswered = std::exchange(givenUp_, 0);
  std::erase_if(requests_, [&](const Request& request) {
    if (nowTick - request.sentAt < kExpiryMs) return false;
    if (!request.answeredByCopy) ++unanswered;
    Remember(request, request.frame, request.answeredByCopy, nowTick);
    return true;
  });
  std::erase_if(recent_, [&](const Recent& r) { return nowTick - r.endedAt >= kRecentMs; });
  return unanswered;
}

bool IsAutoSendShape(std::span<const std::uint8_t> frame) {
  return device::AutoSendFormatOf(frame) != nullptr;
}

std::string ExceptionMeaning(std::uint8_t code) {
  for (const auto& e : device::kExceptionCodes) {
    if (e.code == code && !e.windowText.empty()) return std::string(e.windowText);
  }
  constexpr std::array<char, 16> kDigits{'0', '1', '2', '3', '4', '5', '6', '7',
                                         '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  return std::string("异常码 ") + kDigits[code >> 4] + kDigits[code & 0x0F];
}

}  // namespace pipeline
