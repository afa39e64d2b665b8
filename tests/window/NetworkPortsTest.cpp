// Network ports the window's settings name (NetworkPorts): listed beside the local ports with
// their address as the tip, a malformed entry told in the monitor box and not listed, and a
// port that does not connect says why; a port opened over tcp:// to a far end on this host
// reads the module's answer. The same on Windows (Winsock, under Wine).
#include "ModelFixture.h"
#include "codec/FrameCodec.h"
#include "serial/net/NetSerialLibrary.h"
#include "support/TcpFarEnd.h"
#include "window/PortList.h"

namespace windowtest {
namespace {

class NetworkPortsTest : public ModelTest {
 protected:
  // The window on a library of network ports alone (their connect time-out 200 ms).
  void StartNetwork() {
    net = std::make_unique<serial::net::NetSerialLibrary>(std::map<int, serial::net::NetAddress>{}, nullptr, 200);
    window = std::make_unique<FakeWindow>(window::frmMainSeams{
        .library = *net,
        .clock = time,
        .makeTimer = [this] { return std::make_unique<testsupport::VirtualTimer>(time); },
        .dialogs = dialogs,
        .settings = store,
        .pump = pump,
        .appName = "tw17",
    });
    window->ShowWindow();
  }
  // The window goes before its library does.
  void TearDown() override { window.reset(); }
  std::unique_ptr<serial::net::NetSerialLibrary> net;
};

TEST_F(NetworkPortsTest, TheSettingsNetworkPortsAreListedWithTheirAddressAsTheTip) {
  store.SetConfig("NetworkPorts", "5=tcp://10.0.0.7:4001, 6=modbus-tcp://gw:502#3,7=tcp://nohost,5=tcp://x:1");
  StartNetwork();
  ASSERT_EQ(window->ListCount("ComboPort"), 2);
  EXPECT_EQ(window->ListItem("ComboPort", 0), "COM5");
  EXPECT_EQ(window->EntryTip("ComboPort", 0), "tcp://10.0.0.7:4001");
  EXPECT_EQ(window->ListItem("ComboPort", 1), "COM6");
  EXPECT_EQ(window->EntryTip("ComboPort", 1), "modbus-tcp://gw:502#3");
  EXPECT_NE(Monitor().find("\"7=tcp://nohost\""), std::string::npos) << Monitor();
  EXPECT_NE(Monitor().find("\"5=tcp://x:1\""), std::string::npos) << Monitor();
  EXPECT_TRUE(net->FixedLine(5));
}

TEST_F(NetworkPortsTest, ANetworkPortThatDoesNotConnectSaysWhy) {
  store.SetConfig("NetworkPorts", "3=tcp://no-such-host.invalid:4001");
  StartNetwork();
  Open(0, "9600");
  EXPECT_FALSE(window->oComm()->PortOpen());
  EXPECT_NE(Monitor().find("tcp://no-such-host.invalid:4001: 未知主机"), std::string::npos) << Monitor();
}

TEST_F(NetworkPortsTest, APortOpenedOverTcpReadsTheModulesAnswer) {
  testsupport::TcpFarEnd far;
  const std::string address = "tcp://127.0.0.1:" + std::to_string(far.Port());
  store.SetConfig("NetworkPorts", "5=" + address);
  StartNetwork();
  window->SetText("Slaveaddr", "1");
  Open(0, "9600");
  ASSERT_TRUE(window->oComm()->PortOpen()) << Monitor();
  ASSERT_TRUE(far.Accept());
  Click("Command8");
  const codec::Bytes request = far.Received();
  ASSERT_EQ(request.size(), 8u);
  EXPECT_EQ(request[0], 0x01);
  EXPECT_EQ(request[1], 0x03);
  codec::Bytes reply = {0x01, 0x03, 0x02, 0x00, 0xFD};
  codec::AppendCRC(reply);
  ASSERT_TRUE(far.Send(reply));
  time.AdvanceBy(1000);
  EXPECT_EQ(window->Text("TC"), "25.3") << Monitor();

  // The server goes: a vanished port, as an unplugged adapter.
  far.Hangup();
  time.AdvanceBy(100);
  EXPECT_FALSE(window->oComm()->PortOpen());
  EXPECT_NE(Monitor().find("串口已断开"), std::string::npos) << Monitor();
}

// A gateway that could not reach the module answers with an exception of its own; the monitor
// box tells it in words.
TEST_F(NetworkPortsTest, AGatewaysOwnExceptionsAreShownInWords) {
  const struct {
    std::uint8_t code;
    const char* words;
  } kCases[] = {{0x0B, "网关目标设备无应答"}, {0x0A, "网关无法连通串口线路"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.words);
    testsupport::TcpFarEnd far;
    store.SetConfig("NetworkPorts", "6=modbus-tcp://127.0.0.1:" + std::to_string(far.Port()));
    StartNetwork();
    window->SetText("Slaveaddr", "1");
    Open(0, "9600");
    ASSERT_TRUE(window->oComm()->PortOpen()) << Monitor();
    ASSERT_TRUE(far.Accept());
    Click("Command8");
    const codec::Bytes request = far.Received();  // MBAP: transaction, protocol, length, unit, PDU
    ASSERT_EQ(request.size(), 12u);
    ASSERT_TRUE(far.Send({request[0], request[1], 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, c.code}));
    time.AdvanceBy(1000);
    EXPECT_NE(Monitor().find(c.words), std::string::npos) << Monitor();
    window.reset();
  }
}

TEST_F(NetworkPortsTest, ARefusedConnectionSaysSoAndOpensNothing) {
  const std::string address = "tcp://127.0.0.1:" + std::to_string(testsupport::TcpFarEnd::UnusedPort());
  store.SetConfig("NetworkPorts", "4=" + address);
  StartNetwork();
  Open(0, "9600");
  EXPECT_FALSE(window->oComm()->PortOpen());
  EXPECT_NE(Monitor().find(address + ": 连接被拒绝 (该端口无服务)"), std::string::npos) << Monitor();
}

}  // namespace
}  // namespace windowtest
