// Rates without a termios constant. Linux's termios2 interface lives in kernel headers that
// clash with <termios.h>, so it gets a translation unit of its own.
#include <optional>

#if defined(__linux__)
#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);
#endif

namespace serial::tty {

#if defined(__linux__) && defined(TCGETS2) && defined(BOTHER)

bool SetCustomRate(int fd, int rate) {
  if (rate <= 0) return false;
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ospeed = static_cast<speed_t>(rate);
  t.c_ispeed = static_cast<speed_t>(rate);
  return ioctl(fd, TCSETS2, &t) == 0;
}

std::optional<int> GetCustomRate(int fd) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0 || t.c_ospeed == 0) return std::nullopt;
  return static_cast<int>(t.c_ospeed);
}

std::optional<int> GetInputRate(int fd) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0 || t.c_ispeed == 0) return std::nullopt;
  return static_cast<int>(t.c_ispeed);
}

#else

bool SetCustomRate(int, int) { return false; }
std::optional<int> GetCustomRate(int) { return std::nullopt; }
std::optional<int> GetInputRate(int) { return std::nullopt; }

#endif

}  // namespace serial::tty
