// Counts heap allocations made through the global operator new while counting is on. Linking
// this replaces the program's operator new and delete.
#pragma once

#include <cstdint>

namespace benchsupport {

void StartCountingAllocations();
// Stops counting and gives the allocations since the last start.
std::uint64_t StopCountingAllocations();
// True when an allocation made while counting is really counted (so a 0 proves something).
bool AllocationCountingWorks();

}  // namespace benchsupport
