// The far end of a network link in a test: a listener on 127.0.0.1 (POSIX sockets or Winsock)
// and the one connection accepted from it, so that the test does exactly what a server would
// (answers, stays silent, hangs up). Every wait is short and bounded.
#pragma once

#include <cstdint>

#include "codec/FrameCodec.h"

namespace testsupport {

class TcpFarEnd {
 public:
  // backlog: the connections the listener holds before it is accepted from; the next one's
  // connect is left unanswered (0: one).
  explicit TcpFarEnd(int backlog = 4);
  ~TcpFarEnd();
  TcpFarEnd(const TcpFarEnd&) = delete;
  TcpFarEnd& operator=(const TcpFarEnd&) = delete;

  std::uint16_t Port() const { return port_; }
  // Takes the next connection within 2 s; false when none came.
  bool Accept();
  // Sends all of bytes on the accepted connection; false when that failed.
  bool Send(const codec::Bytes& bytes);
  // What arrived, until 200 ms pass without a byte.
  codec::Bytes Received();
  void Hangup();
  // A port on 127.0.0.1 that nobody listens on (bound and let go again).
  static std::uint16_t UnusedPort();

 private:
  std::intptr_t listener_ = -1;
  std::intptr_t peer_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace testsupport
