// termios helpers of the POSIX back end: the baud table's rates as speed constants, the mode
// and flow-control words as c_cflag / c_iflag bits, and the raw non-blocking line every port is
// opened with, and the close drain limit. Pure functions, except the custom-rate calls, which
// act on a descriptor.
//
// Mode word: data bits in bits 0-1 (0, 1, 2, 3 = 5, 6, 7, 8 bits), stop bits in bit 2 (0 = one,
// 4 = two), parity in bits 3-5 (0 none, 8 odd, 24 even). Any other bit or parity value is
// refused. Flow-control word: bits 0-1 together (3) = RTS/CTS, bit 2 (4) = XON/XOFF on output,
// bit 3 (8) = XON/XOFF on input; 0 = none. Bit 0 or 1 alone is refused: termios cannot run
// one half of hardware handshake.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>

namespace serial::tty {

// The termios constant of a rate in bit/s; nullopt when the platform has none (7200 on Linux),
// such a rate is set with SetCustomRate.
std::optional<speed_t> SpeedOfRate(int rate);
// The rate in bit/s of a termios constant; nullopt for one outside the baud table's rates.
std::optional<int> RateOfSpeed(speed_t speed);

bool IsValidModeWord(int mode);
// Sets character size, parity and stop bits; false (t untouched) for an invalid word.
bool ApplyModeWord(termios& t, int mode);
// Sets CRTSCTS, IXON and IXOFF; false (t untouched) for an invalid word.
bool ApplyFlowControlWord(termios& t, int word);
// Raw 8-bit line, receiver on, modem control lines ignored (CLOCAL), no flow control, and
// VMIN = VTIME = 0 so that a read returns at once.
void MakeRawNonBlocking(termios& t);

// How long sio_close lets queued output leave before discarding it: the write time-out, or
// the time queuedBytes need at rate bit/s (11 bits a byte: start, 8 data, parity, stop) plus
// 50 ms, whichever is longer. An unknown or non-positive rate leaves the write time-out.
std::uint32_t DrainLimitMs(std::uint32_t writeTimeoutMs, int queuedBytes, std::optional<int> rate);

// Sets an arbitrary rate in bit/s on the open terminal (Linux termios2); false when the
// platform or the driver cannot.
bool SetCustomRate(int fd, int rate);
// The output rate in bit/s as the driver holds it (Linux termios2); nullopt when unknown.
std::optional<int> GetCustomRate(int fd);
// The input rate in bit/s as the driver holds it (Linux termios2); nullopt when unknown.
std::optional<int> GetInputRate(int fd);

}  // namespace serial::tty
