#include "serial/net/TcpConnection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <utility>

namespace serial::net {
namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

void SetOptions(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#if defined(TCP_KEEPIDLE)
  const int idle = 5;
  const int interval = 2;
  const int count = 5;
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
#if defined(TCP_USER_TIMEOUT)
  // Unacknowledged requests end the connection too, not only a silent one.
  const unsigned int userTimeoutMs = 15000;
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
#endif
}

// 0 when connected, else the errno of the failure (ETIMEDOUT when time ran out).
int ConnectOne(const addrinfo& ai, Clock::time_point deadline, int& fdOut) {
  const int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
  if (fd < 0) return errno;
  if (::connect(fd, ai.ai_addr, ai.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      const int error = errno;
      ::close(fd);
      return error;
    }
    while (true) {
      pollfd p{fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, MsLeft(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) {
        ::close(fd);
        return ETIMEDOUT;
      }
      break;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error != 0) {
      ::close(fd);
      return error;
    }
  }
  SetOptions(fd);
  fdOut = fd;
  return 0;
}

}  // namespace

TcpConnection::TcpConnection(TcpConnection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool TcpConnection::Connect(const std::string& host, std::uint16_t port, std::uint32_t timeoutMs,
                            ConnectFailure& failure, std::string& why) {
  Close();
  const std::string where = host + ":" + std::to_string(port);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int resolved = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (resolved != 0 || found == nullptr) {
    failure = ConnectFailure::UnknownHost;
    why = "unknown host " + host + " (" + ::gai_strerror(resolved) + ")";
    return false;
  }
  int lastError = ETIMEDOUT;
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    if (MsLeft(deadline) == 0) {
      lastError = ETIMEDOUT;
      break;
    }
    int fd = -1;
    lastError = ConnectOne(*ai, deadline, fd);
    if (lastError == 0) {
      fd_ = fd;
      break;
    }
  }
  ::freeaddrinfo(found);
  if (fd_ >= 0) {
    failure = ConnectFailure::None;
    return true;
  }
  if (lastError == ECONNREFUSED) {
    failure = ConnectFailure::Refused;
    why = where + " refused the connection (no server listens there)";
  } else if (lastError == ETIMEDOUT) {
    failure = ConnectFailure::TimedOut;
    why = "no connection to " + where + " within " + std::to_string(timeoutMs) + " ms";
  } else {
    failure = ConnectFailure::Unreachable;
    why = "cannot reach " + where + ": " + std::error_code(lastError, std::generic_category()).message();
  }
  return false;
}

void TcpConnection::Close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

int TcpConnection::Read(std::uint8_t* buffer, int length) {
  if (fd_ < 0) return -1;
  if (length <= 0) return 0;
  while (true) {
    const ssize_t n = ::recv(fd_, buffer, static_cast<std::size_t>(length), 0);
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return -1;  // the far end closed
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

bool TcpConnection::WaitReadable(std::uint32_t timeoutMs) {
  if (fd_ < 0) return true;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, MsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    return ready != 0;
  }
}

int TcpConnection::Write(const std::uint8_t* data, int count, std::uint32_t timeoutMs) {
  if (fd_ < 0) return -1;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int done = 0;
  while (done < count) {
    const ssize_t w = ::send(fd_, data + done, static_cast<std::size_t>(count - done), MSG_NOSIGNAL);
    if (w > 0) {
      done += static_cast<int>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return done > 0 ? done : -1;
    pollfd p{fd_, POLLOUT, 0};
    const int ready = ::poll(&p, 1, MsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if ((p.revents & POLLOUT) == 0) return done > 0 ? done : -1;
  }
  return done;
}

}  // namespace serial::net
