// The real tw17-sim's timing on a real pseudo-terminal, as a tool sees it: at 300, 9600 and
// 115200 baud a read request is written and the 7-byte reply read, byte by byte as it comes.
// Prints, per rate, the first reply byte after the request's write and the last byte after the
// first, in milliseconds (minimum, median, maximum), beside what an 8N1 line gives.
//
//   bench_sim_pty [TW17_SIM]   the simulator to measure (default: the one built here)
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "SimProcess.h"
#include "codec/LineTiming.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Rate {
  int baud;
  speed_t speed;
  int requests;
};

struct Spread {
  double min, median, max;
};

Spread Of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : TW17_SIM_PROGRAM;
  const std::vector<std::uint8_t> request{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
  constexpr std::size_t kReplyBytes = 7;
  std::printf("%-7s | %-31s | %-31s\n", "baud", "first byte after the request, ms",
              "last byte after the first, ms");
  std::printf("%-7s | %-9s %-9s %-9s %-1s | %-9s %-9s %-9s %s\n", "", "min", "median", "max",
              "8N1", "min", "median", "max", "8N1");
  int status = 0;
  for (const Rate rate : {Rate{300, B300, 10}, Rate{9600, B9600, 100}, Rate{115200, B115200, 200}}) {
    e2e::SimProcess sim(program, {"--baud", std::to_string(rate.baud)});
    if (!sim.Started()) {
      std::fprintf(stderr, "%s\n", sim.Error().c_str());
      return 1;
    }
    const int fd = open(sim.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&tio, rate.speed);
    cfsetospeed(&tio, rate.speed);
    tcsetattr(fd, TCSANOW, &tio);

    std::vector<double> first, spread;
    for (int i = 0; i < rate.requests; ++i) {
      if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) break;
      const Clock::time_point sent = Clock::now();
      Clock::time_point firstAt{}, lastAt{};
      std::size_t got = 0;
      const Clock::time_point deadline = sent + std::chrono::seconds(3);
      while (got < kReplyBytes && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        std::uint8_t buffer[64];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) continue;
        const Clock::time_point at = Clock::now();
        if (got == 0) firstAt = at;
        got += static_cast<std::size_t>(n);
        lastAt = at;
      }
      if (got != kReplyBytes) {
        std::fprintf(stderr, "%d baud: request %d got %zu bytes\n", rate.baud, i, got);
        status = 1;
        break;
      }
      first.push_back(MsBetween(sent, firstAt));
      spread.push_back(MsBetween(firstAt, lastAt));
    }
    close(fd);
    if (first.empty()) continue;
    // An 8N1 line: 8 request characters, t3.5, one reply character; then 6 more characters.
    const codec::CharacterTiming timing = codec::TimingOf(codec::Framing{rate.baud});
    const double character = static_cast<double>(timing.character) / 1e6;
    const double interFrame = static_cast<double>(timing.interFrame) / 1e6;
    const Spread f = Of(first), s = Of(spread);
    std::printf("%-7d | %-9.2f %-9.2f %-9.2f %-5.2f | %-9.2f %-9.2f %-9.2f %.2f\n", rate.baud,
                f.min, f.median, f.max, 9 * character + interFrame, s.min, s.median, s.max,
                6 * character);
  }
  return status;
}
