// One TCP connection to a serial device server or gateway, for the network ports of
// NetSerialLibrary: connected within a time-out, then non-blocking, with keep-alive probes that
// find a far end gone without a word and Nagle off. The same on every system; the system calls
// beneath are serial/net/Sockets.h's. Owns its socket.
#pragma once

#include <cstdint>
#include <string>

#include "serial/net/Sockets.h"

namespace serial::net {

enum class ConnectFailure { None, UnknownHost, Refused, TimedOut, Unreachable };

class TcpConnection {
 public:
  TcpConnection() = default;
  ~TcpConnection() { Close(); }
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;
  TcpConnection(TcpConnection&& other) noexcept;
  TcpConnection& operator=(TcpConnection&& other) noexcept;

  // Resolves host and connects to each of its addresses in turn, all within timeoutMs. On
  // failure returns false with the cause and why (an English sentence naming host and port).
  bool Connect(const std::string& host, std::uint16_t port, std::uint32_t timeoutMs,
               ConnectFailure& failure, std::string& why);
  void Close();
  bool IsOpen() const { return socket_ != sockets::kNoSocket; }

  // Returns at once: bytes read (> 0), 0 when none wait, -1 when the far end closed or the
  // connection failed.
  int Read(std::uint8_t* buffer, int length);
  // Waits up to timeoutMs for bytes or a hang-up; true when Read has something to say.
  bool WaitReadable(std::uint32_t timeoutMs);
  // Writes within timeoutMs: the count written (short on time-out), -1 when the connection
  // failed before anything went.
  int Write(const std::uint8_t* data, int count, std::uint32_t timeoutMs);

 private:
  sockets::Handle socket_ = sockets::kNoSocket;
};

}  // namespace serial::net
