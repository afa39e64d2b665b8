// The real tw17-sim serving on TCP (--tcp, --modbus-tcp), reached through the tool's own
// network links (serial/net), in real time; every wait is bounded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

#include "Rfc2217Server.h"
#include "SimProcess.h"
#include "serial/Global.h"
#include "serial/net/NetSerialLibrary.h"

namespace {

using codec::Bytes;
using serial::net::NetSerialLibrary;
using ::testing::HasSubstr;

Bytes Hex(const char* text) { return *codec::GetByteArrForHexString(text, " "); }

const Bytes kReadTemperature = Hex("01 03 00 00 00 01 84 0A");

// The tool's side: one network port, COM1, at the address the simulator printed.
class Tool {
 public:
  explicit Tool(const std::string& address, int baud = 9600) : baud_(baud) {
    std::string why;
    const auto parsed = serial::net::ParseNetAddress(address, why);
    EXPECT_TRUE(parsed) << why;
    if (parsed) lib_ = std::make_unique<NetSerialLibrary>(std::map<int, serial::net::NetAddress>{{1, *parsed}}, nullptr);
  }
  NetSerialLibrary& Lib() { return *lib_; }
  bool Open() {
    return lib_ && lib_->sio_open(1) == 0 && SetRate(baud_);
  }
  bool SetRate(int baud) {
    return lib_->sio_ioctl(1, serial::BaudToCode(baud), serial::kDataBits8) == 0;
  }
  // Writes the request and gathers the answer until 150 ms pass without a byte; last is the
  // final read's result (0, or kSioDeviceGone).
  Bytes Ask(const Bytes& request, int* last = nullptr, std::uint32_t firstMs = 2000) {
    EXPECT_EQ(lib_->sio_write(1, request.data(), static_cast<int>(request.size())),
              static_cast<int>(request.size()));
    Bytes got;
    std::uint8_t buffer[64];
    int n = lib_->sio_WaitRead(1, buffer, sizeof buffer, firstMs);
    while (n > 0) {
      got.insert(got.end(), buffer, buffer + n);
      n = lib_->sio_WaitRead(1, buffer, sizeof buffer, 150);
    }
    if (last != nullptr) *last = n;
    return got;
  }

 private:
  std::unique_ptr<NetSerialLibrary> lib_;
  int baud_;
};

class TwSimTcp : public ::testing::Test {
 protected:
  e2e::SimProcess& Sim(std::vector<std::string> args) {
    sim_ = std::make_unique<e2e::SimProcess>(TW17_SIM_PROGRAM, std::move(args));
    EXPECT_TRUE(sim_->Started()) << sim_->Error();
    return *sim_;
  }
  std::unique_ptr<e2e::SimProcess> sim_;
};

bool IsTemperatureReply(const Bytes& frame) {
  return frame.size() == 7 && frame[0] == 1 && frame[1] == 3 && frame[2] == 2 &&
         codec::CheckCRC(frame, 7) == true;
}

TEST_F(TwSimTcp, ServesRtuOverTcpAtTheLinesPace) {
  auto& sim = Sim({"--tcp", "0"});
  ASSERT_THAT(sim.SlavePath(), ::testing::StartsWith("tcp://127.0.0.1:"));
  Tool tool(sim.SlavePath());
  ASSERT_TRUE(tool.Open());
  const auto start = std::chrono::steady_clock::now();
  const Bytes reply = tool.Ask(kReadTemperature);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(IsTemperatureReply(reply)) << codec::GetHEXString(reply);
  // 8 bytes in, t3.5, 7 bytes out at 10 bits a byte and 9600 baud: no less than 19 ms.
  EXPECT_GE(took, std::chrono::milliseconds(19));
  EXPECT_THAT(sim.Log(), HasSubstr("connection from 127.0.0.1"));
}

TEST_F(TwSimTcp, ServesModbusTcpAndAnswersForAnAbsentUnitWithException0B) {
  auto& sim = Sim({"--modbus-tcp", "0", "--gateway-timeout", "200", "--station", "5"});
  ASSERT_THAT(sim.SlavePath(), ::testing::StartsWith("modbus-tcp://127.0.0.1:"));
  Tool tool(sim.SlavePath());
  ASSERT_TRUE(tool.Open());
  const Bytes none = tool.Ask(kReadTemperature);  // station 1: nobody there
  EXPECT_EQ(none, Hex("01 83 0B 00 F7")) << codec::GetHEXString(none);  // with a right CRC
  Bytes atFive = Hex("05 03 00 00 00 01");
  codec::AppendCRC(atFive);
  const Bytes reply = tool.Ask(atFive);
  ASSERT_EQ(reply.size(), 7u) << codec::GetHEXString(reply);
  EXPECT_EQ(reply[0], 5);
  EXPECT_EQ(codec::CheckCRC(reply, 7), true);
  EXPECT_THAT(sim.Log(), HasSubstr("gateway: unit 1 did not answer, exception 0B"));
}

TEST_F(TwSimTcp, AutomaticFramesAreNotCarriedByAGateway) {
  auto& sim = Sim({"--modbus-tcp", "0", "--auto-send", "2"});
  Tool tool(sim.SlavePath());
  ASSERT_TRUE(tool.Open());
  std::uint8_t buffer[64];
  EXPECT_EQ(tool.Lib().sio_WaitRead(1, buffer, sizeof buffer, 600), 0);
  EXPECT_THAT(sim.Log(), HasSubstr("tx auto not carried over Modbus TCP"));
}

TEST_F(TwSimTcp, AConnectionDroppedMidReplyIsAVanishedPortThatReopens) {
  for (const char* kind : {"--tcp", "--modbus-tcp"}) {
    SCOPED_TRACE(kind);
    auto& sim = Sim({kind, "0", "--drop-after", "1"});
    Tool tool(sim.SlavePath());
    ASSERT_TRUE(tool.Open());
    EXPECT_TRUE(IsTemperatureReply(tool.Ask(kReadTemperature)));
    int last = 0;
    const Bytes half = tool.Ask(kReadTemperature, &last);
    EXPECT_LT(half.size(), 7u);  // part of the answer at most (over MBAP: none, it was not whole)
    EXPECT_EQ(last, serial::kSioDeviceGone);
    EXPECT_EQ(tool.Lib().sio_close(1), 0);
    ASSERT_TRUE(tool.Open());
    EXPECT_TRUE(IsTemperatureReply(tool.Ask(kReadTemperature)));
    EXPECT_THAT(sim.Log(), HasSubstr("connection dropped halfway through an answer"));
  }
}

TEST_F(TwSimTcp, ASecondToolIsTurnedAwayWhileTheFirstIsServed) {
  auto& sim = Sim({"--tcp", "0"});
  Tool first(sim.SlavePath());
  Tool second(sim.SlavePath());
  ASSERT_TRUE(first.Open());
  ASSERT_TRUE(IsTemperatureReply(first.Ask(kReadTemperature)));
  ASSERT_TRUE(second.Open());  // the kernel accepts; the server closes it
  // The close may already be in when the request goes out: the write then sees the link gone,
  // otherwise the read does. Either way no answer comes.
  const int written = second.Lib().sio_write(1, kReadTemperature.data(),
                                             static_cast<int>(kReadTemperature.size()));
  EXPECT_THAT(written, ::testing::AnyOf(static_cast<int>(kReadTemperature.size()),
                                        serial::kSioDeviceGone));
  std::uint8_t buffer[64];
  EXPECT_EQ(second.Lib().sio_WaitRead(1, buffer, sizeof buffer, 2000), serial::kSioDeviceGone);
  EXPECT_TRUE(IsTemperatureReply(first.Ask(kReadTemperature)));
  EXPECT_THAT(sim.Log(), HasSubstr("connection refused: one tool is served already"));
}

TEST_F(TwSimTcp, BehindAnIndependentRfc2217ServerTheToolSetsTheLine) {
  auto& sim = Sim({});
  const std::uint16_t port = e2e::FreeTcpPort();
  ASSERT_TRUE(e2e::Rfc2217Server::Present()) << "python3-serial is missing";
  e2e::Rfc2217Server server(sim.SlavePath(), port);
  Tool tool("rfc2217://127.0.0.1:" + std::to_string(port));
  bool opened = false;
  // The server needs a moment to start listening: each try is a refused connect, at once.
  for (int i = 0; i < 100 && !opened; ++i) {
    opened = tool.Lib().sio_open(1) == 0;
    if (opened || tool.Lib().LastOpenFailure().detail.find("refused") == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(opened) << tool.Lib().LastOpenFailure().detail;
  ASSERT_TRUE(tool.SetRate(9600));
  EXPECT_EQ(tool.Lib().sio_getbaud(1), 9600);
  EXPECT_EQ(tool.Lib().sio_flowctrl(1, 0), 0);
  EXPECT_TRUE(IsTemperatureReply(tool.Ask(kReadTemperature)));
  // The server sets its pty to 19200, where the module (at 9600) does not hear the tool.
  ASSERT_TRUE(tool.SetRate(19200));
  EXPECT_TRUE(tool.Ask(kReadTemperature, nullptr, 500).empty());
  ASSERT_TRUE(tool.SetRate(9600));
  EXPECT_TRUE(IsTemperatureReply(tool.Ask(kReadTemperature)));
  EXPECT_THAT(sim.Log(), HasSubstr("rx ignored"));
}

}  // namespace
