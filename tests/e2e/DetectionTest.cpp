// A detection started from Command1 finds the simulated module at 19200 baud on COM1: the
// tries below that rate time out for real, because the simulator answers only at its own rate.
#include <chrono>
#include <iostream>

#include "E2eFixture.h"
#include "codec/FrameCodec.h"

namespace e2e {
namespace {

constexpr std::string_view kDone = "检测完成!";
// Every try's time-out below 19200 (1200 + 600 + 300 + 150 + 100 + 100 ms), the first tick,
// the reply delay and the steps between: about 3.3 s. Room for a slow machine.
constexpr int kDetectionWaitMs = 12000;

class Detection : public E2eTest {};

TEST_F(Detection, FindsTheModuleAt19200OnCom1) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--baud", "19200"}));
  ASSERT_NO_FATAL_FAILURE(StartWindow());
  ASSERT_TRUE(window->SelectListText("Combt", "300"));

  const auto started = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(Click("Command1"));  // hidden, but a click runs its handler
  ASSERT_TRUE(WaitFor([&] { return Monitor().find(kDone) != std::string::npos; },
                      kDetectionWaitMs));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started)
                      .count();
  RecordProperty("detection_ms", static_cast<int>(ms));
  std::cout << "detection took " << ms << " ms\n";

  const std::string monitor = Monitor();
  std::string expected;
  for (const int rate : {300, 600, 1200, 2400, 4800, 9600}) {
    const std::string at = "COM-1, 波特率 = " + std::to_string(rate);
    expected += "开始检测: " + at + "\r\n完成检测: " + at + ", 通讯超时\r\n";
  }
  expected += "开始检测: COM-1, 波特率 = 19200\r\n收到: \r\n    ";
  const auto at = monitor.find(expected);
  ASSERT_NE(at, std::string::npos) << monitor;

  // The answer to the probe (station 0, five registers from 0): the module's own station, ten
  // data bytes, a right CRC.
  const auto answerAt = at + expected.size();
  const std::string answer = monitor.substr(answerAt, monitor.find("\r\n", answerAt) - answerAt);
  const auto bytes = codec::GetByteArrForHexString(answer, " ");
  ASSERT_TRUE(bytes.has_value()) << answer;
  ASSERT_EQ(bytes->size(), 15u) << answer;
  EXPECT_EQ(answer.substr(0, 8), "01 03 0A");
  EXPECT_EQ(codec::CheckCRC(*bytes, static_cast<std::int16_t>(bytes->size())), true);
  EXPECT_NE(monitor.find(answer + "\r\n完成检测: COM-1, 波特率 = 19200, 通讯正常\r\n" +
                         std::string(kDone) + "\r\n"),
            std::string::npos)
      << monitor;
  // The probe went out at each rate; the module heard only the one at its own.
  EXPECT_EQ(sim->LoggedFrames("rx "), std::vector<std::string>{"00 03 00 00 00 05 84 18"})
      << sim->Log();

  // The panel shows what was found; opening it there reaches the module.
  EXPECT_EQ(Text("ComboPort"), "COM1");
  EXPECT_EQ(Text("Combt"), "19200");
  EXPECT_TRUE(window->Control("Command1")->isEnabled());
  window->SetText("Slaveaddr", "1");
  ASSERT_NO_FATAL_FAILURE(Click("cmdOpenPort"));
  ASSERT_TRUE(window->oComm()->PortOpen());
  ASSERT_TRUE(PressAndAwaitReply("Command8").has_value());
  const auto temperature = Tenths("TC");
  ASSERT_TRUE(temperature.has_value()) << Text("TC");
  EXPECT_GE(*temperature, kTemperatureLo);
  EXPECT_LE(*temperature, kTemperatureHi);
}

}  // namespace
}  // namespace e2e
