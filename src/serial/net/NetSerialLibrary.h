// Ports of the serial contract that are network links (NetAddress.h), in front of another
// library that keeps every other number: a port whose number has a network address is served
// here, any other goes to the inner library unchanged. The network ports are those given at
// construction plus the inner library's listed entries whose path is a link address (its map
// from TW17_SERIAL_PORTS, or a --port address it was asked to resolve; an inner library that
// keeps no map, Windows', leaves a --port address the first number free); they are listed with
// device == false and their address as the description. A malformed address is not listed: it
// is reported among MapProblems (BadPath) and its number fails to open with BadAddress.
//
// sio_open connects within the connect time-out; LastOpenFailure says why not (UnknownHost,
// Refused, NoConnection, BadAddress, with detail naming host and port). A host is only ever
// looked up and connected to. Reads never wait (sio_WaitRead waits
// for the connection); a write sends at once, within the write time-out. A connection the far
// end closed or that failed (keep-alive, reset) makes sio_read and sio_write answer
// kSioDeviceGone until sio_close, as a local adapter that was pulled out does; the next sio_open
// connects again.
//
// Line settings: over tcp:// and modbus-tcp:// the far line is set at the server, so sio_ioctl
// only takes the rate (and mode word) as the line's, for the tool's own timing (sio_getbaud
// gives it back) and changes nothing far away; FixedLine(port) says so. sio_flowctrl, sio_DTR
// and sio_RTS succeed with nothing to do there.
//
// Over rfc2217:// (TelnetFraming.h) sio_open also needs the server's agreement to COM-port
// control within kAgreeTimeoutMs. sio_ioctl sends rate, data size, parity and stop bits and
// succeeds only when the server answers each with the value asked (the rate within 2 %); the
// first one after an open also purges the server's receive buffer and drops what came before,
// as the local back end drops input from before. sio_flowctrl sends the flow control and checks
// the answer; sio_DTR and sio_RTS send their line's state (a server with no such line, a pty
// behind it, may answer anything). sio_getbaud is the rate the server confirmed.
//
// Not thread-safe: one caller, as the inner library.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "serial/SerialLibrary.h"
#include "serial/net/LinkFraming.h"
#include "serial/net/NetAddress.h"
#include "serial/net/TelnetFraming.h"
#include "serial/net/TcpConnection.h"

namespace serial::net {

class NetSerialLibrary final : public SerialLibrary {
 public:
  static constexpr std::uint32_t kDefaultConnectTimeoutMs = 3000;
  static constexpr std::uint32_t kDefaultWriteTimeoutMs = 500;
  // How long an RFC 2217 server has to answer a setting, and to agree to COM-port control
  // (longer: a server may take the connection before it has let go of the one before).
  static constexpr std::uint32_t kAnswerTimeoutMs = 1000;
  static constexpr std::uint32_t kAgreeTimeoutMs = 5000;

  // inner may be null: then only the network ports exist.
  NetSerialLibrary(std::map<int, NetAddress> ports, std::unique_ptr<SerialLibrary> inner,
                   std::uint32_t connectTimeoutMs = kDefaultConnectTimeoutMs);
  ~NetSerialLibrary() override;

  int sio_open(int port) override;
  int sio_close(int port) override;
  int sio_ioctl(int port, int baudCode, int mode) override;
  int sio_flowctrl(int port, int mode) override;
  int sio_DTR(int port, int level) override;
  int sio_RTS(int port, int level) override;
  int sio_getbaud(int port) override;
  int sio_GetWriteTimeouts(int port, std::uint32_t& timeoutMs) override;
  int sio_SetWriteTimeouts(int port, std::uint32_t timeoutMs) override;
  int sio_read(int port, std::uint8_t* buffer, int length) override;
  int sio_write(int port, const std::uint8_t* data, int count) override;
  int sio_WaitRead(int port, std::uint8_t* buffer, int length, std::uint32_t timeoutMs) override;

  std::vector<PortListing> ListPorts() override;
  std::optional<int> ResolvePort(std::string_view text) override;
  std::vector<MapProblem> MapProblems() const override;
  OpenFailure LastOpenFailure() const override;
  // Whether the far line's settings stay the server's (tcp://, modbus-tcp://).
  bool FixedLine(int port) const override;
  // Over modbus-tcp:// (a gateway answers its own exceptions, 0x0A, at once).
  bool RepliesPaired(int port) const override;
  // Told what a network link sends and receives in its own framing (MBAP, Telnet).
  void SetLinkTrace(LinkTrace trace) override;
  void AddLinks(std::string_view entries) override;

  bool IsNetworkPort(int port) const { return ports_.count(port) != 0 || bad_.count(port) != 0; }

 private:
  struct Link {
    NetAddress address;
    TcpConnection connection;
    std::unique_ptr<LinkFraming> framing;  // null: the bytes pass as they are
    TelnetFraming* telnet = nullptr;       // framing, over rfc2217://
    bool configured = false;               // a first sio_ioctl has been made
    codec::Bytes forTool;                  // read from the connection, not yet taken
    bool gone = false;
    int rate = 0;  // bit/s, 0 before the first sio_ioctl
    std::uint32_t writeTimeoutMs = kDefaultWriteTimeoutMs;
  };

  Link* Find(int port);
  // Takes the inner library's link entries into the network ports; returns its listing.
  std::vector<PortListing> Refresh();
  int Fail(OpenCause cause, const NetAddress& address, std::string detail);
  // Takes what the connection has without waiting; false when it is gone.
  bool Pump(Link& link);
  int Take(Link& link, std::uint8_t* buffer, int length);
  bool Send(Link& link, const codec::Bytes& bytes);
  // Sends an RFC 2217 setting and waits for the server's answer to it: its value, or nullopt
  // when none came in time or the link went.
  std::optional<codec::Bytes> Ask(Link& link, telnet::ComCommand command,
                                  std::initializer_list<std::uint8_t> value);
  bool Await(Link& link, const std::function<bool()>& done, std::uint32_t timeoutMs = kAnswerTimeoutMs);
  int SetControlLine(int port, std::uint8_t on, std::uint8_t off, int level);

  std::map<int, NetAddress> ports_;
  std::unique_ptr<SerialLibrary> inner_;
  std::uint32_t connectTimeoutMs_;
  std::map<int, Link> open_;
  std::map<int, std::string> bad_;  // number -> its malformed address
  std::vector<MapProblem> badEntries_;
  std::vector<MapProblem> settingsProblems_;  // of AddLinks
  bool lastOpenWasNetwork_ = false;
  LinkTrace trace_;
};

}  // namespace serial::net
