// Winsock for the network links (serial/net/Sockets.h).
#include "serial/net/Sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>

#include <algorithm>
#include <cstring>

namespace serial::net::sockets {
namespace {

// Winsock is started once for the program, at the first look-up, and stopped at its end.
class WinsockUser {
 public:
  WinsockUser() {
    WSADATA data{};
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockUser() {
    if (started_) WSACleanup();
  }
  bool Started() const { return started_; }

 private:
  bool started_ = false;
};

bool WinsockStarted() {
  static const WinsockUser user;
  return user.Started();
}

SOCKET SocketOf(Handle handle) { return static_cast<SOCKET>(handle); }

// Winsock's messages come in the system's language and code page; these are the ones a
// technician meets, in the same English as on other systems.
std::string WordsFor(int code) {
  switch (code) {
    case WSAHOST_NOT_FOUND: return "no such host is known";
    case WSATRY_AGAIN: return "the name server did not answer";
    case WSANO_DATA: return "the name has no address";
    case WSAECONNREFUSED: return "connection refused";
    case WSAETIMEDOUT: return "connection timed out";
    case WSAENETUNREACH: return "network is unreachable";
    case WSAEHOSTUNREACH: return "no route to host";
    case WSAENETDOWN: return "network is down";
    case WSAECONNRESET: return "connection reset by peer";
    case WSAECONNABORTED: return "connection aborted";
    case WSANOTINITIALISED: return "Winsock did not start";
    default: return "Winsock error " + std::to_string(code);
  }
}

Error ErrorOf(int code) {
  Error error;
  switch (code) {
    case 0: return error;
    case WSAEWOULDBLOCK:
    case WSAEINPROGRESS: error.fault = Fault::WouldBlock; break;
    case WSAECONNREFUSED: error.fault = Fault::Refused; break;
    case WSAETIMEDOUT: error.fault = Fault::TimedOut; break;
    default: error.fault = Fault::Other; break;
  }
  error.words = WordsFor(code);
  return error;
}

// select on one socket for readable or writable, with its failures (a connection that fails is
// told in the exception set, not the write set); which sets it is in.
struct Ready {
  bool wanted = false;
  bool failed = false;
};

Ready SelectFor(Handle handle, bool write, std::uint32_t timeoutMs) {
  fd_set wanted;
  fd_set failed;
  FD_ZERO(&wanted);
  FD_ZERO(&failed);
  FD_SET(SocketOf(handle), &wanted);
  FD_SET(SocketOf(handle), &failed);
  const std::uint32_t ms = std::min<std::uint32_t>(timeoutMs, 86400000);
  timeval tv{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000) * 1000};
  const int count = select(0, write ? nullptr : &wanted, write ? &wanted : nullptr, &failed, &tv);
  if (count == SOCKET_ERROR) return {false, true};
  return {FD_ISSET(SocketOf(handle), &wanted) != 0, FD_ISSET(SocketOf(handle), &failed) != 0};
}

}  // namespace

std::vector<Address> Resolve(const std::string& host, std::uint16_t port, std::string& words) {
  std::vector<Address> addresses;
  if (!WinsockStarted()) {
    words = WordsFor(WSANOTINITIALISED);
    return addresses;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // No AI_ADDRCONFIG: Windows then finds no address at all on a PC whose only network is the
  // loopback.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int resolved = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (resolved != 0) {
    words = WordsFor(resolved);
    return addresses;
  }
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    Address address;
    if (ai->ai_addrlen > address.bytes.size()) continue;
    address.family = ai->ai_family;
    address.length = static_cast<int>(ai->ai_addrlen);
    std::memcpy(address.bytes.data(), ai->ai_addr, ai->ai_addrlen);
    addresses.push_back(address);
  }
  freeaddrinfo(found);
  if (addresses.empty()) words = WordsFor(WSANO_DATA);
  return addresses;
}

Handle StartConnect(const Address& address, Error& error) {
  const SOCKET s = socket(address.family, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    error = ErrorOf(WSAGetLastError());
    return kNoSocket;
  }
  // The programs start no child that should hold the connection.
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  u_long nonBlocking = 1;
  if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
      (connect(s, reinterpret_cast<const sockaddr*>(address.bytes.data()), address.length) != 0 &&
       WSAGetLastError() != WSAEWOULDBLOCK)) {
    error = ErrorOf(WSAGetLastError());
    closesocket(s);
    return kNoSocket;
  }
  error = Error{};
  return static_cast<Handle>(s);
}

Error ConnectResult(Handle handle) {
  const Ready ready = SelectFor(handle, true, 0);
  if (!ready.wanted && !ready.failed) return ErrorOf(WSAEWOULDBLOCK);
  int code = 0;
  int size = sizeof code;
  if (getsockopt(SocketOf(handle), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &size) != 0) {
    code = WSAGetLastError();
  }
  // In the exception set with no error kept: the far end said no.
  if (code == 0 && !ready.wanted) code = WSAECONNREFUSED;
  return ErrorOf(code);
}

void SetLinkOptions(Handle handle) {
  const SOCKET s = SocketOf(handle);
  const BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
  // After 5 s of silence, then every 2 s (Windows sends ten probes).
  tcp_keepalive keepAlive{1, 5000, 2000};
  DWORD returned = 0;
  WSAIoctl(s, SIO_KEEPALIVE_VALS, &keepAlive, sizeof keepAlive, nullptr, 0, &returned, nullptr,
           nullptr);
  // TCP_MAXRT (in seconds; not in every SDK's headers): unacknowledged data ends the connection.
  constexpr int kTcpMaxRt = 5;
  const DWORD maxRetransmitS = 15;
  setsockopt(s, IPPROTO_TCP, kTcpMaxRt, reinterpret_cast<const char*>(&maxRetransmitS),
             sizeof maxRetransmitS);
}

void Close(Handle handle) { closesocket(SocketOf(handle)); }

bool WaitReadable(Handle handle, std::uint32_t timeoutMs) {
  const Ready ready = SelectFor(handle, false, timeoutMs);
  return ready.wanted || ready.failed;
}

bool WaitWritable(Handle handle, std::uint32_t timeoutMs) {
  const Ready ready = SelectFor(handle, true, timeoutMs);
  return ready.wanted || ready.failed;
}

int ReceiveSome(Handle handle, std::uint8_t* buffer, int length, Error& error) {
  const int n = recv(SocketOf(handle), reinterpret_cast<char*>(buffer), length, 0);
  if (n > 0) return n;
  error = n == 0 ? Error{Fault::Closed, "the far end closed the connection"} : ErrorOf(WSAGetLastError());
  return 0;
}

int SendSome(Handle handle, const std::uint8_t* data, int count, Error& error) {
  const int n = send(SocketOf(handle), reinterpret_cast<const char*>(data), count, 0);
  if (n > 0) return n;
  error = ErrorOf(n == 0 ? WSAEWOULDBLOCK : WSAGetLastError());
  return 0;
}

}  // namespace serial::net::sockets
