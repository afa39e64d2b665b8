// tw17ctl's long runs in virtual time: a port that goes and comes back (an adapter unplugged
// and plugged in again) does not end a log or a provision run; each says so with the time,
// keeps its record in whole rows and goes on; Ctrl-C while it waits ends the run cleanly.
// Several fixtures are served side by side, here in turn on one thread (the real program gives
// each its own thread; CtlLongRunTest runs that against tw17-sim).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "CliRig.h"
#include "cli/Workers.h"

namespace clitest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

int CountLines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Every row of a record ends its line and has the header's number of fields (none of them
// quoted with a comma here).
void ExpectWholeRows(const std::string& record) {
  std::istringstream in(record);
  std::string header;
  std::getline(in, header);
  const auto fields = std::count(header.begin(), header.end(), ',');
  std::string row;
  while (std::getline(in, row)) {
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), fields) << row;
  }
  EXPECT_TRUE(record.ends_with("\n"));
}

TEST_F(CliTest, LogWaitsForALostPortAndGoesOnWhenItIsBack) {
  AddModule(1);
  time.At(3500, [this] { library.Unplug(1); });
  time.At(7200, [this] { library.AddPort(1); });
  const RunResult r =
      Run({"log", "temperature", "--every", "1", "--duration", "12", "--csv", "day.csv"});
  EXPECT_EQ(r.status, 1);  // the sample the port went in has a problem
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex("tw17ctl log: COM1 has gone at 2026-12-31 00:00:0[34]\\.[0-9]{3}; "
                        "waiting for it to come back \\(Ctrl-C to stop\\)\n"
                        "tw17ctl log: COM1 is back at 2026-12-31 00:00:0[78]\\.[0-9]{3}; "
                        "going on\n")))
      << r.err;
  // Samples before the loss and after the return; the one it went in says why, whole.
  EXPECT_THAT(r.out, HasSubstr("00:00:03."));
  EXPECT_THAT(r.out, HasSubstr("00:00:10."));
  EXPECT_TRUE(std::regex_search(r.out, std::regex("temperature=-  \\(the port (has gone|failed)\\)")))
      << r.out;
  EXPECT_THAT(r.out, Not(HasSubstr("00:00:05.")));
  EXPECT_THAT(r.err, HasSubstr(", 1 with a problem\n"));
  const std::string csv = env.files["day.csv"];
  ExpectWholeRows(csv);
  EXPECT_EQ(CountLines(csv), 1 + CountLines(r.out));
  EXPECT_TRUE(std::regex_search(csv, std::regex(",,the port (has gone|failed)\n"))) << csv;
}

TEST_F(CliTest, CtrlCWhileALogWaitsForItsPortEndsIt) {
  AddModule(1);
  time.At(2500, [this] { library.Unplug(1); });
  env.interruptAtMs = 9000;
  const RunResult r = Run({"log", "--every", "1", "--csv", "day.csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("waiting for it to come back (Ctrl-C to stop)\n\n"));
  EXPECT_TRUE(r.err.ends_with(" samples, 1 with a problem\n")) << r.err;
  EXPECT_THAT(r.err, Not(HasSubstr("is back")));
  EXPECT_LE(time.Now(), 9000u + 1000u);
  ExpectWholeRows(env.files["day.csv"]);
}

TEST_F(CliTest, ProvisionWaitsForALostPortAndServesTheModuleAgainWhenItIsBack) {
  SimModule& m = AddModule(1, sim::ModuleConfig{.seed = 11});
  int writes = 0;
  m.peer.onSent = [&](const testsupport::SimModulePeer::SentFrame& f) {
    if (f.frame[1] == 0x06 && ++writes == 2) library.Unplug(1);
  };
  time.At(8000, [this] { library.AddPort(1); });
  env.files["p.txt"] = "sensor_type=K\n";
  const RunResult r = Run({"provision", "p.txt", "--first-station", "5", "--count", "2",
                           "--record", "r.csv"});
  EXPECT_EQ(r.status, 1);
  // The module the port went under fails, whole; its station goes to the next module, which
  // is the same one, plugged in again.
  EXPECT_TRUE(std::regex_search(
      r.out, std::regex("COM1  hardware ID ([0-9]+)  station 5  FAILED: [^\n]*the port has "
                        "gone[^\n]*\nCOM1  hardware ID \\1  station 5  ok  [0-9.]+ °C\n")))
      << r.out;
  EXPECT_THAT(r.err, HasSubstr("tw17ctl provision: COM1 has gone at 2026-12-31 00:00:0"));
  EXPECT_THAT(r.err, HasSubstr("tw17ctl provision: COM1 is back at 2026-12-31 00:00:0"));
  EXPECT_THAT(r.err, HasSubstr("Provisioned 1 module; 1 module FAILED\n"));
  EXPECT_EQ(m.model.ActiveStation(), 5);
  const std::string record = env.files["r.csv"];
  EXPECT_EQ(CountLines(record), 3);
  ExpectWholeRows(record);
}

TEST_F(CliTest, ProvisionKeepsServingTheOtherPortsWhileOneIsGone) {
  AddModule(1, sim::ModuleConfig{.seed = 1});
  AddModule(2, sim::ModuleConfig{.seed = 2});
  time.At(100, [this] { library.Unplug(2); });  // unplugged after the start
  time.At(20000, [this] { SwapModule(1, sim::ModuleConfig{.seed = 3}); });
  time.At(30000, [this] { library.AddPort(2); });
  env.files["p.txt"] = "sensor_type=K\n";
  const RunResult r = Run({"provision", "p.txt", "--first-station", "5", "--port", "COM1",
                           "--port", "COM2", "--count", "3"});
  EXPECT_EQ(r.status, 0) << r.err;
  // COM1 serves two modules while COM2 is away; COM2 takes the third when it is back.
  EXPECT_TRUE(std::regex_search(
      r.out, std::regex("COM1  hardware ID [0-9]+  station 5  ok[^\n]*\n"
                        "COM1  hardware ID [0-9]+  station 6  ok[^\n]*\n"
                        "COM2  hardware ID [0-9]+  station 7  ok[^\n]*\n")))
      << r.out;
  EXPECT_THAT(r.err, HasSubstr("COM2 has gone at"));
  EXPECT_THAT(r.err, HasSubstr("COM2 is back at"));
  EXPECT_THAT(r.err, HasSubstr("Provisioned 3 modules\n"));
}

TEST_F(CliTest, ProvisionGivesAFailedModulesStationToTheNextAndSaysWhenNoneIsLeft) {
  sim::ModuleConfig broken{.seed = 4};
  broken.sensorError = true;
  AddModule(1, broken);
  time.At(6000, [this] { SwapModule(1, sim::ModuleConfig{.seed = 5}); });
  time.At(12000, [this] { SwapModule(1, sim::ModuleConfig{.seed = 6}); });
  env.files["p.txt"] = "sensor_type=K\n";
  const RunResult r = Run({"provision", "p.txt", "--first-station", "247", "--count", "3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("station 247  FAILED"));
  EXPECT_THAT(r.out, HasSubstr("station 247  ok"));
  EXPECT_THAT(r.err, HasSubstr("no station address left after 247\n"));
  EXPECT_THAT(r.err, HasSubstr("Provisioned 1 module; 1 module FAILED\n"));
}

TEST(LineStream, WorkersLinesNeverMixMidLine) {
  std::ostringstream terminal;
  std::mutex lock;
  {
    cli::LineStream a(terminal, lock);
    cli::LineStream b(terminal, lock);
    a << "COM1  hardware ID " << 17;
    b << "COM2 has gone\n";
    a << "  station 5  ok\nCOM1 next";
    EXPECT_EQ(terminal.str(), "COM2 has gone\nCOM1  hardware ID 17  station 5  ok\n");
  }
  // What was left without a line end goes out, ended, with its stream.
  EXPECT_EQ(terminal.str(), "COM2 has gone\nCOM1  hardware ID 17  station 5  ok\nCOM1 next\n");
}

}  // namespace
}  // namespace clitest
