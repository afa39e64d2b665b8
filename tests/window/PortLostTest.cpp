// A port that vanishes while open: the window returns to Closed, logs "串口已断开" once, shows no
// box and opens the port again once it is back. In virtual time on the simulated line, and
// during a detection. (The Qt front end's own test runs this on a real pseudo-terminal.)
#include "ModelFixture.h"
#include "codec/FrameCodec.h"


namespace windowtest {
namespace {

using testsupport::LineSettings;
using testsupport::SioOp;

constexpr const char* kLostLine = "串口已断开";

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

codec::Bytes WithCrc(codec::Bytes bytes) {
  codec::AppendCRC(bytes);
  return bytes;
}

class PortLostTest : public ModelTest {
 protected:
  void SetUp() override {
    library.AddPort(1, "/dev/ttyUSB0");
    library.AddPort(2, "/dev/ttyUSB1");
    peer = &library.Attach(1, LineSettings{9600, serial::kDataBits8});
    Start();
    window->SetText("Slaveaddr", "1");
  }

  testsupport::SimPeer* peer = nullptr;
};

TEST_F(PortLostTest, UnplugReturnsToClosedWithOneLineAndNoBox) {
  Open(0, "9600");
  ASSERT_EQ(EnabledPanelControls(), kOpenState);

  library.Unplug(1);
  time.AdvanceBy(50);  // the next poll finds it gone
  EXPECT_FALSE(window->oComm()->PortOpen());
  EXPECT_FALSE(library.IsOpen(1));
  EXPECT_EQ(EnabledPanelControls(), kClosedState);
  EXPECT_TRUE(Monitor().ends_with(std::string("\r\n") + kLostLine + "\r\n")) << Monitor();

  // Ten minutes later: still one line, no box, no attempt to reopen, and the poll reads at its
  // own pace (no busy loop).
  library.ClearCalls();
  time.AdvanceBy(10 * 60 * 1000);
  EXPECT_EQ(Occurrences(Monitor(), kLostLine), 1u);
  EXPECT_TRUE(dialogs.Shown().empty());
  EXPECT_EQ(library.CountOf(SioOp::Open), 0u);
  EXPECT_LE(library.CountOf(SioOp::Read), 10u * 60 * 1000 / 50 + 1);

  // A request now is refused as on a closed port; the user asked for it, so its box is right.
  dialogs.Expect({"串口未打开!", "", platform::MsgIcon::Information});
  Click("Command8");

  window->close();
  EXPECT_EQ(window->oComm(), nullptr);
}

TEST_F(PortLostTest, PortOpensAgainOnceItIsBackAndTheLineWorks) {
  Open(0, "19200", 1, 2);
  library.Unplug(1);
  time.AdvanceBy(50);
  ASSERT_EQ(EnabledPanelControls(), kClosedState);

  // Before it is back the open fails silently, and the line settings stay changeable.
  Open(0, "9600");
  EXPECT_FALSE(window->oComm()->PortOpen());
  EXPECT_EQ(EnabledPanelControls(), kOpenFailedState);

  library.AddPort(1, "/dev/ttyUSB0");
  Open(0, "9600");
  ASSERT_TRUE(window->oComm()->PortOpen());
  EXPECT_EQ(EnabledPanelControls(), kOpenState);
  EXPECT_EQ(library.Line(1), (LineSettings{9600, serial::kDataBits8}));

  peer->OnReceive([this](const codec::Bytes&) {
    peer->SendAfter(20, WithCrc({0x01, 0x03, 0x02, 0x00, 0xFD}));
  });
  Click("Command8");
  time.AdvanceBy(1000);
  EXPECT_EQ(window->Text("TC"), "25.3");
  EXPECT_EQ(Occurrences(Monitor(), kLostLine), 1u);
}

// A link torn in the middle of an answer and opened again at once (a network port's server
// back within the burst's 100 ms): the first reply after the open is read on its own. Before,
// the torn answer's bytes were still gathered and the reply was read glued to them.
TEST_F(PortLostTest, TheFirstReplyAfterAReopenIsNotGluedToATornAnswer) {
  Open(0, "9600");
  peer->OnReceive([this](const codec::Bytes&) { peer->SendAfter(20, {0x01, 0x03, 0x02}); });
  Click("Command8");
  ASSERT_TRUE(time.RunUntil([this] { return window->oComm()->DataLen() == 3; }, 1000));
  library.Unplug(1);
  ASSERT_TRUE(time.RunUntil([this] { return !window->oComm()->PortOpen(); }, 100));
  library.AddPort(1, "/dev/ttyUSB0");
  peer = &library.Attach(1, LineSettings{9600, serial::kDataBits8});
  Open(0, "9600");
  ASSERT_TRUE(window->oComm()->PortOpen());
  peer->OnReceive([this](const codec::Bytes&) {
    peer->SendAfter(20, WithCrc({0x01, 0x03, 0x02, 0x00, 0xFD}));
  });
  Click("Command8");
  time.AdvanceBy(1000);
  EXPECT_EQ(window->Text("TC"), "25.3") << Monitor();
  EXPECT_EQ(Occurrences(Monitor(), "01 03 02 01 03 02"), 0u) << Monitor();
}

TEST_F(PortLostTest, ReplyGatheredBeforeTheLossIsStillDecoded) {
  Open(0, "9600");
  const codec::Bytes reply = WithCrc({0x01, 0x03, 0x02, 0x00, 0xFD});
  peer->OnReceive([&](const codec::Bytes&) { peer->SendAfter(20, reply); });
  Click("Command8");
  ASSERT_TRUE(time.RunUntil([this] { return window->oComm()->DataLen() == 7; }, 1000));
  library.Unplug(1);  // before the silence that completes the reply
  time.AdvanceBy(1000);
  EXPECT_EQ(window->Text("TC"), "25.3");
  const std::string monitor = Monitor();
  const auto lost = monitor.find(kLostLine);
  const auto received = monitor.find("接收: \r\n01 03 02 00 FD");
  ASSERT_NE(lost, std::string::npos);
  ASSERT_NE(received, std::string::npos);
  EXPECT_LT(lost, received);
  EXPECT_EQ(EnabledPanelControls(), kClosedState);
}

// During a detection the detector owns the port: the loss is logged, the panel stays locked,
// the detection goes on to the next port and finds the module there, and its end unlocks the
// window in the Closed state.
TEST_F(PortLostTest, LossDuringADetectionLeavesItToTheDetector) {
  testsupport::SimPeer& module = library.Attach(2, LineSettings{9600, serial::kDataBits8});
  const codec::Bytes probe = WithCrc({0x00, 0x03, 0x00, 0x00, 0x00, 0x05});
  const codec::Bytes answer =
      WithCrc({0x00, 0x03, 0x0A, 0x01, 0x2C, 0x00, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x02});
  module.OnReceive([&](const codec::Bytes& bytes) {
    if (bytes == probe) module.SendAfter(20, answer);
  });

  Click("Command1");
  ASSERT_TRUE(window->Detection()->Detecting());
  ASSERT_TRUE(time.RunUntil([this] { return library.IsOpen(1); }, 5000));
  const Names lockedPanel = EnabledPanelControls();
  ASSERT_EQ(lockedPanel.count("cmdOpenPort"), 0u);
  library.Unplug(1);
  ASSERT_TRUE(time.RunUntil([this] { return Occurrences(Monitor(), kLostLine) == 1; }, 1000));
  EXPECT_TRUE(window->Detection()->Detecting());
  EXPECT_EQ(EnabledPanelControls(), lockedPanel);  // the loss unlocked nothing
  EXPECT_FALSE(window->IsEnabled("Command8"));

  ASSERT_TRUE(time.RunUntil([this] { return !window->Detection()->Detecting(); },
                            30 * 60 * 1000));
  const std::string monitor = Monitor();
  EXPECT_EQ(Occurrences(monitor, kLostLine), 1u);
  EXPECT_NE(monitor.find("完成检测: COM-2, 波特率 = 9600, 通讯正常"), std::string::npos);
  EXPECT_NE(monitor.find("检测完成!"), std::string::npos);
  EXPECT_EQ(window->Text("ComboPort"), "COM2");
  EXPECT_EQ(window->Text("Combt"), "9600");
  EXPECT_EQ(EnabledPanelControls(), kClosedState);
  EXPECT_TRUE(window->IsEnabled("Command8"));
  EXPECT_TRUE(dialogs.Shown().empty());

  // The found port opens.
  Click("cmdOpenPort");
  EXPECT_TRUE(library.IsOpen(2));
  EXPECT_EQ(EnabledPanelControls(), kOpenState);
}

}  // namespace
}  // namespace windowtest
