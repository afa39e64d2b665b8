// The real tw17ctl against a tw17-sim that misbehaves as real lines do, on pseudo-terminals in
// real time: a slow module, one that answers twice, automatic frames every 100 ms at an odd
// phase, a second station on the bus, and an echoing adapter with no module behind it. No run
// may print a value that is not the module's reply to its own request, nor report a success
// it did not have.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CtlProcess.h"
#include "SimProcess.h"

namespace clitest {
namespace {

using ::testing::HasSubstr;

// The last word of the line that starts with name (a register's value as read prints it).
std::string ValueOf(const std::string& out, const std::string& name) {
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with(name + " ")) continue;
    const auto end = line.find_last_not_of(' ');
    const auto start = line.find_last_of(' ', end);
    return line.substr(start + 1, end - start);
  }
  return "";
}

class CtlMisbehavingPeer : public ::testing::Test {
 protected:
  e2e::SimProcess& Sim(std::vector<std::string> args) {
    sim = std::make_unique<e2e::SimProcess>(TW17_SIM_PROGRAM, std::move(args));
    EXPECT_TRUE(sim->Started()) << sim->Error();
    return *sim;
  }
  CtlResult Ctl(std::vector<std::string> args, int waitMs = 30000) {
    return RunCtl(std::move(args), "1=" + sim->SlavePath(), waitMs);
  }
  std::string Id() const { return std::to_string(*sim->HardwareId()); }

  std::unique_ptr<e2e::SimProcess> sim;
};

TEST_F(CtlMisbehavingPeer, ASlowModuleFailsLoudlyOrIsWaitedForButNeverShiftsTheValues) {
  Sim({"--delay", "1300"});
  const CtlResult quick = Ctl({"read", "station", "hardware_id", "--retries", "0"});
  EXPECT_EQ(quick.status, 1);
  EXPECT_THAT(quick.err, HasSubstr("after the time-out"));
  EXPECT_EQ(ValueOf(quick.out, "hardware_id"), "");
  const CtlResult patient = Ctl({"read", "station", "hardware_id", "--timeout", "2500"});
  EXPECT_EQ(patient.status, 0) << patient.err;
  EXPECT_EQ(ValueOf(patient.out, "station"), "1");
  EXPECT_EQ(ValueOf(patient.out, "hardware_id"), Id());
}

TEST_F(CtlMisbehavingPeer, AModuleThatAnswersTwiceGivesEveryRegisterItsOwnValue) {
  Sim({"--duplicate"});
  const CtlResult all = Ctl({"read", "all"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(ValueOf(all.out, "station"), "1");
  EXPECT_EQ(ValueOf(all.out, "hardware_id"), Id());
  EXPECT_THAT(sim->Log(), HasSubstr("tx twice"));
}

TEST_F(CtlMisbehavingPeer, AutomaticFramesEveryTenthOfASecondAreHeldOffForTheRunAndBackOnAfter) {
  Sim({"--auto-send", "1", "--auto-phase", "37"});
  const CtlResult all = Ctl({"read", "all"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(ValueOf(all.out, "station"), "1");
  EXPECT_EQ(ValueOf(all.out, "hardware_id"), Id());
  EXPECT_THAT(all.err, HasSubstr("automatic sending is on: switched off for this run"));
  EXPECT_THAT(all.err, HasSubstr("automatic sending switched on again"));
  // Off at the start, on again at the end: the module's own log of what it took in.
  const std::vector<std::string> frames = sim->LoggedFrames("rx ");
  ASSERT_GE(frames.size(), 2u);
  EXPECT_NE(std::find(frames.begin(), frames.end(), "01 06 00 0E 00 00 E8 09"), frames.end());
  EXPECT_EQ(frames.back(), "01 06 00 0E 00 01 29 C9");
}

TEST_F(CtlMisbehavingPeer, TwoStationsOnOneBusEachAnswerForThemselves) {
  Sim({"--also-station", "2"});
  const CtlResult one = Ctl({"read", "station", "hardware_id"});
  const CtlResult two = Ctl({"read", "station", "hardware_id", "--station", "2"});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(ValueOf(one.out, "station"), "1");
  EXPECT_EQ(ValueOf(two.out, "station"), "2");
  EXPECT_EQ(ValueOf(one.out, "hardware_id"), Id());
  EXPECT_NE(ValueOf(two.out, "hardware_id"), Id());
}

// An adapter that echoes, and no module (it is never switched on): nothing is done.
TEST_F(CtlMisbehavingPeer, AnEchoingAdapterWithNoModuleNeverReportsDone) {
  Sim({"--echo", "--power-on-after", "600000"});
  const std::vector<std::vector<std::string>> commands = {
      {"write", "sensor_type=K", "--no-verify"}, {"restart"}, {"autosend", "on"},
      {"setting-mode", "on"}, {"reset", "--wait", "2"}};
  for (std::vector<std::string> command : commands) {
    SCOPED_TRACE(command.front());
    command.insert(command.end(), {"--timeout", "200", "--retries", "0"});
    const CtlResult r = Ctl(command);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("done")));
  }
}

}  // namespace
}  // namespace clitest
