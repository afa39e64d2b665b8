// The few system calls a network link needs, each as thin as the system allows: one
// implementation per system, serial/posix/Sockets.cpp (POSIX sockets) and
// serial/win32/Sockets.cpp (Winsock). What is done with them (the connect time-out over every
// address of a host, a write within its time-out, the messages) is TcpConnection's, the same on
// both.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace serial::net::sockets {

// A descriptor (POSIX) or a SOCKET (Winsock), whichever the system has.
using Handle = std::intptr_t;
inline constexpr Handle kNoSocket = -1;

// One address of a host, as the system's resolver gave it.
struct Address {
  int family = 0;
  int length = 0;
  std::array<std::uint8_t, 128> bytes{};  // a sockaddr_storage's room
};

// How a call ended, beyond its count: the system's error reduced to what a link tells apart.
enum class Fault { None, WouldBlock, Refused, TimedOut, Closed, Other };

struct Error {
  Fault fault = Fault::None;
  std::string words;  // the system's own words, for a message
};

// The addresses of host for a TCP port; empty with the resolver's words when none.
std::vector<Address> Resolve(const std::string& host, std::uint16_t port, std::string& words);

// A new non-blocking stream socket to address, its connection under way (or made at once).
// kNoSocket and the error when it failed outright.
Handle StartConnect(const Address& address, Error& error);
// Whether the connection StartConnect began is made: Fault::None when it is, WouldBlock when it
// is still under way, else why it failed. Called once WaitWritable said so or time ran out.
Error ConnectResult(Handle handle);
// Nagle off (a request leaves at once) and keep-alive probes that find a far end gone without a
// word (a pulled cable, a server switched off) within about 15 s of silence; unacknowledged
// data ends the connection within about as long.
void SetLinkOptions(Handle handle);
void Close(Handle handle);

// Up to timeoutMs: true when the socket can be read (bytes, a hang-up or an error), or written
// (a connection made or failed, room to send).
bool WaitReadable(Handle handle, std::uint32_t timeoutMs);
bool WaitWritable(Handle handle, std::uint32_t timeoutMs);

// One call each, never blocking: the count (> 0), or 0 with error (WouldBlock: nothing now;
// Closed: the far end closed; otherwise the connection failed).
int ReceiveSome(Handle handle, std::uint8_t* buffer, int length, Error& error);
int SendSome(Handle handle, const std::uint8_t* data, int count, Error& error);

}  // namespace serial::net::sockets
