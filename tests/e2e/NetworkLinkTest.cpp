// The real window against tw17-sim behind each kind of network link (tw17-sim --tcp and
// --modbus-tcp), COM1 mapped to the simulator's address through TW17_SERIAL_PORTS: the port is
// listed with its address as the tip, reads show the module's values and the monitor box its
// RTU frames, a gateway's exception is shown in words, and a link lost mid-answer is reported as
// a vanished port that opens again.
#include <QComboBox>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "E2eFixture.h"
#include "Rfc2217Server.h"

namespace e2e {
namespace {

class NetworkLink : public E2eTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NetworkLink, TheWindowReadsTheModuleAndShowsRtuFrames) {
  ASSERT_NO_FATAL_FAILURE(StartOpen({GetParam(), "0"}));
  auto* ports = qobject_cast<QComboBox*>(window->Control("ComboPort"));
  ASSERT_NE(ports, nullptr);
  EXPECT_EQ(ports->itemData(0, Qt::ToolTipRole).toString().toStdString(), sim->SlavePath());
  const auto reply = PressAndAwaitReply("Command8");
  ASSERT_TRUE(reply) << Monitor();
  EXPECT_EQ(reply->substr(0, 9), "01 03 02 ");  // the RTU frame, whatever carried it
  const auto value = Tenths("TC");
  ASSERT_TRUE(value) << Text("TC");
  EXPECT_GE(*value, kTemperatureLo);
  EXPECT_LE(*value, kTemperatureHi);
}

TEST_P(NetworkLink, ALinkLostMidAnswerIsAVanishedPortThatOpensAgain) {
  ASSERT_NO_FATAL_FAILURE(StartOpen({GetParam(), "0", "--drop-after", "1"}));
  ASSERT_TRUE(PressAndAwaitReply("Command8")) << Monitor();
  Click("Command8");
  ASSERT_TRUE(WaitFor([this] { return !window->oComm()->PortOpen(); }, kReplyWaitMs)) << Monitor();
  EXPECT_EQ(CountOf(Monitor(), "串口已断开"), 1) << Monitor();
  ASSERT_NO_FATAL_FAILURE(OpenCom1("9600"));
  // Over a transparent link the torn answer's first bytes reached the port object before the
  // loss; the open drops them, so the first reply after it is whole.
  const auto again = PressAndAwaitReply("Command8");
  EXPECT_TRUE(again) << Monitor();
  if (again) {
    EXPECT_EQ(again->substr(0, 9), "01 03 02 ");
  }
}

INSTANTIATE_TEST_SUITE_P(Links, NetworkLink, ::testing::Values("--tcp", "--modbus-tcp"),
                         [](const auto& info) {
                           return std::string(info.param) == "--tcp" ? "RtuOverTcp" : "ModbusTcp";
                         });

TEST_F(E2eTest, AGatewaysException0BIsShownInWords) {
  ASSERT_NO_FATAL_FAILURE(StartOpen({"--modbus-tcp", "0", "--station", "9", "--gateway-timeout", "200"}));
  const auto reply = PressAndAwaitReply("Command8");
  ASSERT_TRUE(reply) << Monitor();
  EXPECT_EQ(*reply, "01 83 0B 00 F7");
  EXPECT_NE(Monitor().find("网关目标设备无应答"), std::string::npos) << Monitor();
}

// Over RFC 2217 the panel's rate reaches the far pty: the module answers at its own rate only.
TEST_F(E2eTest, OverRfc2217ThePanelsRateIsTheFarLines) {
  ASSERT_TRUE(Rfc2217Server::Present()) << "python3-serial is missing";
  ASSERT_NO_FATAL_FAILURE(StartSim({"--baud", "19200"}));
  const std::uint16_t port = FreeTcpPort();
  Rfc2217Server server(sim->SlavePath(), port);
  com1Path = "rfc2217://127.0.0.1:" + std::to_string(port);
  ASSERT_NO_FATAL_FAILURE(StartWindow());
  window->SetText("Slaveaddr", "1");
  // The server listens a moment after its start.
  for (int i = 0; i < 50 && !window->oComm()->PortOpen(); ++i) {
    ASSERT_TRUE(window->SetListIndex("ComboPort", 0));
    ASSERT_TRUE(window->SelectListText("Combt", "9600"));
    Click("cmdOpenPort");
    if (!window->oComm()->PortOpen()) QTest::qWait(100);
  }
  ASSERT_TRUE(window->oComm()->PortOpen()) << Monitor();
  EXPECT_TRUE(PressAndSeeNoReply("Command8")) << Monitor();  // the pty is at 9600 now
  Click("cmdClosePort");
  ASSERT_NO_FATAL_FAILURE(OpenCom1("19200"));
  const auto reply = PressAndAwaitReply("Command8");
  ASSERT_TRUE(reply) << Monitor();
  EXPECT_EQ(reply->substr(0, 9), "01 03 02 ");
}

}  // namespace
}  // namespace e2e
