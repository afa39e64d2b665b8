/*
 * Translates rates, mode words and flow-control words into termios fields, and works out how long
 * a close may wait for queued output. The helpers here only change a termios in memory, so nothing
 * reaches the line until the caller applies it with tcsetattr. MakeRawNonBlocking has to run
 * before the two Apply functions, because it resets the character size, parity and flow control
 * they set.
 */
#include "serial/posix/LineSettings.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace serial::tty {
namespace {

struct SpeedRow {
  int rate;
  speed_t speed;
};

// The baud table's rates that have a constant here; 7200 is missing on Linux.
constexpr std::array kSpeeds = std::to_array<SpeedRow>({
    {50, B50},         {75, B75},         {110, B110},     {134, B134},     {150, B150},
    {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},   {2400, B2400},
    {4800, B4800},
#if defined(B7200)
    {7200, B7200},
#endif
    {9600, B9600},     {19200, B19200},   {38400, B38400}, {57600, B57600}, {115200, B115200},
    {230400, B230400},
#if defined(B460800)
    {460800, B460800},
#endif
#if defined(B921600)
    {921600, B921600},
#endif
});

constexpr int kDataBitsMask = 0x03;
constexpr int kStopBitsMask = 0x04;
constexpr int kParityMask = 0x38;

}  // namespace

std::optional<speed_t> SpeedOfRate(int rate) {
  for (const SpeedRow& row : kSpeeds) {
    if (row.rate == rate) return row.speed;
  }
  return std::nullopt;
}

std::optional<int> RateOfSpeed(speed_t speed) {
  for (const SpeedRow& row : kSpeeds) {
    if (row.speed == speed) return row.rate;
  }
  return std::nullopt;
}

bool IsValidModeWord(int mode) {
  // Negative words have high bits set and fail here too. 64 is refused by this test, while 16
  // passes it and is refused as a parity value below.
  if ((mode & ~(kDataBitsMask | kStopBitsMask | kParityMask)) != 0) return false;
  const int parity = mode & kParityMask;
  return parity == 0 || parity == 8 || parity == 24;
}

bool ApplyModeWord(termios& t, int mode) {
  if (!IsValidModeWord(mode)) return false;
  static constexpr std::array<tcflag_t, 4> kSizes{CS5, CS6, CS7, CS8};
  // The size is a field of several bits, so the old value must be cleared before the new one is
  // ORed in. Word 27 (3 + 24) then gives CS8, one stop bit and even parity.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD);
  t.c_cflag |= kSizes[static_cast<std::size_t>(mode & kDataBitsMask)];
  if ((mode & kStopBitsMask) != 0) t.c_cflag |= CSTOPB;
  switch (mode & kParityMask) {
    case 8: t.c_cflag |= PARENB | PARODD; break;
    case 24: t.c_cflag |= PARENB; break;
    default: break;
  }
  // Bytes with parity errors are passed on unmarked: the frame's CRC decides what is good.
  t.c_iflag &= ~static_cast<tcflag_t>(INPCK | PARMRK | ISTRIP);
  return true;
}

bool ApplyFlowControlWord(termios& t, int word) {
  if (word < 0 || word > 15) return false;
  const int hardware = word & 0x03;
  if (hardware != 0 && hardware != 0x03) return false;
  if (hardware != 0) {
    t.c_cflag |= CRTSCTS;
  } else {
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  }
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  if ((word & 0x04) != 0) t.c_iflag |= IXON;
  if ((word & 0x08) != 0) t.c_iflag |= IXOFF;
  return true;
}

std::uint32_t DrainLimitMs(std::uint32_t writeTimeoutMs, int queuedBytes, std::optional<int> rate) {
  if (queuedBytes <= 0 || !rate || *rate <= 0) return writeTimeoutMs;
  constexpr std::int64_t kBitsPerByte = 11;
  constexpr std::int64_t kMarginMs = 50;
  const std::int64_t bitMs = static_cast<std::int64_t>(queuedBytes) * kBitsPerByte * 1000;
  // Rounded up to whole milliseconds: 1000 bytes at 9600 bit/s are 11,000 bits, so 1146 ms plus
  // the margin makes 1196. The product is 64-bit because 32 bits would overflow beyond 195,225
  // queued bytes.
  const std::int64_t needMs = (bitMs + *rate - 1) / *rate + kMarginMs;
  const std::int64_t limit = std::max<std::int64_t>(writeTimeoutMs, needMs);
  return static_cast<std::uint32_t>(std::min<std::int64_t>(limit, std::numeric_limits<std::uint32_t>::max()));
}

void MakeRawNonBlocking(termios& t) {
  // This comes first because glibc's cfmakeraw sets VMIN to 1, which would undo the zero below.
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
}

}  // namespace serial::tty
