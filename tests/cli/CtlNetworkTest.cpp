// The real tw17ctl against the real tw17-sim behind each kind of network link (tw17-sim --tcp,
// --modbus-tcp; python3-serial's RFC 2217 server in front of its pty), and the network faults a
// technician meets: a link lost mid-answer, a server that never answers, a gateway's exception,
// bad addresses. Every run is bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "CtlProcess.h"
#include "Rfc2217Server.h"
#include "SimProcess.h"

extern char** environ;

namespace clitest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// The tests below expect 1 when the port opened but the request failed, and 3 when the address
// given with --port is bad or can't be connected to.
constexpr int kExitFailed = 1;
constexpr int kExitPort = 3;

// A listener on 127.0.0.1 that takes connections and never says a word.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), size);
    listen(fd_, 4);  // the kernel completes the connection; nobody ever reads or answers
    // The port in the zeroed address is 0, so bind lets the kernel pick a free one; getsockname
    // reads back which, in network byte order.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() { close(fd_); }
  std::uint16_t Port() const { return port_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// The listener closes as the function returns, so a connection to this number is refused for as
// long as nothing else binds it.
std::uint16_t ClosedPort() {
  SilentServer gone;
  return gone.Port();
}

class CtlNetwork : public ::testing::Test {
 protected:
  // A second call replaces the simulator and destroys the first, so a reference from an earlier
  // call must not be used after it.
  e2e::SimProcess& Sim(std::vector<std::string> args) {
    sim_ = std::make_unique<e2e::SimProcess>(TW17_SIM_PROGRAM, std::move(args));
    EXPECT_TRUE(sim_->Started()) << sim_->Error();
    return *sim_;
  }
  // tw17ctl with COM5 mapped to address, as a technician's TW17_SERIAL_PORTS would.
  CtlResult Ctl(std::vector<std::string> args, const std::string& ports, int waitMs = 30000) {
    return RunCtl(std::move(args), ports, waitMs);
  }
  std::unique_ptr<e2e::SimProcess> sim_;
};

TEST_F(CtlNetwork, ReadAllOverEachKindOfLink) {
  // The simulator is given port 0 and the address is taken from SlavePath(), so no port number is
  // fixed in the test.
  for (const char* kind : {"--tcp", "--modbus-tcp"}) {
    SCOPED_TRACE(kind);
    auto& sim = Sim({kind, "0"});
    const std::string ports = "5=" + sim.SlavePath();
    const CtlResult listed = Ctl({"ports"}, ports);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_THAT(listed.out, HasSubstr("COM5"));
    EXPECT_THAT(listed.out, HasSubstr(sim.SlavePath()));
    const CtlResult all = Ctl({"read", "all"}, ports);
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(Lines(all.out), 21);
    EXPECT_THAT(all.out, HasSubstr(std::to_string(*sim.HardwareId())));
    // The same by --port alone, with nothing in the variable.
    const CtlResult byPort = Ctl({"read", "hardware_id", "--port", sim.SlavePath()}, "");
    EXPECT_EQ(byPort.status, 0) << byPort.err;
    EXPECT_THAT(byPort.out, HasSubstr(std::to_string(*sim.HardwareId())));
  }
}

TEST_F(CtlNetwork, WriteOverAGatewayIsVerified) {
  auto& sim = Sim({"--modbus-tcp", "0"});
  const CtlResult w = Ctl({"write", "sensor_type=PT100", "--port", sim.SlavePath()}, "");
  EXPECT_EQ(w.status, 0) << w.err;
  EXPECT_THAT(w.out, HasSubstr("written, verified"));
}

TEST_F(CtlNetwork, TraceShowsTheRtuFramesAndTheMbapBytes) {
  auto& sim = Sim({"--modbus-tcp", "0"});
  const CtlResult r = Ctl({"read", "temperature", "--trace", "--port", sim.SlavePath()}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("] tx 01 03 00 00 00 01 84 0A"));
  // Transaction 1 asks whether the module sends on its own (0x000E, two registers); the
  // temperature is transaction 2.
  EXPECT_THAT(r.err, HasSubstr("] mbap tx 00 01 00 00 00 06 01 03 00 0E 00 02"));
  // The MBAP length 00 06 counts the unit 01 and the five bytes after it. The checksum 84 0A of
  // the RTU frame above is not sent over Modbus TCP.
  EXPECT_THAT(r.err, HasSubstr("] mbap tx 00 02 00 00 00 06 01 03 00 00 00 01"));
  // Length 00 05 is the unit, the function, the byte count 02 and two data bytes; the value itself
  // is left open.
  EXPECT_THAT(r.err, HasSubstr("] mbap rx 00 02 00 00 00 05 01 03 02 "));
  EXPECT_THAT(r.err, HasSubstr("] rx 01 03 02 "));
}

TEST_F(CtlNetwork, AGatewaysException0BIsShownInPlainWords) {
  // The module sits at station 7 and station 1 is asked, so nobody answers on the line and the
  // gateway gives up after 200 ms.
  auto& sim = Sim({"--modbus-tcp", "0", "--station", "7", "--gateway-timeout", "200"});
  const CtlResult r = Ctl({"read", "temperature", "--port", sim.SlavePath(), "--station", "1"}, "");
  EXPECT_EQ(r.status, kExitFailed);
  EXPECT_THAT(r.out + r.err, HasSubstr("gateway target device failed to respond"));
}

// A gateway that answers every request at once with an exception of its own: the module's
// line is never reached (0x0A, no path to it).
class InstantGateway {
 public:
  explicit InstantGateway(std::uint8_t code) : code_(code) {
    thread_ = std::thread([this] { Serve(); });
  }
  // The shutdown wakes a Serve() still blocked in accept, which then fails and returns; without it
  // the join would hang if no client had connected. The join comes before the members go, since
  // the thread uses them.
  ~InstantGateway() {
    shutdown(listener_.fd(), SHUT_RDWR);
    thread_.join();
  }
  std::uint16_t Port() const { return listener_.Port(); }

 private:
  // Serves one connection and then returns, so each run of the tool needs a gateway of its own.
  void Serve() {
    const int conn = accept(listener_.fd(), nullptr, nullptr);
    if (conn < 0) return;
    std::uint8_t request[260];
    ssize_t n = 0;
    // Eight bytes are the 7-byte MBAP header and the function code, the least the reply needs.
    // Each recv is taken as one request; a closed connection (0) or an error (-1) ends the loop.
    while ((n = recv(conn, request, sizeof request, 0)) >= 8) {
      // Echoes the transaction number and the unit, so the client can match the reply. Length 3
      // covers the unit, the function with its top bit set and the code: function 03 with code 0A
      // ends in 83 0A.
      const std::uint8_t reply[] = {request[0], request[1], 0, 0, 0, 3, request[6],
                                    static_cast<std::uint8_t>(request[7] | 0x80), code_};
      // MSG_NOSIGNAL turns a client that has hung up into a failed send; a SIGPIPE would end the
      // whole test program.
      if (send(conn, reply, sizeof reply, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof reply)) break;
    }
    close(conn);
  }

  // Members are built in this order, so the listener is open and the code is set before the thread
  // starts in the constructor body.
  SilentServer listener_;
  std::uint8_t code_;
  std::thread thread_;
};

TEST_F(CtlNetwork, AGatewaysAnswerAtOnceIsTakenAndItsException0AShownInWords) {
  InstantGateway gateway(0x0A);
  const std::string address = "modbus-tcp://127.0.0.1:" + std::to_string(gateway.Port());
  const CtlResult r = Ctl({"read", "temperature", "--port", address, "--trace"}, "", 15000);
  EXPECT_EQ(r.status, kExitFailed);
  EXPECT_THAT(r.out + r.err, HasSubstr("gateway path unavailable"));
  // A reply that arrives with no delay must not be mistaken for one that came before its request.
  EXPECT_THAT(r.err, Not(HasSubstr("early")));
}

TEST_F(CtlNetwork, ADetectionOverAFixedLineTriesItsOneRateAndSaysSo) {
  auto& sim = Sim({"--tcp", "0", "--baud", "19200"});
  const CtlResult r = Ctl({"detect", "--port", sim.SlavePath(), "--baud", "19200"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("only 19200 baud (--baud) is tried"));
  EXPECT_THAT(r.err, Not(HasSubstr("COM1 9600")));
  // A single frame reached the module, so no second rate or station was tried behind the user's
  // back.
  EXPECT_EQ(sim.LoggedFrames("rx ").size(), 1u);
}

TEST_F(CtlNetwork, ALinkLostMidAnswerIsReportedAndTheNextRunConnectsAgain) {
  for (const char* kind : {"--tcp", "--modbus-tcp"}) {
    SCOPED_TRACE(kind);
    auto& sim = Sim({kind, "0", "--drop-after", "3"});
    const CtlResult lost = Ctl({"read", "all", "--port", sim.SlavePath()}, "");
    EXPECT_NE(lost.status, 0);
    EXPECT_THAT(lost.out + lost.err, HasSubstr("gone"));
    // The link breaks around the third answer, so only a few of the 21 lines can have been
    // printed.
    EXPECT_LE(Lines(lost.out), 4);
    // The same simulator serves this run: losing one connection must not stop it from taking the
    // next.
    const CtlResult again = Ctl({"read", "all", "--port", sim.SlavePath()}, "");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Lines(again.out), 21);
    EXPECT_THAT(sim.Log(), HasSubstr("connection dropped halfway through an answer"));
  }
}

TEST_F(CtlNetwork, AServerThatNeverAnswersIsNoAnswerNotAHang) {
  SilentServer silent;
  const std::string address = "modbus-tcp://127.0.0.1:" + std::to_string(silent.Port());
  // The 15-second limit is what turns a hang into a failure; one retry keeps the expected run
  // short.
  const CtlResult r = Ctl({"read", "temperature", "--port", address, "--retries", "1"}, "", 15000);
  EXPECT_EQ(r.status, kExitFailed);
  EXPECT_THAT(r.out + r.err, HasSubstr("no answer"));
}

TEST_F(CtlNetwork, BadAddressesUnknownHostsAndRefusalsAreClearAndSendNothing) {
  auto& sim = Sim({"--tcp", "0"});  // listens, so that anything sent would show in its log
  const struct {
    std::string port;
    const char* says;
  } cases[] = {
      {"tcp://127.0.0.1", "names no TCP port"},
      {"tcp://127.0.0.1:99999", "from 1 to 65535"},
      {"modbus-tcp://127.0.0.1:502#999", "from 0 to 255"},
      {"tcp://$(touch /tmp/tw17-pwned):1", "is not a host name"},
      {"tcp://no-such-host.invalid:4001", "unknown host no-such-host.invalid"},
      {"tcp://127.0.0.1:" + std::to_string(ClosedPort()), "refused the connection"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    const CtlResult r = Ctl({"read", "temperature", "--port", c.port}, "");
    EXPECT_EQ(r.status, kExitPort) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.says));
    // One line of error and no more: the fault is said once, with no usage text or follow-up
    // message.
    EXPECT_EQ(Lines(r.err), 1) << r.err;
  }
  // The same fault named in the variable: the variable is the command's input.
  const CtlResult mapped = Ctl({"read", "temperature", "--port", "COM5"}, "5=tcp://127.0.0.1");
  // The same bad address gives 2 here and 3 when it comes from --port.
  EXPECT_EQ(mapped.status, 2);
  EXPECT_THAT(mapped.err, HasSubstr("names no TCP port"));
  // The file would exist if a shell had ever expanded the host part of the fourth address.
  EXPECT_EQ(access("/tmp/tw17-pwned", F_OK), -1);
  EXPECT_THAT(sim.Log(), Not(HasSubstr("connection from")));
}

TEST_F(CtlNetwork, OverRfc2217TheToolSetsTheFarLineAndDetectionFindsTheRate) {
  auto& sim = Sim({"--baud", "19200"});
  // The number is needed before the server starts, because both the server and the address are
  // built from it.
  const std::uint16_t port = ClosedPort();
  ASSERT_TRUE(e2e::Rfc2217Server::Present()) << "python3-serial is missing";
  e2e::Rfc2217Server server(sim.SlavePath(), port);
  const std::string address = "rfc2217://127.0.0.1:" + std::to_string(port);
  CtlResult r;
  // Only a refused connection is tried again, up to 50 times with 0.1 seconds between. Any other
  // outcome leaves the loop and is judged by the checks below, so a real failure isn't hidden by
  // retries.
  for (int i = 0; i < 50; ++i) {  // until the server listens
    r = Ctl({"detect", "--port", address}, "");
    if (r.err.find("refused the connection") == std::string::npos) break;
    usleep(100000);
  }
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("19200 8N1: station 1 answers"));
  // Silence at 9600 and an answer at 19200 show that the rate set by the tool reached the far pty.
  EXPECT_THAT(r.err, HasSubstr("9600 8N1: no answer"));
  const CtlResult all = Ctl({"read", "all", "--port", address, "--baud", "19200"}, "");
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(Lines(all.out), 21);
}

}  // namespace
}  // namespace clitest
