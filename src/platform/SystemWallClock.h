// The system's wall clock (platform::WallClock) for every program.
#pragma once

#include <cstdint>

#include "platform/Seams.h"

namespace platform {

class SystemWallClock final : public WallClock {
 public:
  std::int64_t UnixMs() const override;
  // Local minus UTC, from the two broken-down times of the same second.
  int ZoneOffsetMinutes(std::int64_t unixMs) const override;
};

}  // namespace platform
