// POSIX sockets for the network links (serial/net/Sockets.h).
#include "serial/net/Sockets.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <system_error>

namespace serial::net::sockets {
namespace {

using Clock = std::chrono::steady_clock;

int Fd(Handle handle) { return static_cast<int>(handle); }

// Code 0 gives a default Error, the same value StartConnect reports on success, so ConnectResult
// can pass a clean SO_ERROR straight through.
Error ErrorOf(int code) {
  Error error;
  switch (code) {
    case 0: return error;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two values differ; where they are equal, a second case label with
    // the same value would not compile.
    case EWOULDBLOCK:
#endif
    case EINPROGRESS: error.fault = Fault::WouldBlock; break;
    case ECONNREFUSED: error.fault = Fault::Refused; break;
    case ETIMEDOUT: error.fault = Fault::TimedOut; break;
    default: error.fault = Fault::Other; break;
  }
  error.words = std::error_code(code, std::generic_category()).message();
  return error;
}

// poll on one descriptor, through interruptions, within timeoutMs; true when it is ready.
bool PollFor(Handle handle, short events, std::uint32_t timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    // Worked out afresh on each pass, so signals do not lengthen the wait. Rounded up: with 0.4 ms
    // left, truncation would give 0 and end the wait before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // poll reports POLLERR and POLLHUP without being asked, so a broken connection counts as ready
    // too; the recv, send or SO_ERROR that follows tells why.
    pollfd p{Fd(handle), events, 0};
    // A passed deadline must become 0, one look without blocking, because poll takes a negative
    // time-out as wait for ever. The upper cap keeps the cast to int in range.
    const int ready = ::poll(&p, 1, left <= 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    return ready != 0;  // an error of poll itself is something to look at too
  }
}

}  // namespace

// Blocks for as long as the name lookup takes. An empty result comes with the reason in words;
// otherwise words is left as it was.
std::vector<Address> Resolve(const std::string& host, std::uint16_t port, std::string& words) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Naming one socket type and protocol keeps getaddrinfo from listing the same address once for
  // each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int resolved = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  std::vector<Address> addresses;
  if (resolved != 0) {
    words = ::gai_strerror(resolved);
    return addresses;
  }
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    Address address;
    // An address too big for the fixed array is skipped, not cut short; the memcpy below relies on
    // this.
    if (ai->ai_addrlen > address.bytes.size()) continue;
    address.family = ai->ai_family;
    address.length = static_cast<int>(ai->ai_addrlen);
    std::memcpy(address.bytes.data(), ai->ai_addr, ai->ai_addrlen);
    addresses.push_back(address);
  }
  ::freeaddrinfo(found);
  if (addresses.empty()) words = "the name has no address";
  return addresses;
}

// Returns while the connection may still be under way: wait with WaitWritable, then ask
// ConnectResult. The caller owns the handle and must Close it, also when the connection fails
// later.
Handle StartConnect(const Address& address, Error& error) {
  const int fd = ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    error = ErrorOf(errno);
    return kNoSocket;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(address.bytes.data()),
                static_cast<socklen_t>(address.length)) != 0 &&
      errno != EINPROGRESS) {
    // Read errno before close, which may overwrite it.
    error = ErrorOf(errno);
    ::close(fd);
    return kNoSocket;
  }
  error = Error{};
  return fd;
}

Error ConnectResult(Handle handle) {
  // SO_ERROR is also 0 while the attempt is pending, so without this look an unfinished connection
  // would pass for a made one.
  if (!PollFor(handle, POLLOUT, 0)) return ErrorOf(EINPROGRESS);
  int code = 0;
  socklen_t size = sizeof code;
  // Reading SO_ERROR clears it, so a failure is reported to the first call only.
  if (::getsockopt(Fd(handle), SOL_SOCKET, SO_ERROR, &code, &size) != 0) code = errno;
  return ErrorOf(code);
}

// The results of setsockopt are not looked at: a refused option leaves the link working without
// it.
void SetLinkOptions(Handle handle) {
  const int fd = Fd(handle);
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#if defined(TCP_KEEPIDLE)
  // After 5 s of silence, then every 2 s, five times.
  const int idle = 5;
  const int interval = 2;
  const int count = 5;
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
#if defined(TCP_USER_TIMEOUT)
  // The same limit as the keep-alive above, 5 + 5 * 2 = 15 s, for data sent but not acknowledged.
  const unsigned int userTimeoutMs = 15000;
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
#endif
}

void Close(Handle handle) { ::close(Fd(handle)); }

bool WaitReadable(Handle handle, std::uint32_t timeoutMs) { return PollFor(handle, POLLIN, timeoutMs); }

bool WaitWritable(Handle handle, std::uint32_t timeoutMs) { return PollFor(handle, POLLOUT, timeoutMs); }

// Returns 0 only with error set, and leaves error alone when bytes arrive. length must be above 0:
// a recv of no bytes returns 0, which is read here as a close.
int ReceiveSome(Handle handle, std::uint8_t* buffer, int length, Error& error) {
  while (true) {
    const ssize_t n = ::recv(Fd(handle), buffer, static_cast<std::size_t>(length), 0);
    if (n > 0) return static_cast<int>(n);
    if (n == 0) {
      error = Error{Fault::Closed, "the far end closed the connection"};
      return 0;
    }
    if (errno == EINTR) continue;
    error = ErrorOf(errno);
    return 0;
  }
}

// May take fewer than count bytes; the caller sends the rest.
int SendSome(Handle handle, const std::uint8_t* data, int count, Error& error) {
  while (true) {
    // No SIGPIPE for a far end that is gone: the error says it.
    const ssize_t n = ::send(Fd(handle), data, static_cast<std::size_t>(count), MSG_NOSIGNAL);
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && errno == EINTR) continue;
    error = n == 0 ? ErrorOf(EAGAIN) : ErrorOf(errno);
    return 0;
  }
}

}  // namespace serial::net::sockets
