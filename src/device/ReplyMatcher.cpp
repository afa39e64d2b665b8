#include "device/ReplyMatcher.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "device/Catalogue.h"
#include "device/RegisterMap.h"

namespace device {

void ReplyMatcher::Sent(const codec::Bytes& request, int kind, std::uint32_t nowTick,
                        std::uint32_t opening, std::size_t gatheredBefore) {
  // Only what the tool sends: station, function, four bytes, CRC.
  if (request.size() < 8) return;
  lastTick_ = nowTick;
  if (requests_.size() >= kMaxOutstanding) {
    if (!requests_.front().answeredByCopy) ++givenUp_;
    Remember(requests_.front(), requests_.front().frame, requests_.front().answeredByCopy, nowTick);
    requests_.pop_front();
  }
  requests_.push_back(Request{request, kind, nowTick, false, opening, gatheredBefore});
}

FrameMatch ReplyMatcher::MatchOne(std::span<const std::uint8_t> frame, std::size_t frameEnd,
                                  std::span<const std::uint8_t> next, std::uint32_t opening) {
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
        // A lone copy: taken as the answer, while a second copy may yet show it was the echo.
        it->answeredByCopy = true;
        return {FrameRole::Answer, it->kind, true, it->frame};
      }
      // The answer; after a lone copy taken as the answer, that one was the echo and this
      // answer was already decoded.
      const FrameMatch match{FrameRole::Answer, it->kind, !it->answeredByCopy, it->frame};
      Remember(*it, frame, true, lastTick_);
      requests_.erase(it);
      return match;
    }
    if (fit == codec::Fit::Answer || fit == codec::Fit::Refusal) {
      if (fit == codec::Fit::Answer && it->frame[1] == codec::kReadHolding) {
        echo_.ReadAnswered(it->copies > 0);
      }
      const FrameMatch match{FrameRole::Answer, it->kind, !it->answeredByCopy, it->frame};
      Remember(*it, frame, true, lastTick_);
      requests_.erase(it);
      return match;
    }
  }
  return MatchRecent(frame);
}

void ReplyMatcher::Remember(const Request& request, std::span<const std::uint8_t> answer,
                            bool answered, std::uint32_t at) {
  if (recent_.size() >= kMaxRecent) recent_.pop_front();
  recent_.push_back(Recent{request.frame, request.kind, at, answered,
                           answered ? codec::Bytes(answer.begin(), answer.end()) : codec::Bytes{}});
}

FrameMatch ReplyMatcher::MatchRecent(std::span<const std::uint8_t> frame) const {
  for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
    const codec::Fit fit = codec::FitOf(it->frame, frame);
    if (fit == codec::Fit::Copy && it->frame[1] == codec::kReadHolding) {
      return {.role = FrameRole::Echo};
    }
    if (fit == codec::Fit::Answer || fit == codec::Fit::Refusal || fit == codec::Fit::Copy) {
      const bool same = it->answered && std::ranges::equal(frame, it->answer);
      return {it->answered ? FrameRole::Repeat : FrameRole::Late, it->kind, false, it->frame, same};
    }
  }
  return {.role = FrameRole::Unasked};
}

std::vector<FrameMatch> ReplyMatcher::Match(std::span<const std::uint8_t> take,
                                            const std::vector<codec::FrameSpan>& frames,
                                            std::uint32_t opening) {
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
    matches.push_back(MatchOne(frame, frames[i].offset + frames[i].length, next, opening));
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
  return AutoSendFormatOf(frame) != nullptr;
}

std::string ExceptionMeaning(std::uint8_t code) {
  for (const auto& e : kExceptionCodes) {
    if (e.code == code && !e.windowText.empty()) return std::string(e.windowText);
  }
  constexpr std::array<char, 16> kDigits{'0', '1', '2', '3', '4', '5', '6', '7',
                                         '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  return std::string("异常码 ") + kDigits[code >> 4] + kDigits[code & 0x0F];
}

}  // namespace device
