// The one production tick clock, on every platform and toolkit: milliseconds of
// std::chrono::steady_clock truncated to 32 bits, so it wraps like the contract's tick count
// (after 49.7 days) and elapsed times are unsigned differences. Steady: never set back by a
// change of the wall clock.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/Seams.h"

namespace platform {

inline std::uint32_t SteadyTicks() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<std::uint32_t>(ms.count());
}

class SteadyTickClock final : public TickClock {
 public:
  std::uint32_t Ticks() const override { return SteadyTicks(); }
};

}  // namespace platform
