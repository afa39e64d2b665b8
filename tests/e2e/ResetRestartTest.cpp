// The reset of the communication parameters (taken only within two seconds of power-up) and
// the restart of the module, against a fresh simulator each, over a real pty.
#include <chrono>

#include "E2eFixture.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

// The module takes the reset within 2000 ms of power-up; power-up follows the spawn.
constexpr milliseconds kResetWindow{2000};

class Reset : public E2eTest {
 protected:
  milliseconds SinceSpawn() const {
    return std::chrono::duration_cast<milliseconds>(SimProcess::Clock::now() - sim->SpawnedAt());
  }
  // The echo of the reset guard 0xAA55 to 0x0109.
  static std::string ResetEcho() { return FrameHex({0x01, 0x06, 0x01, 0x09, 0xAA, 0x55}); }
};

// The module is started with even parity (a pty carries no parity, so the tool still reaches
// it at None): the reset must bring it back to 8 N 1.
TEST_F(Reset, WithinTwoSecondsOfPowerUpIsConfirmed) {
  ASSERT_NO_FATAL_FAILURE(StartOpen({"--parity", "even"}));
  dialogs.Expect({"复位成功", "", platform::MsgIcon::None});
  const milliseconds pressedAt = SinceSpawn();
  RecordProperty("pressed_after_spawn_ms", static_cast<int>(pressedAt.count()));
  ASSERT_LT(pressedAt, kResetWindow - milliseconds(300))
      << "the window took too long to open the port; the reset would come too late";
  // Nothing has shown yet whether the line echoes: a read of the station address goes first,
  // then the reset.
  EXPECT_EQ(PressAndAwaitReply("Command25"), FrameHex({0x01, 0x03, 0x02, 0x00, 0x01}));
  ASSERT_TRUE(WaitFor([&] { return LastReceived() == ResetEcho(); }, kReplyWaitMs)) << Monitor();
  EXPECT_EQ(dialogs.Shown().size(), 1u);
  // The log line follows the box.
  EXPECT_EQ(LastReceived(), ResetEcho());

  ASSERT_TRUE(PressAndAwaitReply("Command55").has_value());
  EXPECT_EQ(Text("usart_PS"), "NONE");
  ASSERT_TRUE(PressAndAwaitReply("Command20").has_value());
  EXPECT_EQ(Text("fhGPRSaddr"), "1");
  ASSERT_TRUE(PressAndAwaitReply("Command7").has_value());
  EXPECT_EQ(Text("bt"), "9600");
}

// The same rule with the window shortened, so the test need not wait two seconds.
TEST_F(Reset, AfterTheWindowIsRefused) {
  constexpr milliseconds kShortWindow{200};
  ASSERT_NO_FATAL_FAILURE(StartOpen({"--parity", "even", "--reset-window-ms", "200"}));
  // The module powered up before it printed its path, so before StartOpen returned: time
  // counted from here is never more than its uptime.
  const auto openedAt = SimProcess::Clock::now();
  const auto pastWindow = [&] { return SimProcess::Clock::now() - openedAt > kShortWindow; };
  ASSERT_TRUE(QTest::qWaitFor(pastWindow, static_cast<int>(kShortWindow.count()) + 1000));
  // Exception 02, written out by hand; no box (the recorder fails the test on any).
  EXPECT_EQ(PressAndAwaitReply("Command25"), FrameHex({0x01, 0x03, 0x02, 0x00, 0x01}));
  ASSERT_TRUE(WaitFor([&] { return LastReceived() == "01 86 02 C3 A1"; }, kReplyWaitMs)) << Monitor();
  EXPECT_TRUE(dialogs.Shown().empty());
  ASSERT_TRUE(PressAndAwaitReply("Command55").has_value());
  EXPECT_EQ(Text("usart_PS"), "EVEN") << "the parity was not reset";
}

class Restart : public E2eTest {};

// Station address and rate are stored at once but take effect only when the module restarts.
TEST_F(Restart, BootsWithTheStoredStationAndRate) {
  ASSERT_NO_FATAL_FAILURE(StartOpen());
  window->SetText("fhGPRSaddr", "2");
  ASSERT_TRUE(PressAndAwaitReply("Command21").has_value());
  ASSERT_TRUE(window->SelectListText("bt", "19200"));
  ASSERT_TRUE(PressAndAwaitReply("Command6").has_value());
  ASSERT_TRUE(PressAndAwaitReply("Command8").has_value()) << "still station 1 at 9600";

  // The restart guard 0x55AA to 0x0025 is echoed at the old settings, then the module boots.
  EXPECT_EQ(PressAndAwaitReply("Command38"), FrameHex({0x01, 0x06, 0x00, 0x25, 0x55, 0xAA}));
  ASSERT_TRUE(WaitFor([&] { return sim->Log().find("module now station 2 at 19200") !=
                                   std::string::npos; },
                      kReplyWaitMs))
      << sim->Log();

  window->SetText("Slaveaddr", "2");
  EXPECT_TRUE(PressAndSeeNoReply("Command8")) << "the module no longer listens at 9600";
  EXPECT_EQ(Text("TC"), "");

  ASSERT_NO_FATAL_FAILURE(Click("cmdClosePort"));
  ASSERT_NO_FATAL_FAILURE(OpenCom1("19200"));
  window->SetText("Slaveaddr", "1");
  EXPECT_TRUE(PressAndSeeNoReply("Command8")) << "station 1 is gone";
  window->SetText("Slaveaddr", "2");
  const auto reply = PressAndAwaitReply("Command8");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->substr(0, 8), "02 03 02");
  const auto temperature = Tenths("TC");
  ASSERT_TRUE(temperature.has_value()) << Text("TC");
  EXPECT_GE(*temperature, kTemperatureLo);
  EXPECT_LE(*temperature, kTemperatureHi);
  ASSERT_TRUE(PressAndAwaitReply("Command20").has_value());
  EXPECT_EQ(Text("fhGPRSaddr"), "2");
}

}  // namespace
}  // namespace e2e
