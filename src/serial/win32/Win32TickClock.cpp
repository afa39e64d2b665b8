#include "serial/win32/Win32TickClock.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace serial {

// GetTickCount, not GetTickCount64: the contract is the wrapping 32-bit count.
std::uint32_t Win32TickClock::Ticks() const { return GetTickCount(); }

}  // namespace serial
