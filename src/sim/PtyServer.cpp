/*
 * Couples a pseudo-terminal to the model: one loop waits on the master and the control descriptor,
 * and a WireLink decides when bytes move. Create tries on the slave which framing flags survive a
 * read-back and stores the findings in the server. ReadHostLine relies on them, so Run, handing
 * bytes to the link, and Writer, before a frame goes out, judge the tool by the fields the
 * terminal really keeps. A turn of the loop brings the link up to the present, logs changes,
 * writes what is due, then sleeps until the next wake or input.
 */
#include "sim/PtyServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <utility>

#include "sim/ServeLog.h"

namespace sim {
namespace {

// Pairs a termios speed code with its rate in bit/s. The codes are opaque constants and need not
// equal the rate, so a lookup is needed in both directions.
struct SpeedRow {
  speed_t code;
  std::int32_t baud;
};

// A rate without a row cannot be set or recognised here. 43000 and 56000 from kBaudRates are such
// rates: SpeedOfBaud returns nullopt for them and Carries returns false.
constexpr std::array<SpeedRow, 19> kSpeeds{{
    {B50, 50},       {B75, 75},       {B110, 110},       {B134, 134},       {B150, 150},
    {B200, 200},     {B300, 300},     {B600, 600},       {B1200, 1200},     {B1800, 1800},
    {B2400, 2400},   {B4800, 4800},   {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
    {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
}};

// Returns 0 for a code without a row, such as B0. LineMatches takes 0 as a mismatch, so an unknown
// rate is never mistaken for the module's.
std::int32_t BaudOfSpeed(speed_t code) {
  for (const SpeedRow& row : kSpeeds) {
    if (row.code == code) return row.baud;
  }
  return 0;
}

std::optional<speed_t> SpeedOfBaud(std::int32_t baud) {
  for (const SpeedRow& row : kSpeeds) {
    if (row.baud == baud) return row.code;
  }
  return std::nullopt;
}

// Whether the terminal keeps `value` in the c_cflag bits of `mask` (a pty drops some, and may
// refuse a change with EINVAL yet apply part of it, so only the read-back counts).
bool KeepsFlags(int fd, tcflag_t mask, tcflag_t value) {
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return false;
  termios trial = saved;
  trial.c_cflag = (trial.c_cflag & ~mask) | value;
  tcsetattr(fd, TCSANOW, &trial);
  termios back{};
  const bool kept = tcgetattr(fd, &back) == 0 && (back.c_cflag & mask) == value;
  // Puts the old settings back, so the probes that follow start from the same state and the trial
  // flags do not stay on the line.
  tcsetattr(fd, TCSANOW, &saved);
  return kept;
}

}  // namespace

std::optional<PtyServer> PtyServer::Create(const LineSettings& initialLine, std::string& error) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) {
    error = std::string("posix_openpt: ") + std::strerror(errno);
    return std::nullopt;
  }
  const char* name = nullptr;
  // The order matters: the slave cannot be opened before unlockpt, and name is set only when both
  // earlier calls succeeded.
  if (grantpt(master) != 0 || unlockpt(master) != 0 || (name = ptsname(master)) == nullptr) {
    error = std::string("preparing the pty: ") + std::strerror(errno);
    close(master);
    return std::nullopt;
  }
  // ptsname may return a static buffer that a later call overwrites, so the path is copied at
  // once.
  std::string path(name);
  const int slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) {
    error = "opening " + path + ": " + std::strerror(errno);
    close(master);
    return std::nullopt;
  }
  // Non-blocking, so a full or empty pty gives an error or a short count instead of stalling the
  // loop and the timing that depends on it.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  fcntl(master, F_SETFD, FD_CLOEXEC);

  // Raw, so that nothing echoes the module's frames back to it; at the module's settings so a
  // tool that never sets the line still talks to it.
  termios tio{};
  if (tcgetattr(slave, &tio) == 0) {
    cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines, which a pty has no use for, and CREAD enables the
    // receiver.
    tio.c_cflag |= CLOCAL | CREAD;
    if (const auto speed = SpeedOfBaud(initialLine.baud)) {
      cfsetispeed(&tio, *speed);
      cfsetospeed(&tio, *speed);
    }
    tcsetattr(slave, TCSANOW, &tio);
  }
  // From here the server owns both descriptors and its destructor closes them; the failure paths
  // above close theirs by hand.
  PtyServer server(master, slave, std::move(path));
  // Both odd and even must survive the read-back. A terminal that always reports one fixed setting
  // would pass a single trial by chance, and the same holds for the two pairs of trials below.
  server.showsParity_ = KeepsFlags(slave, PARENB | PARODD, PARENB | PARODD) &&
                        KeepsFlags(slave, PARENB | PARODD, PARENB);
  server.showsStopBits_ = KeepsFlags(slave, CSTOPB, CSTOPB) && KeepsFlags(slave, CSTOPB, 0);
  server.showsDataBits_ = KeepsFlags(slave, CSIZE, CS7) && KeepsFlags(slave, CSIZE, CS8);
  tcflag_t framing = 0;
  if (server.showsParity_ && initialLine.parity != Parity::None) framing |= PARENB;
  if (server.showsParity_ && initialLine.parity == Parity::Odd) framing |= PARODD;
  // termios knows one or two stop bits, so 1.5 is shown as two.
  if (server.showsStopBits_ && initialLine.stop != StopBits::One) framing |= CSTOPB;
  if (tcgetattr(slave, &tio) == 0) {
    tio.c_cflag = (tio.c_cflag & ~static_cast<tcflag_t>(PARENB | PARODD | CSTOPB)) | framing;
    tcsetattr(slave, TCSANOW, &tio);
  }
  return server;
}

bool PtyServer::Carries(std::int32_t baud) { return SpeedOfBaud(baud).has_value(); }

PtyServer::PtyServer(int master, int slave, std::string slavePath)
    : master_(master), slave_(slave), slavePath_(std::move(slavePath)) {}

// Leaves -1 in the source, so its destructor closes nothing when Create's result is moved out.
PtyServer::PtyServer(PtyServer&& other) noexcept
    : master_(std::exchange(other.master_, -1)),
      slave_(std::exchange(other.slave_, -1)),
      slavePath_(std::move(other.slavePath_)),
      showsParity_(other.showsParity_),
      showsStopBits_(other.showsStopBits_),
      showsDataBits_(other.showsDataBits_) {}

PtyServer::~PtyServer() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

HostLine PtyServer::ReadHostLine() const {
  termios tio{};
  // A failed read gives the default line, whose baud of 0 never matches the module.
  if (tcgetattr(slave_, &tio) != 0) return HostLine{};
  HostLine host;
  host.baud = BaudOfSpeed(cfgetospeed(&tio));
  // HostLine starts out as 8 data bits, no parity, one stop bit. Clearing the fields first keeps
  // those defaults from passing for settings the terminal has shown.
  host.dataBits.reset();
  host.parity.reset();
  host.stopBits.reset();
  if (showsDataBits_) {
    switch (tio.c_cflag & CSIZE) {
      case CS5: host.dataBits = 5; break;
      case CS6: host.dataBits = 6; break;
      case CS7: host.dataBits = 7; break;
      default: host.dataBits = 8; break;
    }
  }
  if (showsParity_) {
    host.parity = (tio.c_cflag & PARENB) == 0   ? Parity::None
                  : (tio.c_cflag & PARODD) != 0 ? Parity::Odd
                                                : Parity::Even;
  }
  if (showsStopBits_) host.stopBits = (tio.c_cflag & CSTOPB) != 0 ? 2 : 1;
  return host;
}

// Exclusive mode blocks new opens, not descriptors already open, so the server's own slave can
// still lift it.
bool PtyServer::ClearExclusive() const { return ioctl(slave_, TIOCNXCL) == 0; }

// Puts the module's frames on the master side as their bytes fall due, and logs them.
class PtyServer::Writer final : public OutboundWire::Sink {
 public:
  Writer(const PtyServer& server, std::ostream& log) : server_(server), log_(log) {}

  // The settings are read afresh when a frame starts and hold for the whole frame; Write does not
  // check them again.
  bool Begin(const Output& output) override {
    if (output.kind == Output::Kind::Echo) return true;  // the tool's own bytes, at its own rate
    const HostLine host = server_.ReadHostLine();
    if (LineMatches(output.line, host)) return true;
    log_ << "tx dropped (module sends at " << Describe(output.line) << ", tool at "
         << Describe(host) << "): " << codec::GetHEXString(output.frame) << '\n' << std::flush;
    return false;
  }

  bool Write(const Output& output, std::span<const std::uint8_t> bytes) override {
    const ssize_t written = write(server_.master_, bytes.data(), bytes.size());
    if (written == static_cast<ssize_t>(bytes.size())) return true;
    log_ << (output.kind == Output::Kind::Echo ? "echo" : "tx") << " failed ("
         << (written < 0 ? std::strerror(errno) : "short write")
         << "): " << codec::GetHEXString(output.frame) << '\n' << std::flush;
    return false;
  }

  void End(const Output& output) override {
    const char* what = output.kind == Output::Kind::AutoSend ? "tx auto "
                       : output.kind == Output::Kind::Echo   ? "echo "
                                                             : "tx ";
    log_ << what << codec::GetHEXString(output.frame) << '\n' << std::flush;
  }

 private:
  const PtyServer& server_;
  std::ostream& log_;
};

int PtyServer::Run(Tw17Model& model, int controlFd, const RunOptions& options,
                   std::ostream& log) {
  ChangeReporter changes(model, log, showsParity_ ? "" : " (parity not carried by the pty)");
  const auto reportChanges = [&] { changes.Report(); };

  WireLink link(model, options, SteadyNs(), log);
  Writer writer(*this, log);

  std::array<std::uint8_t, 512> buffer{};
  while (true) {
    const Nanos now = SteadyNs();
    link.PassTo(now);
    reportChanges();
    link.Send(now, writer);

    // The wake time may already have passed, and ppoll rejects a negative timeout. A wait of
    // 1,750,000,000 ns splits into 1 s and 750,000,000 ns, as tv_nsec must stay below one second.
    const Nanos wait = std::max<Nanos>(0, link.NextWake() - now);
    const timespec timeout{static_cast<time_t>(wait / 1'000'000'000),
                           static_cast<long>(wait % 1'000'000'000)};
    pollfd fds[2] = {{master_, POLLIN, 0}, {controlFd, POLLIN, 0}};
    const int ready = ppoll(fds, 2, &timeout, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      log << "poll: " << std::strerror(errno) << '\n';
      return 1;
    }
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      char requests[16];
      const ssize_t n = read(controlFd, requests, sizeof requests);
      if (n == 0) return 0;  // the writing end is gone
      bool stop = false;
      for (ssize_t i = 0; i < n; ++i) {
        if (requests[i] == kStopRequest) stop = true;
        if (requests[i] == kReleaseRequest) {
          if (ClearExclusive()) {
            log << "exclusive mode cleared\n" << std::flush;
          } else {
            log << "clearing exclusive mode: " << std::strerror(errno) << '\n' << std::flush;
          }
        }
      }
      // Checked after the whole batch, so a release request read together with a stop is still
      // carried out.
      if (stop) return 0;
      continue;
    }
    if ((fds[0].revents & POLLIN) == 0) {
      // We hold the slave open, so a hang-up means the pty itself is gone.
      if ((fds[0].revents & (POLLERR | POLLNVAL | POLLHUP)) != 0) {
        log << "pty failed\n";
        return 1;
      }
      continue;
    }

    const ssize_t count = read(master_, buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EAGAIN || errno == EINTR || errno == EIO) continue;
      log << "read: " << std::strerror(errno) << '\n';
      return 1;
    }
    if (count == 0) continue;
    // The clock is read again because ppoll may have slept since now was taken; the old value
    // would place the bytes too early on the wire.
    link.Hear(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(count)),
              SteadyNs(), ReadHostLine());
    // Reported before sending, so a change caused by these bytes is logged ahead of frames that go
    // out afterwards.
    reportChanges();
    link.Send(SteadyNs(), writer);
  }
}

}  // namespace sim
