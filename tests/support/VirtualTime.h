// Virtual time for tests: a clock whose 32-bit tick may start anywhere (near the wrap, say), a
// queue of callbacks due at virtual moments, timers with the platform::Timer semantics and an
// event pump that runs what is already due. Nothing here sleeps.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "platform/Seams.h"

namespace testsupport {

class VirtualTime : public platform::TickClock {
 public:
  using Token = std::uint64_t;

  explicit VirtualTime(std::uint32_t startTick = 0) : startTick_(startTick) {}

  std::uint32_t Ticks() const override {
    return static_cast<std::uint32_t>(startTick_ + elapsed_);
  }
  // Milliseconds since construction; never wraps.
  std::uint64_t Now() const { return elapsed_; }

  // Runs fn when virtual time reaches `when` (ms since construction). Callbacks due at the same
  // moment run in the order they were scheduled.
  Token At(std::uint64_t when, std::function<void()> fn);
  Token After(std::uint64_t delay, std::function<void()> fn) { return At(elapsed_ + delay, std::move(fn)); }
  void Cancel(Token token);

  // Moves time forward by ms, running every callback that falls due, each at its own moment.
  void AdvanceBy(std::uint64_t ms);
  // Like AdvanceBy, but stops as soon as done() holds after a callback; false on time-out.
  bool RunUntil(const std::function<bool()>& done, std::uint64_t maxMs);
  // Runs the callbacks due now or earlier (and those they schedule for now).
  void RunDue();
  std::size_t Pending() const { return queue_.size(); }
  // When the earliest queued callback is due; nullopt when none is queued.
  std::optional<std::uint64_t> NextDue() const {
    if (queue_.empty()) return std::nullopt;
    return queue_.begin()->first.first;
  }

 private:
  bool RunNextDueBy(std::uint64_t limit);

  std::uint32_t startTick_;
  std::uint64_t elapsed_ = 0;
  std::uint64_t nextSeq_ = 1;
  // Key: (due time, sequence). Sequence doubles as the cancel token.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::function<void()>> queue_;
  std::map<Token, std::uint64_t> dueOf_;
};

class VirtualTimer : public platform::Timer {
 public:
  explicit VirtualTimer(VirtualTime& time) : time_(time) {}
  ~VirtualTimer() override { Unschedule(); }

  int Interval() const override { return interval_; }
  void SetInterval(int ms) override;
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override;

  std::uint64_t TickCount() const { return ticks_; }

 private:
  void Schedule();
  void Unschedule();
  void Fire();

  VirtualTime& time_;
  int interval_ = 0;
  bool enabled_ = false;
  bool scheduled_ = false;
  VirtualTime::Token token_ = 0;
  std::uint64_t ticks_ = 0;
};

class VirtualPump : public platform::EventPump {
 public:
  explicit VirtualPump(VirtualTime& time) : time_(time) {}
  void ProcessPending() override {
    ++calls_;
    time_.RunDue();
  }
  int Calls() const { return calls_; }

 private:
  VirtualTime& time_;
  int calls_ = 0;
};

// Local time on the virtual clock: 2026-12-31 08:00:00.000 at Now() 0, one day at most.
class VirtualLocalClock : public platform::LocalClock {
 public:
  explicit VirtualLocalClock(const VirtualTime& time) : time_(time) {}
  platform::LocalTime Now() const override {
    const std::uint64_t ms = 8ull * 3600 * 1000 + time_.Now();
    return {2026, 12, 31, static_cast<int>(ms / 3600000 % 24), static_cast<int>(ms / 60000 % 60),
            static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000)};
  }

 private:
  const VirtualTime& time_;
};

// The wall clock on the virtual clock: 2026-12-31T08:00:00.000+08:00 at Now() 0, the moment
// VirtualLocalClock shows, in a zone of a fixed offset.
class VirtualWallClock : public platform::WallClock {
 public:
  static constexpr std::int64_t kStartUnixMs = 1798675200000;  // 2026-12-31T00:00:00Z
  explicit VirtualWallClock(const VirtualTime& time, int zoneOffsetMinutes = 480)
      : time_(time), zoneOffsetMinutes_(zoneOffsetMinutes) {}
  std::int64_t UnixMs() const override {
    return kStartUnixMs + static_cast<std::int64_t>(time_.Now());
  }
  int ZoneOffsetMinutes(std::int64_t) const override { return zoneOffsetMinutes_; }

 private:
  const VirtualTime& time_;
  int zoneOffsetMinutes_;
};

}  // namespace testsupport
