/*
 * Plays the server side of a TCP connection on the loopback address, with one listener and at most
 * one accepted connection. The constructor opens the listener, Accept trades the current
 * connection for the next waiting one, and Send and Received use it until Hangup. Both sockets are
 * kept as integers, with the platform's no-socket value marking an empty slot.
 */
#include "support/TcpFarEnd.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace testsupport {
namespace {

#if defined(_WIN32)
using Socket = SOCKET;
using Length = int;
constexpr Socket kNone = INVALID_SOCKET;
void CloseSocket(Socket s) { closesocket(s); }
struct Started {
  Started() {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
  }
};
#else
using Socket = int;
using Length = socklen_t;
constexpr Socket kNone = -1;
void CloseSocket(Socket s) { ::close(s); }
struct Started {};
#endif

Socket Of(std::intptr_t handle) { return static_cast<Socket>(handle); }

// True when s has something to read within timeoutMs.
bool Readable(Socket s, int timeoutMs) {
#if defined(_WIN32)
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  // A wait of 2000 ms becomes 2 s and 0 us, one of 200 ms becomes 0 s and 200000 us.
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  return select(0, &set, nullptr, nullptr, &tv) == 1;
#else
  pollfd p{s, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) == 1;
#endif
}

Socket Listen(std::uint16_t& port, int backlog) {
  // Winsock must be started before the first socket call; the static does it once per process.
  [[maybe_unused]] static const Started started;
  const Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s == kNone) return kNone;
  // The zeroed address asks for port 0, so the system picks a free port, which getsockname then
  // reports.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Length size = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), size) != 0 || ::listen(s, backlog) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
    CloseSocket(s);
    return kNone;
  }
  port = ntohs(a.sin_port);
  return s;
}

}  // namespace

TcpFarEnd::TcpFarEnd(int backlog) { listener_ = static_cast<std::intptr_t>(Listen(port_, backlog)); }

TcpFarEnd::~TcpFarEnd() {
  Hangup();
  if (Of(listener_) != kNone) CloseSocket(Of(listener_));
}

bool TcpFarEnd::Accept() {
  if (Of(listener_) == kNone || !Readable(Of(listener_), 2000)) return false;
  // The old connection is dropped only once a new one waits, so an Accept that times out leaves it
  // usable.
  Hangup();
  const Socket peer = ::accept(Of(listener_), nullptr, nullptr);
  peer_ = static_cast<std::intptr_t>(peer);
  return peer != kNone;
}

bool TcpFarEnd::Send(const codec::Bytes& bytes) {
  if (Of(peer_) == kNone) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::send(Of(peer_), reinterpret_cast<const char*>(bytes.data() + done),
                          static_cast<int>(bytes.size() - done), 0);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

codec::Bytes TcpFarEnd::Received() {
  codec::Bytes got;
  // The 200 ms wait starts anew after each chunk. A connection closed by the other end also counts
  // as readable; recv then returns 0, which ends the loop.
  while (Of(peer_) != kNone && Readable(Of(peer_), 200)) {
    char chunk[256];
    const auto n = ::recv(Of(peer_), chunk, sizeof chunk, 0);
    if (n <= 0) break;
    got.insert(got.end(), chunk, chunk + n);
  }
  return got;
}

void TcpFarEnd::Hangup() {
  if (Of(peer_) != kNone) CloseSocket(Of(peer_));
  peer_ = static_cast<std::intptr_t>(kNone);
}

std::uint16_t TcpFarEnd::UnusedPort() {
  std::uint16_t port = 0;
  const Socket s = Listen(port, 1);
  if (s != kNone) CloseSocket(s);
  return port;
}

}  // namespace testsupport
