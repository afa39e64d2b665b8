/*
 * Serves the module to one TCP client at a time on the loopback interface. With RTU over TCP,
 * bytes pass to and from the WireLink unchanged. With Modbus TCP, Session acts as a gateway: it
 * turns an MBAP request into an RTU frame, remembers it as pending, and wraps the module's reply
 * for the oldest pending request, or sends an exception when the time runs out. Run drives the
 * link, the deadlines and the sockets from one loop, and its Session lives through successive
 * connections.
 */
#include "sim/TcpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <ostream>
#include <utility>

#include "codec/FrameCodec.h"
#include "codec/Mbap.h"
#include "sim/ServeLog.h"

namespace sim {
namespace {

constexpr Nanos kMillisecond = 1'000'000;
// TCP has no line settings, so the client is given the module's own. A stop setting of 1.5 becomes
// 2, which does no harm because LineMatches ignores stop bits.
HostLine HostLineOf(const LineSettings& line) {
  HostLine host;
  host.baud = line.baud;
  host.parity = line.parity;
  host.stopBits = line.stop == StopBits::One ? 1 : 2;
  return host;
}

}  // namespace

// The one connection being served, and the frames on their way to it.
class TcpServer::Session final : public OutboundWire::Sink {
 public:
  Session(Mode mode, const Options& options, std::ostream& log)
      : mode_(mode), options_(options), log_(log) {}
  ~Session() { Detach("closed"); }

  bool Connected() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

  // Drops a half-received frame and the open requests of the previous client, so a late reply is
  // not sent to the new one. The answer count and the drop flag carry over.
  void Attach(int fd) {
    fd_ = fd;
    const int on = 1;
    // Without this, TCP may gather small writes into one segment and blur the byte timing the link
    // produces.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fromClient_.clear();
    pending_.clear();
  }

  // Does nothing when no connection is open, so the destructor and the error paths can call it
  // freely.
  void Detach(const char* why) {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
    log_ << "connection " << why << '\n' << std::flush;
  }

  // Bytes the client sent, read at now. False when the stream is beyond repair.
  bool FromClient(std::span<const std::uint8_t> bytes, Nanos now, WireLink& link, const HostLine& host) {
    if (mode_ == Mode::RtuOverTcp) {
      link.Hear(bytes, now, host);
      return true;
    }
    // TCP keeps no message borders: one read may hold part of a frame or several frames, so bytes
    // are gathered and cut by the length in the header.
    fromClient_.insert(fromClient_.end(), bytes.begin(), bytes.end());
    while (const auto header = codec::ReadMbapHeader(fromClient_)) {
      // The stream has no start mark to search for, so after a bad length the next frame cannot be
      // found and the caller closes the connection.
      if (codec::BadLength(*header)) {
        log_ << "mbap rx broken header: " << codec::GetHEXString(fromClient_) << '\n';
        return false;
      }
      if (fromClient_.size() < header->FrameLength()) break;
      const auto end = fromClient_.begin() + static_cast<long>(header->FrameLength());
      const Bytes frame(fromClient_.begin(), end);
      fromClient_.erase(fromClient_.begin(), end);
      log_ << "mbap rx " << codec::GetHEXString(frame) << '\n';
      if (header->protocol != 0) continue;  // not Modbus: a gateway ignores it
      // Skips transaction, protocol and length, two bytes each. A 12-byte read request leaves 6
      // bytes, and the CRC makes it an 8-byte RTU frame.
      Bytes rtu(frame.begin() + 6, frame.end());  // unit, PDU
      codec::AppendCRC(rtu);
      // Queued before the link hears the request, so the entry is there when the reply comes.
      // Since the timeout is the same for all requests and time never runs backwards, the queue is
      // also in deadline order; Expire and NextDeadline look only at its front for that reason.
      pending_.push_back({header->transaction, header->unit, frame[7],
                          now + static_cast<Nanos>(options_.gatewayTimeoutMs) * kMillisecond});
      link.Hear(rtu, now, host);
    }
    return true;
  }

  // Answers every request whose time is up with exception 0x0B.
  void Expire(Nanos now) {
    while (!pending_.empty() && pending_.front().deadline <= now) {
      const Pending p = pending_.front();
      pending_.pop_front();
      // The top bit marks an exception: function 0x03 is answered as 0x83. Code 0x0B tells the
      // client that the gateway's target device did not respond.
      const std::array<std::uint8_t, 2> pdu{static_cast<std::uint8_t>(p.function | 0x80), 0x0B};
      const Bytes mbap = codec::MbapFrame(p.transaction, p.unit, pdu);
      log_ << "gateway: unit " << int{p.unit} << " did not answer, exception 0B\n";
      SendToClient(mbap, "mbap tx ");
    }
  }

  std::optional<Nanos> NextDeadline() const {
    if (pending_.empty()) return std::nullopt;
    return pending_.front().deadline;
  }

  bool Begin(const Output& output) override {
    if (!Connected()) {
      log_ << "tx dropped (no connection): " << codec::GetHEXString(output.frame) << '\n';
      return false;
    }
    // Modbus TCP has no place for a frame nobody asked for, so echoes and automatic frames stop
    // here, the latter with a log line.
    if (mode_ == Mode::ModbusTcp && output.kind != Output::Kind::Reply) {
      if (output.kind == Output::Kind::AutoSend) {
        log_ << "tx auto not carried over Modbus TCP: " << codec::GetHEXString(output.frame) << '\n';
      }
      return false;
    }
    written_ = 0;
    return true;
  }

  bool Write(const Output& output, std::span<const std::uint8_t> bytes) override {
    if (mode_ == Mode::ModbusTcp) return true;  // goes out whole at its end
    if (DropDue(output)) {
      // Half of the answer, then the connection goes.
      const std::size_t half = output.frame.size() / 2;
      // Sends no more than the first half, however the bytes are grouped. For a 9-byte frame half
      // is 4: four single-byte writes go out, and the fourth closes the connection.
      const std::size_t part = written_ < half ? std::min(bytes.size(), half - written_) : 0;
      if (part > 0) send(fd_, bytes.data(), part, MSG_NOSIGNAL);
      written_ += part;
      if (written_ >= half) {
        dropped_ = true;
        Detach("dropped halfway through an answer");
        return false;
      }
      return true;
    }
    written_ += bytes.size();
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would by default end the process.
    const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(bytes.size())) return true;
    log_ << "tx failed (" << (sent < 0 ? std::strerror(errno) : "short write")
         << "): " << codec::GetHEXString(output.frame) << '\n';
    Detach("lost");
    return false;
  }

  void End(const Output& output) override {
    const char* what = output.kind == Output::Kind::AutoSend ? "tx auto "
                       : output.kind == Output::Kind::Echo   ? "echo "
                                                             : "tx ";
    log_ << what << codec::GetHEXString(output.frame) << '\n';
    // Counted before Answer runs, which is why Answer compares with dropAfter + 1 while DropDue,
    // called before the end of the frame, compares with dropAfter. With dropAfter 2, both pick the
    // third reply.
    if (output.kind == Output::Kind::Reply) ++answered_;
    if (mode_ == Mode::ModbusTcp) Answer(output);
    log_ << std::flush;
  }

 private:
  struct Pending {
    std::uint16_t transaction;
    std::uint8_t unit;
    std::uint8_t function;
    Nanos deadline;
  };

  bool DropDue(const Output& output) const {
    return options_.dropAfter > 0 && !dropped_ && output.kind == Output::Kind::Reply &&
           answered_ == options_.dropAfter;
  }

  // The module's frame as the MBAP answer of the oldest request it can answer.
  void Answer(const Output& output) {
    const Bytes& rtu = output.frame;
    // Four bytes are the least an RTU frame can have: station, function and CRC. A request to unit
    // 0 accepts a reply from any station, and masking the top bit lets exception 0x83 match
    // function 0x03.
    if (rtu.size() < 4 || pending_.empty() ||
        (pending_.front().unit != 0 && pending_.front().unit != rtu[0]) ||
        (rtu[1] & 0x7F) != pending_.front().function) {
      log_ << "gateway: frame answers no request, not sent\n";
      return;
    }
    const Pending p = pending_.front();
    pending_.pop_front();
    // Cuts off the station byte and the two CRC bytes, so a 7-byte reply yields a 4-byte PDU. The
    // transaction and unit are the request's, by which the client recognises its answer.
    const Bytes mbap = codec::MbapFrame(p.transaction, p.unit, std::span<const std::uint8_t>(rtu).subspan(1, rtu.size() - 3));
    if (options_.dropAfter > 0 && !dropped_ && answered_ == options_.dropAfter + 1) {
      dropped_ = true;
      send(fd_, mbap.data(), mbap.size() / 2, MSG_NOSIGNAL);
      Detach("dropped halfway through an answer");
      return;
    }
    SendToClient(mbap, "mbap tx ");
  }

  void SendToClient(const Bytes& bytes, const char* what) {
    if (!Connected()) return;
    const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    log_ << what << codec::GetHEXString(bytes) << '\n' << std::flush;
    if (sent != static_cast<ssize_t>(bytes.size())) Detach("lost");
  }

  Mode mode_;
  // Held by reference, so the caller's options must outlive the session.
  const Options& options_;
  std::ostream& log_;
  int fd_ = -1;
  Bytes fromClient_;
  // Requests awaiting a reply, oldest first.
  std::deque<Pending> pending_;
  std::size_t written_ = 0;
  int answered_ = 0;
  bool dropped_ = false;
};

std::optional<TcpServer> TcpServer::Create(Mode mode, std::uint16_t port, std::string& error) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return std::nullopt;
  }
  const int on = 1;
  // Lets a restarted server bind the same port while old connections linger in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t size = sizeof address;
  // getsockname reads back the bound port, so asking for port 0 yields the one the system chose.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    close(fd);
    return std::nullopt;
  }
  return TcpServer(mode, fd, ntohs(address.sin_port));
}

TcpServer::TcpServer(Mode mode, int listener, std::uint16_t port)
    : mode_(mode), listener_(listener), port_(port) {}

TcpServer::TcpServer(TcpServer&& other) noexcept
    : mode_(other.mode_), listener_(std::exchange(other.listener_, -1)), port_(other.port_) {}

TcpServer::~TcpServer() {
  if (listener_ >= 0) close(listener_);
}

std::string TcpServer::Address() const {
  return std::string(mode_ == Mode::ModbusTcp ? "modbus-tcp://" : "tcp://") + "127.0.0.1:" +
         std::to_string(port_);
}

int TcpServer::Run(Tw17Model& model, int controlFd, const Options& options, std::ostream& log) {
  // Taken once, so it stays as it is when the module later boots with another line, like a serial
  // tool left at its old settings.
  const HostLine host = HostLineOf(model.ActiveLine());
  ChangeReporter changes(model, log);
  WireLink link(model, options.wire, SteadyNs(), log);
  Session session(mode_, options, log);

  std::array<std::uint8_t, 512> buffer{};
  while (true) {
    const Nanos now = SteadyNs();
    link.PassTo(now);
    changes.Report();
    link.Send(now, session);
    // Comes after Send, so a reply due by now takes its request off the queue before the deadline
    // is checked.
    session.Expire(now);

    Nanos wake = link.NextWake();
    if (const auto deadline = session.NextDeadline()) wake = std::min(wake, *deadline);
    const Nanos wait = std::max<Nanos>(0, wake - now);
    const timespec timeout{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
    pollfd fds[3] = {{controlFd, POLLIN, 0}, {listener_, POLLIN, 0}, {session.Fd(), POLLIN, 0}};
    // Without a client the third entry has no descriptor and is left out of the count.
    const int ready = ppoll(fds, session.Connected() ? 3 : 2, &timeout, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      log << "poll: " << std::strerror(errno) << '\n';
      return 1;
    }
    if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
      char requests[16];
      const ssize_t n = read(controlFd, requests, sizeof requests);
      if (n == 0 || std::find(requests, requests + std::max<ssize_t>(n, 0), kStopRequest) != requests + n) {
        return 0;
      }
    }
    if ((fds[1].revents & POLLIN) != 0) {
      sockaddr_in from{};
      socklen_t size = sizeof from;
      const int fd = accept4(listener_, reinterpret_cast<sockaddr*>(&from), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0 && session.Connected()) {
        // A second client is accepted and closed at once; left in the backlog, it would wait for
        // an answer that does not come.
        log << "connection refused: one tool is served already\n" << std::flush;
        close(fd);
      } else if (fd >= 0) {
        char text[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        log << "connection from " << text << ':' << ntohs(from.sin_port) << '\n' << std::flush;
        session.Attach(fd);
        // fds was filled before this connection existed, so a new turn is needed to poll it.
        continue;
      }
    }
    // Hang-ups and errors lead to recv as well, which returns the remaining bytes first and then
    // the end or the error.
    if (session.Connected() && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t count = recv(session.Fd(), buffer.data(), buffer.size(), 0);
      if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (count <= 0) {
        session.Detach("closed");
        continue;
      }
      const std::span<const std::uint8_t> got(buffer.data(), static_cast<std::size_t>(count));
      if (!session.FromClient(got, SteadyNs(), link, host)) session.Detach("closed: not Modbus TCP");
      changes.Report();
      link.Send(SteadyNs(), session);
    }
  }
}

}  // namespace sim
