/*
 * Runs queued callbacks in order of due time, moving the clock to each one's moment first.
 * RunNextDueBy takes one callback at a time, and AdvanceBy, RunUntil and RunDue loop over it with
 * different limits. VirtualTimer rests on the same queue: it keeps at most one callback waiting
 * and queues the next when it fires.
 */
#include "support/VirtualTime.h"

#include <algorithm>

namespace testsupport {

VirtualTime::Token VirtualTime::At(std::uint64_t when, std::function<void()> fn) {
  if (when < elapsed_) when = elapsed_;
  const Token token = nextSeq_++;
  queue_.emplace(std::make_pair(when, token), std::move(fn));
  dueOf_.emplace(token, when);
  return token;
}

void VirtualTime::Cancel(Token token) {
  const auto it = dueOf_.find(token);
  if (it == dueOf_.end()) return;
  queue_.erase(std::make_pair(it->second, token));
  dueOf_.erase(it);
}

bool VirtualTime::RunNextDueBy(std::uint64_t limit) {
  if (queue_.empty()) return false;
  auto it = queue_.begin();
  if (it->first.first > limit) return false;
  elapsed_ = std::max(elapsed_, it->first.first);
  // The entry leaves both maps before fn runs, so fn may schedule callbacks or cancel its own
  // token without harm.
  auto fn = std::move(it->second);
  dueOf_.erase(it->first.second);
  queue_.erase(it);
  fn();
  return true;
}

void VirtualTime::AdvanceBy(std::uint64_t ms) {
  const std::uint64_t target = elapsed_ + ms;
  while (RunNextDueBy(target)) {
  }
  // A callback may itself have moved time past target; max keeps the clock from going back.
  elapsed_ = std::max(elapsed_, target);
}

bool VirtualTime::RunUntil(const std::function<bool()>& done, std::uint64_t maxMs) {
  const std::uint64_t target = elapsed_ + maxMs;
  if (done()) return true;
  while (RunNextDueBy(target)) {
    if (done()) return true;
  }
  elapsed_ = std::max(elapsed_, target);
  return done();
}

void VirtualTime::RunDue() {
  while (RunNextDueBy(elapsed_)) {
  }
}

void VirtualTimer::SetInterval(int ms) {
  interval_ = ms;
  if (enabled_) Schedule();  // a new interval restarts the countdown
}

void VirtualTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled_) {
    Schedule();
  } else {
    Unschedule();
  }
}

void VirtualTimer::Schedule() {
  Unschedule();
  if (interval_ <= 0) return;  // a zero interval never ticks
  scheduled_ = true;
  token_ = time_.After(static_cast<std::uint64_t>(interval_), [this] { Fire(); });
}

void VirtualTimer::Unschedule() {
  if (scheduled_) time_.Cancel(token_);
  scheduled_ = false;
}

void VirtualTimer::Fire() {
  scheduled_ = false;
  // A handler that disables the timer therefore cancels this countdown too. Enabled at 0 with an
  // interval of 1000, AdvanceBy(2500) ticks at 1000 and 2000 and leaves 3000 queued.
  Schedule();  // periodic: the next countdown starts now, before the handlers run
  ++ticks_;
  Tick.Raise();
}

}  // namespace testsupport
