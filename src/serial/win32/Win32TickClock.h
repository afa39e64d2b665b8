// The platform's millisecond tick on Windows: GetTickCount, which wraps after 49.7 days;
// elapsed time is the unsigned difference of two readings.
#pragma once

#include <cstdint>

#include "platform/Seams.h"

namespace serial {

class Win32TickClock final : public platform::TickClock {
 public:
  std::uint32_t Ticks() const override;
};

}  // namespace serial
