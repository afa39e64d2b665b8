// Network ports the window's settings name (NetworkPorts): listed beside the local ports with
// their address as the tip, a malformed entry told in the monitor box and not listed, and a
// port that does not connect says why. POSIX, where the network links are built.
#if !defined(_WIN32)
#include "ModelFixture.h"
#include "serial/net/NetSerialLibrary.h"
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

}  // namespace
}  // namespace windowtest
#endif
