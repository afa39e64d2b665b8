// The module's automatic sending, switched on and off through the window over a real pty. The
// unasked frames are logged each on its own line and decoded into TC, whatever was pressed; a
// read of a setting waits for automatic sending to be switched off.
#include <QColor>
#include <algorithm>

#include "E2eFixture.h"
#include "pipeline/Protocol.h"
#include "ui_qt/ShapeCircle.h"

namespace e2e {
namespace {

// The module's default interval: 10 tenths of a second.
constexpr int kIntervalMs = 1000;

class AutoSend : public E2eTest {
 protected:
  std::size_t AutoFrames() const { return sim->LoggedFrames("tx auto ").size(); }
  bool SentByModule(const std::string& hex) const {
    const auto frames = sim->LoggedFrames("tx auto ");
    return std::find(frames.begin(), frames.end(), hex) != frames.end();
  }
  std::size_t Requests() const { return sim->LoggedFrames("rx ").size(); }
};

TEST_F(AutoSend, OnForTwoSecondsThenOff) {
  ASSERT_NO_FATAL_FAILURE(StartOpen());
  window->SetText("TC", "");

  // On: the echo, written out by hand. Nothing is read, yet TC follows the module's frames.
  ASSERT_EQ(PressAndAwaitReply("Command19"), "01 06 00 0E 00 01 29 C9");
  const int afterEcho = ReceivedCount();
  ASSERT_TRUE(WaitFor([&] { return ReceivedCount() >= afterEcho + 2; }, 2 * kIntervalMs + 1500))
      << "two automatic frames within two seconds and a reply delay";
  const std::string logged = LastReceived();
  EXPECT_TRUE(SentByModule(logged)) << logged << " is not a frame the module sent on its own";
  // Protocol 1: a reply-shaped frame of register 0.
  EXPECT_EQ(logged.substr(0, 8), "01 03 02");
  auto temperature = Tenths("TC");
  ASSERT_TRUE(temperature.has_value()) << Text("TC");
  EXPECT_GE(*temperature, kTemperatureLo);
  EXPECT_LE(*temperature, kTemperatureHi);

  // A read of another register meanwhile is not sent: an automatic frame could pass for its
  // reply. The monitor box says why, its field stays cleared, and TC keeps following.
  const std::size_t requests = Requests();
  ASSERT_NO_FATAL_FAILURE(Click("Command20"));
  EXPECT_EQ(CountOf(Monitor(), pipeline::kAutoSendBlocksReadText), 1);
  window->SetText("TC", "");
  const int received = ReceivedCount();
  ASSERT_TRUE(WaitFor([&] { return !Text("TC").empty(); }, kIntervalMs + 1500))
      << "an unasked frame decoded into TC";
  EXPECT_EQ(Requests(), requests) << "nothing was asked meanwhile";
  EXPECT_GT(ReceivedCount(), received);
  EXPECT_TRUE(SentByModule(LastReceived())) << LastReceived();
  EXPECT_EQ(Text("fhGPRSaddr"), " ");
  temperature = Tenths("TC");
  ASSERT_TRUE(temperature.has_value()) << Text("TC");
  EXPECT_GE(*temperature, kTemperatureLo);
  EXPECT_LE(*temperature, kTemperatureHi);

  // Off: once the module has echoed it, no frame comes on its own for longer than an interval.
  ASSERT_NO_FATAL_FAILURE(Click("Command22"));
  ASSERT_TRUE(WaitFor(
      [&] {
        const auto tx = sim->LoggedFrames("tx ");
        return std::find(tx.begin(), tx.end(), "01 06 00 0E 00 00 E8 09") != tx.end();
      },
      kReplyWaitMs));
  const std::size_t autoFrames = AutoFrames();
  EXPECT_FALSE(WaitFor([&] { return AutoFrames() > autoFrames; }, kIntervalMs + 500));

  // The register reads 0 now: the indicator turns black.
  ASSERT_TRUE(PressAndAwaitReply("Command2").has_value());
  auto* shape = dynamic_cast<ui_qt::ShapeCircle*>(window->Control("autosenden"));
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->Fill(), QColor(0, 0, 0));
  // And a read of the station is answered into its field.
  ASSERT_EQ(PressAndAwaitReply("Command20"), FrameHex({0x01, 0x03, 0x02, 0x00, 0x01}));
  EXPECT_EQ(Text("fhGPRSaddr"), "1");
}

TEST_F(AutoSend, SecondProtocolSendsRegistersZeroToFour) {
  ASSERT_NO_FATAL_FAILURE(StartOpen());
  ASSERT_TRUE(window->SelectListText("protocol", "协议2"));
  ASSERT_TRUE(PressAndAwaitReply("Command3").has_value());
  ASSERT_EQ(PressAndAwaitReply("Command19"), "01 06 00 0E 00 01 29 C9");
  const int afterEcho = ReceivedCount();
  ASSERT_TRUE(WaitFor([&] { return ReceivedCount() > afterEcho; }, kIntervalMs + 1500));
  const std::string frame = LastReceived();
  EXPECT_TRUE(SentByModule(frame)) << frame;
  // Five registers: 01 03 0A, ten data bytes, CRC.
  EXPECT_EQ(frame.substr(0, 8), "01 03 0A");
  EXPECT_EQ(frame.size(), 15u * 3 - 1) << frame;
}

}  // namespace
}  // namespace e2e
