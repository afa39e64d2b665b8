#include "serial/posix/PosixSerialLibrary.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#include "serial/Global.h"
#include "serial/posix/LineSettings.h"

namespace serial {
namespace {

using Clock = std::chrono::steady_clock;

bool IsGoneError(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

int DeviceError(int error) { return IsGoneError(error) ? kSioDeviceGone : kSioBadParameter; }

// Closes a descriptor that has not been handed over yet.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Gives back a UUCP lock that has not been handed over to an open port yet.
class LockGuard {
 public:
  explicit LockGuard(std::string path) : path_(std::move(path)) {}
  ~LockGuard() { uucp::Release(path_); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
  std::string Release() { return std::exchange(path_, std::string()); }

 private:
  std::string path_;
};

// Unix98 pseudo-terminal slaves use majors 136 to 143.
bool IsPseudoTerminal(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned int devMajor = major(st.st_rdev);
  return devMajor >= 136 && devMajor <= 143;
}

// glibc reports EINVAL when the driver dropped PARENB or the character size, which a
// pseudo-terminal always does: it has no parity to generate. On a pty everything else must
// still have been taken as asked.
bool PtyDroppedOnlyFraming(int fd, const termios& wanted) {
  if (!IsPseudoTerminal(fd)) return false;
  termios applied{};
  if (::tcgetattr(fd, &applied) != 0) return false;
  constexpr tcflag_t kFraming = PARENB | PARODD | CSIZE;
  return (applied.c_cflag & ~kFraming) == (wanted.c_cflag & ~kFraming) &&
         ::cfgetospeed(&applied) == ::cfgetospeed(&wanted);
}

std::optional<int> CurrentRate(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return std::nullopt;
  if (const auto rate = tty::RateOfSpeed(::cfgetospeed(&t))) return rate;
  return tty::GetCustomRate(fd);
}

// Drivers round a rate to what their clock divides to; 2 % is the usual UART tolerance.
bool RateMatches(int actual, int wanted) {
  const long long diff = std::llabs(static_cast<long long>(actual) - wanted);
  return diff * 50 <= wanted;
}

int PollMs(Clock::duration remaining) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// Gives queued output the time it needs at the line's rate (at least the write time-out) to
// leave, so that a frame written just before the close goes out whole, yet close() cannot hang
// on a stalled line (the kernel would otherwise wait up to its closing_wait, 30 s by default).
void DrainOrDiscard(int fd, std::uint32_t writeTimeoutMs) {
  int queued = 0;
  if (::ioctl(fd, TIOCOUTQ, &queued) != 0) queued = 0;
  const std::uint32_t limitMs = tty::DrainLimitMs(writeTimeoutMs, queued, CurrentRate(fd));
  const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  while (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && Clock::now() < deadline) {
    const timespec pause{0, 2'000'000};
    ::nanosleep(&pause, nullptr);
  }
  if (queued > 0) ::tcflush(fd, TCOFLUSH);
}

}  // namespace

PosixSerialLibrary::PosixSerialLibrary(PortMap map, std::vector<std::string> lockFolders,
                                       posix::SystemRoots roots)
    : roots_(std::move(roots)), map_(std::move(map)), lockFolders_(std::move(lockFolders)) {
  InitCodeTables();
}

PosixSerialLibrary::PosixSerialLibrary(MapSource source, std::vector<std::string> lockFolders,
                                       posix::SystemRoots roots)
    : source_(std::move(source)), roots_(std::move(roots)), lockFolders_(std::move(lockFolders)) {
  InitCodeTables();
  Rescan();
}

void PosixSerialLibrary::Rescan() {
  if (!source_) return;
  problems_.clear();
  map_ = source_(&problems_);
  for (const std::string& path : added_) map_.Add(path);
}

std::vector<PortListing> PosixSerialLibrary::ListPorts() {
  Rescan();
  std::vector<PortListing> ports;
  for (const PortEntry& entry : map_.Entries()) {
    struct stat st {};
    if (!IsLinkAddress(entry.path) && ::stat(entry.path.c_str(), &st) != 0) continue;
    ports.push_back(posix::Describe(entry, roots_));
  }
  return ports;
}

std::optional<int> PosixSerialLibrary::ResolvePort(std::string_view text) {
  Rescan();
  if (const std::optional<int> number = ParsePortName(text)) {
    if (map_.PathOf(*number)) return number;
    return std::nullopt;
  }
  const std::string path(text);
  if (path.empty() || (path.front() != '/' && !IsLinkAddress(path))) return std::nullopt;
  for (const PortEntry& entry : map_.Entries()) {
    if (entry.path == path) return entry.number;
  }
  const int number = map_.Add(path);
  if (number <= 0) return std::nullopt;
  added_.push_back(path);
  return number;
}

int PosixSerialLibrary::Refuse(OpenCause cause, const std::string& path, int error,
                               std::string holder) {
  lastFailure_ = OpenFailure{};
  lastFailure_.cause = cause;
  lastFailure_.path = path;
  lastFailure_.systemError = error;
  if (cause == OpenCause::PermissionDenied) lastFailure_.group = posix::GroupOf(path);
  if (cause == OpenCause::Busy) {
    lastFailure_.holder = holder.empty() ? posix::HolderOf(path, roots_) : std::move(holder);
  }
  return cause == OpenCause::Missing && path.empty() ? kSioBadPort : kSioOpenFailed;
}

PosixSerialLibrary::~PosixSerialLibrary() {
  std::vector<int> open;
  for (const auto& [port, state] : ports_) open.push_back(port);
  for (int port : open) sio_close(port);
}

PosixSerialLibrary::OpenPort* PosixSerialLibrary::Find(int port) {
  const auto it = ports_.find(port);
  return it == ports_.end() ? nullptr : &it->second;
}

int PosixSerialLibrary::sio_open(int port) {
  const std::optional<std::string> path = map_.PathOf(port);
  if (!path) return Refuse(OpenCause::Missing, {});
  if (Find(port) != nullptr) return Refuse(OpenCause::Busy, *path, 0, "this program");
  if (IsLinkAddress(*path)) return Refuse(OpenCause::NotSerial, *path);

  std::string lockPath;
  pid_t lockOwner = 0;
  if (uucp::Acquire(lockFolders_, *path, lockPath, &lockOwner) == uucp::LockResult::Held) {
    return Refuse(OpenCause::Busy, *path, 0,
                  lockOwner > 0 ? posix::ProcessText(lockOwner, roots_) : std::string());
  }
  LockGuard lock(lockPath);
  const int raw = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (raw < 0) {
    const int error = errno;
    switch (error) {
      case ENOENT: case ENXIO: case ENODEV: case ENOTDIR:
        return Refuse(OpenCause::Missing, *path, error);
      case EACCES: case EPERM: case EROFS:
        return Refuse(OpenCause::PermissionDenied, *path, error);
      case EBUSY:
        return Refuse(OpenCause::Busy, *path, error);
      case EISDIR:
        return Refuse(OpenCause::NotSerial, *path, error);
      default:
        return Refuse(OpenCause::Failed, *path, error);
    }
  }
  FdGuard guard(raw);
  if (::isatty(raw) != 1) return Refuse(OpenCause::NotSerial, *path, errno);
  // flock excludes programs that lock (and a second open of ours); TIOCEXCL the rest, but it
  // does not stop a privileged opener, so a terminal already exclusive is refused explicitly.
  if (::flock(raw, LOCK_EX | LOCK_NB) != 0) return Refuse(OpenCause::Busy, *path, errno);
#if defined(TIOCGEXCL)
  int exclusive = 0;
  if (::ioctl(raw, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
    return Refuse(OpenCause::Busy, *path, EBUSY);
  }
#endif

  // The line is left exactly as it is: a terminal someone else uses without a lock (a console
  // getty) must not lose its settings or input to a look at it.
  if (::ioctl(raw, TIOCEXCL) != 0) return Refuse(OpenCause::Failed, *path, errno);

  OpenPort state;
  termios found{};
  if (::tcgetattr(raw, &found) == 0) state.found = found;
  state.fd = guard.Release();
  state.lockPath = lock.Release();
  ports_[port] = std::move(state);
  lastFailure_ = OpenFailure{};
  return 0;
}

int PosixSerialLibrary::sio_close(int port) {
  const auto it = ports_.find(port);
  if (it == ports_.end()) return kSioBadPort;
  const OpenPort state = it->second;
  ports_.erase(it);
  // Output queued by another user of an untouched line is not ours to wait for or drop.
  if (state.configured || state.wrote) DrainOrDiscard(state.fd, state.writeTimeoutMs);
  // The settings found at the open go back, so that the next program (a getty, a terminal
  // program) finds the line as it left it. A pty refuses parity it never had; that is no harm.
  if (state.configured && state.found) ::tcsetattr(state.fd, TCSANOW, &*state.found);
  // The exclusive flag belongs to the terminal, not to our descriptor: another descriptor
  // (a simulator's, say) may keep the terminal alive after we close.
  ::ioctl(state.fd, TIOCNXCL);
  // The lock goes first: once the descriptor is closed the device may be gone and its name
  // (a pty's number) given to a new device, which our lock must not keep shut.
  uucp::Release(state.lockPath);
  ::close(state.fd);  // releases the flock
  return 0;
}

int PosixSerialLibrary::sio_ioctl(int port, int baudCode, int mode) {
  OpenPort* state = Find(port);
  if (state == nullptr) return kSioBadPort;
  const int rate = CodeToBaud(baudCode);
  if (rate <= 0 || !tty::IsValidModeWord(mode)) return kSioBadParameter;

  termios t{};
  if (::tcgetattr(state->fd, &t) != 0) return DeviceError(errno);
  const bool first = !state->configured;
  if (first) tty::MakeRawNonBlocking(t);
  tty::ApplyModeWord(t, mode);
  const std::optional<speed_t> speed = tty::SpeedOfRate(rate);
  if (speed) {
#if defined(CIBAUD)
    // A custom rate set a separate input rate in CIBAUD; left there, it would outlive this one.
    t.c_cflag &= ~static_cast<tcflag_t>(CIBAUD);
#endif
    ::cfsetispeed(&t, *speed);
    ::cfsetospeed(&t, *speed);
  }
  if (::tcsetattr(state->fd, TCSANOW, &t) != 0) {
    const int error = errno;
    if (error != EINVAL || !PtyDroppedOnlyFraming(state->fd, t)) return DeviceError(error);
  }
  if (first) {
    state->configured = true;
    // Whatever arrived before the line was ours is not part of any reply.
    ::tcflush(state->fd, TCIFLUSH);
  }
  if (!speed && !tty::SetCustomRate(state->fd, rate)) return kSioBadParameter;

  // tcsetattr succeeds when any part applied; a driver that cannot run the rate quietly keeps
  // another one, and the line would be wrong without a word.
  const std::optional<int> actual = CurrentRate(state->fd);
  if (!actual || !RateMatches(*actual, rate)) return kSioBadParameter;
  return 0;
}

int PosixSerialLibrary::sio_flowctrl(int port, int mode) {
  OpenPort* state = Find(port);
  if (state == nullptr) return kSioBadPort;
  termios t{};
  if (::tcgetattr(state->fd, &t) != 0) return DeviceError(errno);
  if (!tty::ApplyFlowControlWord(t, mode)) return kSioBadParameter;
  if (::tcsetattr(state->fd, TCSANOW, &t) != 0) return DeviceError(errno);
  termios applied{};
  if (::tcgetattr(state->fd, &applied) != 0) return DeviceError(errno);
  if ((applied.c_cflag & CRTSCTS) != (t.c_cflag & CRTSCTS)) return kSioBadParameter;
  return 0;
}

int PosixSerialLibrary::SetModemLine(int port, int line, int level) {
  OpenPort* state = Find(port);
  if (state == nullptr) return kSioBadPort;
  int bits = line;
  if (::ioctl(state->fd, level != 0 ? TIOCMBIS : TIOCMBIC, &bits) == 0) return 0;
  // A pseudo-terminal has no modem lines; there is nothing to set, and nothing failed.
  if (errno == ENOTTY || errno == EINVAL) return 0;
  return DeviceError(errno);
}

int PosixSerialLibrary::sio_DTR(int port, int level) { return SetModemLine(port, TIOCM_DTR, level); }

int PosixSerialLibrary::sio_RTS(int port, int level) { return SetModemLine(port, TIOCM_RTS, level); }

int PosixSerialLibrary::sio_getbaud(int port) {
  OpenPort* state = Find(port);
  if (state == nullptr) return kSioBadPort;
  const std::optional<int> rate = CurrentRate(state->fd);
  return rate && *rate > 0 ? *rate : kSioBadParameter;
}

int PosixSerialLibrary::sio_GetWriteTimeouts(int port, std::uint32_t& timeoutMs) {
  OpenPort* state = Find(port);
  if (state == nullptr) return kSioBadPort;
  timeoutMs = state->writeTimeoutMs;
  return 0;
}

int PosixSerialLibrary::sio_SetWriteTimeouts(int port, std::uint32_t timeoutMs) {
  OpenPort* state = Find(port);
  if (state == nullptr) return kSioBadPort;
  state->writeTimeoutMs = timeoutMs;
  return 0;
}

int PosixSerialLibrary::sio_read(int port, std::uint8_t* buffer, int length) {
  OpenPort* state = Find(port);
  if (state == nullptr) return kSioBadPort;
  if (length < 0 || (length > 0 && buffer == nullptr)) return kSioBadParameter;
  if (length == 0) return 0;

  const ssize_t n = ::read(state->fd, buffer, static_cast<std::size_t>(length));
  if (n > 0) return static_cast<int>(n);
  if (n < 0) {
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return 0;
    return DeviceError(error);
  }
  // With VMIN = VTIME = 0 an empty read also means "nothing waiting"; a hung-up terminal (an
  // unplugged adapter, a pty slave whose master closed) reads 0 for good and polls POLLHUP.
  pollfd p{state->fd, POLLIN, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return kSioDeviceGone;
  return 0;
}

int PosixSerialLibrary::sio_WaitRead(int port, std::uint8_t* buffer, int length,
                                     std::uint32_t timeoutMs) {
  OpenPort* state = Find(port);
  if (state == nullptr) return kSioBadPort;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    const int n = sio_read(port, buffer, length);
    if (n != 0 || length == 0) return n;
    const auto remaining = deadline - Clock::now();
    if (remaining <= Clock::duration::zero()) return 0;
    // POLLHUP and POLLERR end the wait too; the next read reports them.
    pollfd p{state->fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, PollMs(remaining));
    if (ready < 0 && errno != EINTR) return kSioBadParameter;
    if (ready == 0) return sio_read(port, buffer, length);
  }
}

int PosixSerialLibrary::sio_write(int port, const std::uint8_t* data, int count) {
  OpenPort* state = Find(port);
  if (state == nullptr) return kSioBadPort;
  if (count < 0 || (count > 0 && data == nullptr)) return kSioBadParameter;

  const auto deadline = Clock::now() + std::chrono::milliseconds(state->writeTimeoutMs);
  int done = 0;
  while (done < count) {
    const ssize_t w = ::write(state->fd, data + done, static_cast<std::size_t>(count - done));
    if (w > 0) {
      state->wrote = true;
      done += static_cast<int>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return done > 0 ? done : DeviceError(errno);

    const auto remaining = deadline - Clock::now();
    if (remaining <= Clock::duration::zero()) break;
    pollfd p{state->fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, PollMs(remaining));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) break;  // time-out: report what went
    if (ready < 0) return done > 0 ? done : kSioBadParameter;
    if ((p.revents & POLLOUT) == 0) return done > 0 ? done : kSioDeviceGone;
  }
  return done;
}

}  // namespace serial
