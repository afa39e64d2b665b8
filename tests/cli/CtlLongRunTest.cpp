// The real tw17ctl in long runs against tw17-sim on pseudo-terminals: four fixtures served side
// by side, each module on its own port with a station of its own and one whole record row; a
// simulator stopped and started again on the same link (a pty that goes and comes back) that a
// log and a provision run wait for and go on after; Ctrl-C while waiting. Every wait is bounded
// by a condition, not by a fixed sleep.
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "CtlProcess.h"
#include "SimProcess.h"

namespace clitest {
namespace {

using ::testing::HasSubstr;

// Counts newline characters, so a last line still being written doesn't count: "a\nb" gives 1.
int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The process id keeps two test processes apart. Within one process the same name gives the same
// path, so tests that share "link" or "record.csv" depend on TearDown removing it.
std::string TempPath(const std::string& name) {
  return "/tmp/tw17ctl-long-" + std::to_string(getpid()) + "-" + name;
}

// A file that can't be opened reads as an empty string, so a missing record shows up as a wrong
// line count.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Polls until done() or waitMs have passed; done()'s last answer.
bool Eventually(const std::function<bool()>& done, int waitMs = 15000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  // The condition is asked before the clock, so it is tried at least once even with a wait of
  // zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Simulators kept in sims live until TearDown; one held in a test's local pointer has already gone
// when the test body returns.
class CtlLongRun : public ::testing::Test {
 protected:
  void TearDown() override {
    sims.clear();
    // The result of unlink is ignored, because a test that stopped early may not have created
    // every file it named.
    for (const auto& f : files) unlink(f.c_str());
  }
  // The path is noted before anything is created there, so it is removed even when an assertion
  // ends the test early.
  std::string File(const std::string& name) {
    files.push_back(TempPath(name));
    return files.back();
  }
  // ASSERT_ macros need a function returning void, so a failed start is recorded with EXPECT_ and
  // the caller still gets the object.
  std::unique_ptr<e2e::SimProcess> Start(std::vector<std::string> args) {
    auto sim = std::make_unique<e2e::SimProcess>(TW17_SIM_PROGRAM, std::move(args));
    EXPECT_TRUE(sim->Started()) << sim->Error();
    return sim;
  }
  std::vector<std::unique_ptr<e2e::SimProcess>> sims;
  std::vector<std::string> files;
};

TEST_F(CtlLongRun, FourFixturesAreServedSideBySide) {
  std::string map;
  for (int i = 1; i <= 4; ++i) {
    sims.push_back(Start({"--seed", std::to_string(200 + i)}));
    // Builds the port map as "1=path,2=path,...", so COMi leads to sims[i - 1]; the hardware ID
    // check below relies on that pairing.
    map += (i > 1 ? "," : "") + std::to_string(i) + "=" + sims.back()->SlavePath();
  }
  const std::string profile = File("line.txt");
  const std::string record = File("record.csv");
  std::ofstream(profile) << "sensor_type=K\nbaud=19200\n";
  const CtlResult r = RunCtl({"provision", profile, "--first-station", "40", "--count", "4",
                              "--record", record, "--port", "COM1", "--port", "COM2", "--port",
                              "COM3", "--port", "COM4"},
                             map, 60000);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Waiting for modules at COM1 9600 8N1 station 1, COM2 9600 8N1 "
                               "station 1, COM3 9600 8N1 station 1, COM4 9600 8N1 station 1"));
  EXPECT_THAT(r.err, HasSubstr("Provisioned 4 modules\n"));
  // One whole line per module, each port once, each station once.
  std::set<int> stations;
  for (int i = 1; i <= 4; ++i) {
    std::smatch m;
    // Which module gets which station is left open, so any of 40 to 43 matches. Group 1 is only
    // the line start; the station is group 2.
    const std::regex line("(^|\n)COM" + std::to_string(i) + "  hardware ID " +
                          std::to_string(*sims[i - 1]->HardwareId()) +
                          "  station (4[0-3])  ok  [0-9.]+ °C\n");
    ASSERT_TRUE(std::regex_search(r.out, m, line)) << r.out;
    stations.insert(std::stoi(m[2]));
  }
  // A set drops duplicates: stations 40, 41, 41, 43 would leave three members and fail here.
  EXPECT_EQ(stations, (std::set<int>{40, 41, 42, 43}));
  EXPECT_EQ(Lines(r.out), 4);
  const std::string rows = Slurp(record);
  // One heading row and one row for each of the four modules.
  EXPECT_EQ(Lines(rows), 5);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_TRUE(std::regex_search(rows, std::regex("Z,COM" + std::to_string(i) + ",[0-9]+,4[0-3],ok,"
                                                   "verified at COM" + std::to_string(i) +
                                                   " 19200 8N1 station 4[0-3],[0-9.]+,")))
        << rows;
  }
}

TEST_F(CtlLongRun, ALogWaitsForAPtyThatGoesAndComesBack) {
  const std::string link = File("link");
  const std::string csv = File("day.csv");
  auto sim = Start({"--link", link, "--seed", "7"});
  // The 30 seconds are only an upper limit; the SIGINT below is meant to end the run sooner.
  CtlProcess log({"log", "temperature", "--every", "0.2", "--duration", "30", "--csv", csv},
                 "1=" + link);
  // Three rows show that sampling is under way before the link is taken away.
  ASSERT_TRUE(Eventually([&] { return Lines(log.Out()) >= 3; })) << log.Err();
  sim->Stop();
  sim.reset();
  ASSERT_TRUE(Eventually([&] { return log.Err().find("waiting for it to come back") != std::string::npos; }))
      << log.Err();
  // Counted once the loss has been reported, so the later "before + 3" can't be met by rows
  // printed before it.
  const int before = Lines(log.Out());
  sim = Start({"--link", link, "--seed", "8"});
  ASSERT_TRUE(Eventually([&] { return log.Err().find("is back at") != std::string::npos; }))
      << log.Err();
  ASSERT_TRUE(Eventually([&] { return Lines(log.Out()) >= before + 3; })) << log.Out();
  log.Signal(SIGINT);
  const auto status = log.Wait(10000);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 1);  // the sample the pty went in has a problem
  const std::string err = log.Err();
  EXPECT_TRUE(std::regex_search(
      err, std::regex("tw17ctl log: COM1 has gone at 20[0-9-]+ [0-9:.]+; waiting for it to come "
                      "back \\(Ctrl-C to stop\\)\ntw17ctl log: COM1 is back at 20[0-9-]+ "
                      "[0-9:.]+; going on\n")))
      << err;
  // The whole outage counts as one problem sample, not one for every 0.2 seconds spent waiting.
  EXPECT_THAT(err, HasSubstr("1 with a problem\n"));
  // Every row whole: time, value, reason.
  const std::string rows = Slurp(csv);
  std::istringstream in(rows);
  std::string row;
  int count = 0;
  while (std::getline(in, row)) {
    ++count;
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), 2) << row;
  }
  // The heading plus one row for each printed line: 6 printed lines need 7 rows in the file.
  EXPECT_EQ(count, 1 + Lines(log.Out()));
}

TEST_F(CtlLongRun, CtrlCWhileWaitingForThePortEndsTheRunCleanly) {
  const std::string link = File("link");
  const std::string profile = File("p.txt");
  std::ofstream(profile) << "sensor_type=K\n";
  auto sim = Start({"--link", link, "--station", "9"});  // never taken: not at station 1
  CtlProcess run({"provision", profile, "--first-station", "5"}, "1=" + link);
  ASSERT_TRUE(Eventually([&] { return run.Err().find("(Ctrl-C to stop)") != std::string::npos; }))
      << run.Err();
  sim->Stop();
  sim.reset();
  // The signal must wait for this message; sent sooner, it would interrupt the wait for a module,
  // not the wait for the port.
  ASSERT_TRUE(Eventually([&] { return run.Err().find("has gone at") != std::string::npos; }))
      << run.Err();
  run.Signal(SIGINT);
  const auto status = run.Wait(10000);
  ASSERT_TRUE(status.has_value()) << run.Err();
  // Unlike the log above, a run stopped before it took any module has no failure to report.
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(run.Err().ends_with("\nProvisioned 0 modules\n")) << run.Err();
}

TEST_F(CtlLongRun, ProvisionServesAModuleOnAPtyThatCameBack) {
  const std::string link = File("link");
  const std::string profile = File("p.txt");
  const std::string record = File("record.csv");
  std::ofstream(profile) << "sensor_type=K\n";
  // Station 9 keeps this module from being taken, so the single place of --count 1 is still open
  // when the link goes.
  auto sim = Start({"--link", link, "--station", "9"});
  CtlProcess run({"provision", profile, "--first-station", "5", "--count", "1", "--record",
                  record},
                 "1=" + link);
  ASSERT_TRUE(Eventually([&] { return run.Err().find("(Ctrl-C to stop)") != std::string::npos; }))
      << run.Err();
  sim->Stop();
  sim.reset();
  ASSERT_TRUE(Eventually([&] { return run.Err().find("has gone at") != std::string::npos; }))
      << run.Err();
  sim = Start({"--link", link, "--seed", "31"});  // a module at the factory settings this time
  // No signal is sent here: the run ends by itself once its one module is done.
  const auto status = run.Wait(30000);
  ASSERT_TRUE(status.has_value()) << run.Err();
  EXPECT_EQ(*status, 0) << run.Err();
  EXPECT_THAT(run.Err(), HasSubstr("is back at"));
  // sim now holds the second simulator, so this ID proves that the module served is the one that
  // came after the break.
  EXPECT_THAT(run.Out(), HasSubstr("COM1  hardware ID " + std::to_string(*sim->HardwareId()) +
                                   "  station 5  ok"));
  EXPECT_EQ(Lines(Slurp(record)), 2);
}

}  // namespace
}  // namespace clitest
