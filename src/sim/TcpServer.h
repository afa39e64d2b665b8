// Serves a Tw17Model on a TCP port of this host (127.0.0.1), as the two kinds of network
// device a module sits behind:
//
// - RtuOverTcp: a transparent serial device server. The tool's bytes go onto the module's
//   line and the module's bytes come back as they leave the line, byte by byte at its rate.
// - ModbusTcp: a Modbus TCP gateway. Each MBAP request becomes the RTU frame of its unit (the
//   station) and PDU, goes onto the line, and the module's answer goes back as an MBAP frame
//   with the request's transaction ID once its last byte is off the line. Requests wait their
//   turn on the line in order. A request that no frame answers within the gateway time-out
//   is answered with exception 0x0B (gateway target device failed to respond), as a gateway
//   does. Automatic frames have no transaction to go with and are logged, not sent.
//
// The server's line is fixed at the module's line at start-up, as a device server's port is
// configured once: a module told to change its rate is no longer heard, as on a real line.
// Timing is the pty server's (WireLink). One connection at a time; another one that comes
// while the first is served is closed at once (logged). When the connection ends the server
// waits for the next one. Logged as the pty server logs, plus "connection from", "connection
// closed", the MBAP frames ("mbap rx ", "mbap tx ") and the gateway's answers.
//
// dropAfter (> 0): after that many answers, the server closes the connection halfway through
// the next one, once, so a tool's handling of a link lost mid-reply can be seen.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "sim/Tw17Model.h"
#include "sim/WireLink.h"

namespace sim {

class TcpServer {
 public:
  enum class Mode { RtuOverTcp, ModbusTcp };
  struct Options {
    WireLink::Options wire;
    std::uint32_t gatewayTimeoutMs = 1000;
    int dropAfter = 0;
  };

  // Listens on 127.0.0.1:port (0: a free port, see Port()). nullopt with a reason on failure.
  static std::optional<TcpServer> Create(Mode mode, std::uint16_t port, std::string& error);
  TcpServer(TcpServer&& other) noexcept;
  TcpServer& operator=(TcpServer&&) = delete;
  TcpServer(const TcpServer&) = delete;
  ~TcpServer();

  std::uint16_t Port() const { return port_; }
  // "tcp://127.0.0.1:4001" or "modbus-tcp://127.0.0.1:502": what a tool is given as its port.
  std::string Address() const;

  static constexpr char kStopRequest = 's';
  // Serves until kStopRequest (or the end) on controlFd; 0 then, 1 when the listener fails.
  int Run(Tw17Model& model, int controlFd, const Options& options, std::ostream& log);

 private:
  TcpServer(Mode mode, int listener, std::uint16_t port);
  class Session;

  Mode mode_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace sim
