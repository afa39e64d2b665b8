#include "device/ReplyMatcher.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "device/Catalogue.h"
#include "device/RegisterMap.h"

namespace device {
namespace {

constexpr std::size_t kExceptionLength = 5;
constexpr std::uint8_t kExceptionBit = 0x80;

bool Same(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

void ReplyMatcher::Sent(const codec::Bytes& request, int kind, std::uint32_t nowTick,
                        std::uint32_t opening, std::size_t gatheredBefore) {
  // Only what the tool sends: station, function, four bytes, CRC.
  if (request.size() < 8) return;
  if (requests_.size() >= kMaxOutstanding) {
    if (!requests_.front().answeredByCopy) ++givenUp_;
    requests_.pop_front();
  }
  requests_.push_back(Request{request, kind, nowTick, false, opening, gatheredBefore});
}

bool ReplyMatcher::Fits(const Request& request, std::span<const std::uint8_t> frame) {
  if (frame.size() < 3) return false;
  const std::uint8_t station = request.frame[0];
  if (station != 0 && frame[0] != station) return false;
  const std::uint8_t function = request.frame[1];
  if (frame[1] == (function | kExceptionBit)) return frame.size() == kExceptionLength;
  if (function != registers::kReadHolding || frame[1] != registers::kReadHolding) return false;
  const std::size_t count = (static_cast<std::size_t>(request.frame[4]) << 8) | request.frame[5];
  return frame[2] == 2 * count && frame.size() == 5 + 2 * count;
}

FrameMatch ReplyMatcher::MatchOne(std::span<const std::uint8_t> frame, std::size_t frameEnd,
                                  std::span<const std::uint8_t> next, std::uint32_t opening) {
  for (auto it = requests_.begin(); it != requests_.end(); ++it) {
    // Requests are in the order sent: this one and the later ones came after the frame.
    if (frameEnd <= it->gatheredBefore) break;
    if (it->opening != opening) continue;
    if (Same(frame, it->frame)) {
      if (it->frame[1] != registers::kWriteSingle) return {FrameRole::Echo};
      if (it->answeredByCopy) {
        // The copy taken as the answer was the echo; this is the answer, already decoded.
        const int kind = it->kind;
        requests_.erase(it);
        return {FrameRole::Answer, kind, false};
      }
      // Followed by another copy or a refusal in the same take: this one was the echo.
      if (Same(next, frame) || Fits(*it, next)) return {FrameRole::Echo};
      it->answeredByCopy = true;
      return {FrameRole::Answer, it->kind, true};
    }
    if (Fits(*it, frame)) {
      const FrameMatch match{FrameRole::Answer, it->kind, !it->answeredByCopy};
      requests_.erase(it);
      return match;
    }
  }
  return {FrameRole::Unasked};
}

std::vector<FrameMatch> ReplyMatcher::Match(std::span<const std::uint8_t> take,
                                            const std::vector<codec::FrameSpan>& frames,
                                            std::uint32_t opening) {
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
  int unanswered = std::exchange(givenUp_, 0);
  std::erase_if(requests_, [&](const Request& request) {
    if (nowTick - request.sentAt < kExpiryMs) return false;
    if (!request.answeredByCopy) ++unanswered;
    return true;
  });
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
