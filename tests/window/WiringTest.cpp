// The window's buttons and lists reach the module protocol and the detector: every read and
// every fixed command is clicked through the window model and its frame checked on the line.
#include "ModelFixture.h"
#include "codec/FrameCodec.h"
#include "pipeline/CommandTables.h"
#include "pipeline/Protocol.h"
#include "window/Layout.h"

namespace windowtest {
namespace {

using testsupport::LineSettings;

class WiringTest : public ModelTest {
 protected:
  void SetUp() override {
    library.AddPort(1);
    peer = &library.Attach(1, LineSettings{9600, serial::kDataBits8});
    Start();
    window->SetText("Slaveaddr", "1");
    Open(0, "9600");
    ASSERT_TRUE(library.IsOpen(1));
  }
  // The last request the module got, after its line time.
  codec::Bytes LastRequest() {
    time.AdvanceBy(50);
    return peer->Received().empty() ? codec::Bytes{} : peer->Received().back();
  }
  static codec::Bytes Frame(std::initializer_list<std::uint8_t> bytes) {
    codec::Bytes frame(bytes);
    codec::AppendCRC(frame);
    return frame;
  }

  testsupport::SimPeer* peer = nullptr;
};

TEST_F(WiringTest, LayoutButtonsAreExactlyTheProtocolsAndTheWindowsOwn) {
  Names protocolButtons;
  for (std::string_view name : pipeline::Protocol::ButtonNames()) protocolButtons.emplace(name);
  Names layoutButtons;
  for (const auto& c : window::kMainLayout) {
    if (c.kind == window::ControlKind::Button && !window::IsWindowButton(c.name)) {
      layoutButtons.emplace(c.name);
    }
  }
  EXPECT_EQ(layoutButtons, protocolButtons);
  EXPECT_EQ(protocolButtons.size(), 43u);
}

TEST_F(WiringTest, EveryReadButtonSendsItsRequest) {
  for (const pipeline::ReadCommand& row : pipeline::kReadCommands) {
    SCOPED_TRACE(std::string(row.button));
    Click(std::string(row.button));
    const auto hi = static_cast<std::uint8_t>(row.reg >> 8);
    const auto lo = static_cast<std::uint8_t>(row.reg & 0xFF);
    EXPECT_EQ(LastRequest(), Frame({0x01, 0x03, hi, lo, 0x00, 0x01}));
    EXPECT_EQ(window->Protocol()->ReplyKind(), row.kind);
  }
}

TEST_F(WiringTest, EveryFixedCommandSendsItsValue) {
  for (const pipeline::WriteCommand& row : pipeline::kWriteCommands) {
    if (row.source != device::ValueSource::Fixed) continue;
    SCOPED_TRACE(std::string(row.button));
    Click(std::string(row.button));
    if (row.kind == device::kResetConfirmKind) {
      // Nobody answers here, so nothing shows whether the line echoes: the reset goes out once
      // a read of the station address has been given up, and the late replies of the writes
      // before it can no longer come.
      EXPECT_EQ(LastRequest(), Frame({0x01, 0x03, 0x00, 0x01, 0x00, 0x01}));
      time.AdvanceBy(pipeline::ReplyMatcher::kExpiryMs + pipeline::ReplyMatcher::kLateWaitMs + 100);
    }
    EXPECT_EQ(LastRequest(),
              Frame({0x01, 0x06, static_cast<std::uint8_t>(row.reg >> 8),
                     static_cast<std::uint8_t>(row.reg & 0xFF),
                     static_cast<std::uint8_t>(row.fixedValue >> 8),
                     static_cast<std::uint8_t>(row.fixedValue & 0xFF)}));
  }
}

TEST_F(WiringTest, SetButtonsTakeTheirValuesFromTheWindow) {
  ASSERT_TRUE(window->SelectListText("bt", "9600"));
  Click("Command6");
  EXPECT_EQ(LastRequest(), Frame({0x01, 0x06, 0x00, 0x03, 0x00, 0x05}));
  window->SetText("tadjust", "-0.5");
  Click("Command9");
  EXPECT_EQ(LastRequest(), Frame({0x01, 0x06, 0x00, 0x04, 0xFF, 0xFB}));
}

TEST_F(WiringTest, BtGuardRunsOnProgramAndUserChanges) {
  EXPECT_TRUE(window->SetListIndex("bt", 8));
  EXPECT_EQ(window->Text("bt"), "9600");
  window->Pick("bt", 8);  // as a pick in the list does
  EXPECT_EQ(window->ListIndex("bt"), 5);

}

TEST_F(WiringTest, ReplyIsDecodedIntoTheWindow) {
  peer->OnReceive([this](const codec::Bytes&) {
    peer->SendAfter(20, Frame({0x01, 0x03, 0x02, 0x00, 0xFD}));
  });
  Click("Command8");
  time.AdvanceBy(1000);
  EXPECT_EQ(window->Text("TC"), "25.3");
  EXPECT_TRUE(window->Text("txtMonitor").find("接收: ") != std::string::npos);
}

// Through the window model both front ends share: while the module sends its temperature on
// its own in 协议1, a read of a setting goes nowhere and the monitor box says why; once 关闭自动发送
// is answered, it goes out and is decoded.
TEST_F(WiringTest, AReadOfASettingWaitsForAutomaticSendingToBeSwitchedOff) {
  bool sending = true;
  peer->OnReceive([this, &sending](const codec::Bytes& request) {
    if (request[1] == 0x06) {
      sending = request[5] != 0;
      peer->SendAfter(5, request);
    } else if (request[1] == 0x03 && request[3] == 0x01) {
      peer->SendAfter(5, Frame({0x01, 0x03, 0x02, 0x00, 0x07}));  // the station register: 7
    }
  });
  for (int i = 0; i < 3 && sending; ++i) {
    peer->Send(Frame({0x01, 0x03, 0x02, 0x00, 0xFA}));
    time.AdvanceBy(1000);
  }
  EXPECT_EQ(window->Text("TC"), "25");
  const std::size_t requests = peer->Received().size();
  Click("Command20");
  time.AdvanceBy(1000);
  EXPECT_EQ(peer->Received().size(), requests);
  EXPECT_NE(Monitor().find(std::string(pipeline::kAutoSendBlocksReadText)), std::string::npos);
  EXPECT_EQ(window->Text("fhGPRSaddr"), " ");

  Click("Command22");
  time.AdvanceBy(1000);
  ASSERT_FALSE(sending);
  Click("Command20");
  time.AdvanceBy(1000);
  EXPECT_EQ(window->Text("fhGPRSaddr"), "7");
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(WiringTest, ClosedPortRefusesWithTheMessage) {
  Click("cmdClosePort");
  dialogs.Expect({"串口未打开!", "", platform::MsgIcon::Information});
  Click("Command8");
}

TEST_F(WiringTest, AutoFindLocksTheWindowUntilTheDetectionEnds) {
  Click("cmdClosePort");
  const bool setButtonEnabled = window->IsEnabled("Command6");
  Click("Command1");
  ASSERT_NE(window->Detection(), nullptr);
  EXPECT_TRUE(window->Detection()->Detecting());
  EXPECT_EQ(window->Protocol()->ReplyKind(), -1);
  EXPECT_FALSE(window->IsEnabled("Command1"));
  EXPECT_FALSE(window->IsEnabled("Command8"));
  EXPECT_FALSE(window->IsEnabled("cmdOpenPort"));
  ASSERT_TRUE(time.RunUntil([this] { return !window->Detection()->Detecting(); }, 30 * 60 * 1000));
  EXPECT_TRUE(window->IsEnabled("Command1"));
  EXPECT_TRUE(window->IsEnabled("Command8"));
  EXPECT_EQ(window->IsEnabled("Command6"), setButtonEnabled);
  EXPECT_TRUE(window->Text("txtMonitor").find("检测完成!") != std::string::npos);
}

}  // namespace
}  // namespace windowtest
