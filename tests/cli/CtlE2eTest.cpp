// The real tw17ctl against the real tw17-sim on pseudo-terminals, in real time (each run
// bounded): every sub-command once as a user runs it, and the bad input that must send nothing.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <set>

#include "CtlProcess.h"
#include "SimProcess.h"

namespace clitest {
namespace {

using ::testing::HasSubstr;

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1. The row
// counts below therefore cover finished lines only.
int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The process ID keeps two test programs running at once from sharing a file.
std::string TempPath(const std::string& name) {
  return "/tmp/tw17ctl-e2e-" + std::to_string(getpid()) + "-" + name;
}

// A file that cannot be opened gives an empty string rather than an error, so a file that was
// never written shows up as a failed comparison in the test that reads it.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, closed at the end of the statement, so the text is in the file before
// the next command starts. Taking a std::string lets text with NUL bytes through whole.
void Put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A test starts its simulators with Sim(), then runs commands with Ctl(), which hands them the
// port map built by Ports(). The order of the Sim() calls sets the numbers: the first is COM1, the
// second COM2.
class CtlE2e : public ::testing::Test {
 protected:
  // The reference returned stays good when later calls grow the vector, because the vector holds
  // pointers and the SimProcess objects do not move. A start that fails is recorded, but the test
  // carries on, since ASSERT_TRUE cannot be used in a function that returns a value.
  e2e::SimProcess& Sim(std::vector<std::string> args = {}) {
    sims.push_back(std::make_unique<e2e::SimProcess>(TW17_SIM_PROGRAM, std::move(args)));
    EXPECT_TRUE(sims.back()->Started()) << sims.back()->Error();
    return *sims.back();
  }
  // The map of every simulator started so far: COM1, COM2, ...
  std::string Ports() const {
    // Built afresh for each command, so a simulator started between two commands is in the second
    // one's map. Two simulators give "1=<path>,2=<path>".
    std::string map;
    for (std::size_t i = 0; i < sims.size(); ++i) {
      map += (i ? "," : "") + std::to_string(i + 1) + "=" + sims[i]->SlavePath();
    }
    return map;
  }
  CtlResult Ctl(std::vector<std::string> args, int waitMs = 20000) {
    return RunCtl(std::move(args), Ports(), waitMs);
  }
  // Runs after a failed ASSERT as well. The result of unlink is ignored, because a test may have
  // named a file that its command never created.
  void TearDown() override {
    for (const auto& f : files) unlink(f.c_str());
  }
  // The name is noted for removal before anything creates the file, so a file written by tw17ctl
  // itself is cleaned up too.
  std::string File(const std::string& name) {
    files.push_back(TempPath(name));
    return files.back();
  }

  std::vector<std::unique_ptr<e2e::SimProcess>> sims;
  std::vector<std::string> files;
};

TEST_F(CtlE2e, PortsReadAndJson) {
  const auto& sim = Sim();
  const CtlResult ports = Ctl({"ports"});
  EXPECT_EQ(ports.status, 0);
  EXPECT_EQ(ports.out, "COM1    " + sim.SlavePath() + "\n");
  const CtlResult all = Ctl({"read", "all"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(Lines(all.out), 21);
  EXPECT_THAT(all.out, HasSubstr("hardware_id               ID                           " +
                                 std::to_string(*sim.HardwareId()) + "\n"));
  const CtlResult json = Ctl({"read", "station", "--json"});
  EXPECT_EQ(json.status, 0);
  // The time stamp differs from run to run, so the JSON is checked in two pieces, up to the
  // opening quote of the time and from its closing Z on.
  EXPECT_THAT(json.out, HasSubstr("{\"name\":\"station\",\"label\":\"站地址设置\","
                                  "\"address\":\"0x0001\",\"unit\":\"\",\"time\":\""));
  EXPECT_THAT(json.out, HasSubstr("Z\",\"value\":1,\"raw\":1}"));
}

TEST_F(CtlE2e, WriteVerifiesAndBadValuesSendNothing) {
  auto& sim = Sim();
  const CtlResult ok = Ctl({"write", "sensor_type=PT100", "sensor_correction=-0.5"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_THAT(ok.out, HasSubstr("-0.5  written, verified"));
  // The baseline is taken after the good write, whose frames are in the log by then. Equal counts
  // at the end mean the refused command put nothing on the line.
  const auto before = sim.LoggedFrames("rx ").size();
  // Several bad values in one command: a message is expected for the first and also for the
  // second, so checking must not stop at the first fault.
  const CtlResult bad = Ctl({"write", "sensor_correction=20", "nosuch=1", "baud=43000"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_THAT(bad.err, HasSubstr("outside the stated limit"));
  EXPECT_THAT(bad.err, HasSubstr("unknown name \"nosuch\""));
  EXPECT_EQ(sim.LoggedFrames("rx ").size(), before);
}

TEST_F(CtlE2e, ApplyWithNewLineSettingsAndARestartIsVerifiedAtTheNewSettings) {
  auto& sim = Sim();
  const std::string profile = File("profile.txt");
  // Four line settings and two others make the six that "Verified 6 settings." counts; the comment
  // line is not one of them. EVEN parity with 2 stop bits is the 8E2 of the restart message.
  Put(profile, "# new line\nstation=12\nbaud=19200\nparity=EVEN\nstop_bits=2\n"
               "sensor_type=J\ncold_junction_correction=0.4\n");
  const CtlResult r = Ctl({"apply", profile, "--restart"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Restarted; found again at COM1 19200 8E2 station 12"));
  EXPECT_THAT(r.out, HasSubstr("Verified 6 settings."));
  const CtlResult there =
      Ctl({"read", "sensor_type", "--baud", "19200", "--parity", "even", "--stop", "2",
           "--station", "12"});
  EXPECT_EQ(there.status, 0) << there.err;
  EXPECT_THAT(there.out, HasSubstr("J\n"));
  // The old settings get no answer any more.
  EXPECT_EQ(Ctl({"read", "sensor_type", "--retries", "0"}).status, 1);
  (void)sim;
}

TEST_F(CtlE2e, SaveGivesAProfileThatApplyTakes) {
  Sim();
  const std::string profile = File("saved.txt");
  ASSERT_EQ(Ctl({"write", "de_pin=pwm_remote", "pwm_value=-3"}).status, 0);
  const CtlResult saved = Ctl({"save", profile});
  ASSERT_EQ(saved.status, 0) << saved.err;
  // The newlines on both sides pin the whole line, so a longer value or a longer name ending the
  // same way would not match.
  EXPECT_THAT(Slurp(profile), HasSubstr("\nde_pin=pwm_remote\n"));
  EXPECT_THAT(Slurp(profile), HasSubstr("\npwm_value=-3\n"));
  const CtlResult applied = Ctl({"apply", profile});
  EXPECT_EQ(applied.status, 0) << applied.err;
}

// A full disk (a file-size limit here) leaves the profile save was replacing whole, and no
// file beside it; odd profile files get one clear message each and nothing is sent.
TEST_F(CtlE2e, AFullDiskOrAnOddFileLosesNothingAndSendsNothing) {
  auto& sim = Sim();
  const std::string profile = File("kept.txt");
  std::string old = "sensor_type=K\n";
  // Makes the old profile 14 + 10 * 32 + 30 * 33 = 1324 bytes, far longer than the limit of 200
  // set for the save below, so a file cut at the limit could not pass for the old one.
  for (int i = 0; i < 40; ++i) old += "# a line the technician wrote " + std::to_string(i) + "\n";
  Put(profile, old);
  const CtlResult full = RunCtl({"save", profile, "--force"}, Ports(), 20000, 200);
  EXPECT_EQ(full.status, 1);
  EXPECT_THAT(full.err, HasSubstr("cannot write " + profile + ": File too large"));
  EXPECT_EQ(Slurp(profile), old);
  // Linux's /dev/full accepts an open and fails each write with "No space left on device", which
  // tests the write error apart from the size limit.
  const CtlResult fullDevice = Ctl({"save", "/dev/full", "--force"});
  EXPECT_EQ(fullDevice.status, 1);
  EXPECT_THAT(fullDevice.err, HasSubstr("cannot write /dev/full: No space left on device"));
  // Counted only now, because the saves above may talk to the module; from here on the odd files
  // must cause no frame at all.
  const std::size_t framesBefore = sim.LoggedFrames("rx ").size();

  const std::string utf16 = File("utf16.txt");
  // The length has to be given, since the text is full of NUL bytes and would otherwise end at the
  // first. 20 bytes are the mark FF FE and the nine characters of "station=5" at two bytes each.
  // The 5 is written \x35 because \0 followed by a plain 5 would be read as one octal escape.
  Put(utf16, std::string("\xFF\xFEs\0t\0a\0t\0i\0o\0n\0=\0\x35\0\n\0", 20));
  const struct {
    std::string file;
    const char* message;
  } odd[] = {
      {"/tmp", "cannot read /tmp: Is a directory"},
      {"/dev/zero", "cannot read /dev/zero: not a regular file"},
      {utf16, ": is UTF-16 text; save it as UTF-8"},
  };
  for (const auto& o : odd) {
    SCOPED_TRACE(o.file);
    // The shorter wait matters for /dev/zero, which never reaches an end: a command that tried to
    // read it whole would be stopped here.
    const CtlResult r = Ctl({"apply", o.file}, 5000);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(o.message));
    EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // one message
  }
  EXPECT_EQ(sim.LoggedFrames("rx ").size(), framesBefore);
}

// A record whose last row was cut off (a crash, a full disk) is ended before the new rows.
TEST_F(CtlE2e, ALogAfterACutOffRowStartsOnALineOfItsOwn) {
  Sim();
  const std::string csv = File("cut.csv");
  // The last row stops inside its time stamp and has no newline, so rows appended as they are
  // would run on from it.
  Put(csv, "time (UTC),temperature (°C),reason\n2026-12-31T02:00:00.000Z,25.3,\n"
           "2026-12-31T02:00:01.0");
  const CtlResult r = Ctl({"log", "--every", "0.2", "--duration", "0.5", "--csv", csv});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string text = Slurp(csv);
  EXPECT_THAT(text, HasSubstr("02:00:01.0\n2026-"));
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(CtlE2e, ScanFindsTheStationAndRawRegistersReadAndWrite) {
  auto& sim = Sim({"--station", "7"});
  const CtlResult scan = Ctl({"scan", "--stations", "1-12", "--json"});
  EXPECT_EQ(scan.status, 0) << scan.err;
  EXPECT_THAT(scan.out, HasSubstr("\"found\":[{\"station\":7,\"rate\":9600,\"line\":\"9600 8N1\","
                                  "\"hardware_id\":" + std::to_string(*sim.HardwareId()) + "}]"));
  // Five registers from address 0 on, which must go out as one request: 07 is the station, 03 the
  // read function, 00 00 the first address and 00 05 the count. Five single reads would fail the
  // count of 1 below.
  const CtlResult block = Ctl({"register", "read", "0x0000:5", "--station", "7"});
  EXPECT_EQ(block.status, 0) << block.err;
  EXPECT_THAT(block.out, HasSubstr("0x0001  1  7\n0x0002  2  0\n0x0003  3  5\n"));
  const auto frames = sim.LoggedFrames("rx ");
  EXPECT_EQ(std::count_if(frames.begin(), frames.end(),
                          [](const std::string& f) { return f.starts_with("07 03 00 00 00 05"); }),
            1);
  const CtlResult write = Ctl({"register", "write", "0x010C=0x14", "--station", "7"});
  EXPECT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.out, "0x010C  0x0014  written, verified\n");
  // 70000 does not fit the 16 bits of a register (at most 65535). The frame count at the end is
  // taken after this command, so it also shows that the refusal sent nothing.
  const CtlResult bad = Ctl({"register", "write", "0x010C=70000", "--station", "7"});
  EXPECT_EQ(bad.status, 2);
  // The read that shows whether the line echoes (before a run's first write), the write, the
  // look whether automatic sending is on (before a run's first read) and the read-back.
  EXPECT_EQ(sim.LoggedFrames("rx ").size(), frames.size() + 4);
}

TEST_F(CtlE2e, ProvisionGivesThreeModulesConsecutiveStations) {
  const auto& a = Sim({"--seed", "101"});
  const auto& b = Sim({"--seed", "102"});
  const auto& c = Sim({"--seed", "103"});
  const std::string profile = File("line.txt");
  const std::string record = File("record.csv");
  Put(profile, "sensor_type=PT100\nbaud=38400\n");
  const CtlResult r = Ctl({"provision", profile, "--first-station", "30", "--record", record,
                           "--count", "3", "--port", "COM1", "--port", "COM2", "--port", "COM3"},
                          60000);
  EXPECT_EQ(r.status, 0) << r.err;
  // The hardware IDs must differ, or the lines matched below could not tell which module was on
  // which port.
  const std::set<std::uint16_t> ids{*a.HardwareId(), *b.HardwareId(), *c.HardwareId()};
  EXPECT_EQ(ids.size(), 3u);
  // The ports are served side by side: which module takes which of the three stations is
  // the order they were found in.
  std::set<int> stations;
  int com2Station = 0;
  // In port order, so that sims[port - 1] is the module on COM1, COM2 or COM3. The name hides the
  // fixture's own list inside this test.
  const e2e::SimProcess* sims[] = {&a, &b, &c};
  for (int port = 1; port <= 3; ++port) {
    std::smatch m;
    const std::regex line("COM" + std::to_string(port) + "  hardware ID " +
                          std::to_string(*sims[port - 1]->HardwareId()) +
                          "  station (3[012])  ok  [0-9.]+ °C\n");
    ASSERT_TRUE(std::regex_search(r.out, m, line)) << r.out;
    stations.insert(std::stoi(m[1]));
    if (port == 2) com2Station = std::stoi(m[1]);
  }
  // A set drops duplicates, so two modules given the same station would leave fewer than three
  // entries.
  EXPECT_EQ(stations, (std::set<int>{30, 31, 32}));
  EXPECT_EQ(Lines(r.out), 3);
  // One header line and a row for each of the three modules.
  EXPECT_EQ(Lines(Slurp(record)), 4);
  // Asks one module directly, at the speed from the profile and the station reported for it, so
  // the result does not rest on the provision output alone.
  EXPECT_EQ(Ctl({"read", "station", "--port", "COM2", "--baud", "38400", "--station",
                 std::to_string(com2Station)})
                .status,
            0);
}

TEST_F(CtlE2e, ResetStartedBeforeTheModulePowersUp) {
  auto& sim = Sim({"--station", "9", "--baud", "19200", "--power-on-after", "1500"});
  // Reset is told the speed but not station 9, and it starts while the module is still silent, so
  // its wait has to outlast the power-on delay.
  const CtlResult r = Ctl({"reset", "--baud", "19200", "--wait", "8"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("station 1, 9600 8N1"));
  EXPECT_EQ(Ctl({"read", "station"}).status, 0);  // now at the factory settings
  (void)sim;
}

TEST_F(CtlE2e, LogListenTakesAutomaticSendingAtATenthOfASecond) {
  Sim();
  ASSERT_EQ(Ctl({"write", "autosend_interval=1"}).status, 0);
  ASSERT_EQ(Ctl({"autosend", "on"}).status, 0);
  const std::string csv = File("listen.csv");
  const CtlResult r = Ctl({"log", "--listen", "--duration", "1.5", "--csv", csv});
  EXPECT_EQ(r.status, 0) << r.err;
  // At ten frames a second, 1.5 seconds hold about 15 samples; the range of 12 to 16 leaves room
  // for starting and stopping in real time.
  EXPECT_GE(Lines(r.out), 12);
  EXPECT_LE(Lines(r.out), 16);
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  temperature=\d+(\.\d)?\n)")))
      << r.out;
  EXPECT_TRUE(Slurp(csv).starts_with("time (UTC),temperature (°C),reason\n"));
  ASSERT_EQ(Ctl({"autosend", "off"}).status, 0);
}

TEST_F(CtlE2e, LogPollsAtItsPace) {
  Sim();
  const CtlResult r = Ctl({"log", "temperature", "module_temperature", "--every", "0.25",
                           "--duration", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Samples fall at 0, 0.25, 0.5 and 0.75 seconds, and perhaps one more at 1. Each sample is one
  // line, although two measurements are logged.
  EXPECT_GE(Lines(r.out), 4);
  EXPECT_LE(Lines(r.out), 5);
}

TEST_F(CtlE2e, CtrlCEndsALogCleanly) {
  Sim();
  const std::string csv = File("ctrlc.csv");
  // Run as a CtlProcess, not through Ctl(), because the test has to read its output and signal it
  // while it is still running.
  CtlProcess log({"log", "--every", "0.1", "--csv", csv}, Ports());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Lines(log.Out()) < 3 && std::chrono::steady_clock::now() < deadline) poll(nullptr, 0, 5);
  log.Signal(SIGINT);
  const auto status = log.Wait(5000);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0) << log.Err();
  EXPECT_THAT(log.Err(), HasSubstr(" samples\n"));
  // The one line more in the file is the CSV header.
  EXPECT_EQ(Lines(Slurp(csv)), Lines(log.Out()) + 1);  // every sample shown is in the file
}

TEST_F(CtlE2e, FixedCommandsAndDetect) {
  Sim({"--station", "4", "--baud", "19200"});
  EXPECT_EQ(Ctl({"setting-mode", "on", "--baud", "19200", "--station", "4"}).status, 0);
  EXPECT_EQ(Ctl({"setting-mode", "off", "--baud", "19200", "--station", "4"}).status, 0);
  EXPECT_EQ(Ctl({"restart", "--baud", "19200", "--station", "4"}).status, 0);
  // Given neither speed nor station, so detect has to find both by itself; it gets a longer wait
  // for the search.
  const CtlResult found = Ctl({"detect"}, 30000);
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_THAT(found.out, HasSubstr("COM1  19200 8N1  station 4"));
}

// A user outside the device's group: the message names the group and the fix, the status is 3.
// Run as the user nobody, who may not open a pseudo-terminal's slave (root:tty, 0620).
TEST(CtlPermission, APortTheUserMayNotOpenNamesItsGroupAndTheFix) {
  // Only root can switch to another user, so without it the test is skipped, not failed.
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to run tw17ctl as another user (nobody) who lacks the permission";
  }
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is missing";
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  // The slave side cannot be opened until it is unlocked, so without this step the command would
  // fail for a reason other than its permissions.
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  // Read and write for the owner, write for the group and nothing for others, whatever mode the
  // system gave the terminal.
  ASSERT_EQ(chmod(slave.c_str(), 0620), 0);
  struct stat st {};
  ASSERT_EQ(stat(slave.c_str(), &st), 0);
  const group* owner = getgrgid(st.st_gid);
  // A group without a name in the system's database is expected in the message by its number.
  const std::string groupName = owner != nullptr ? owner->gr_name : std::to_string(st.st_gid);
  // The supplementary groups are cleared because they would otherwise be inherited from root, and
  // one of them might be the group that owns the terminal.
  const CtlResult r = RunCtl({"read", "station", "--port", "COM1"}, "1=" + slave, 20000, 0,
                             {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  // Closed only after the run, since the slave's path goes away with the master.
  close(master);
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_THAT(r.err, HasSubstr("cannot open COM1 (" + slave + "): permission denied: " + slave +
                               " belongs to the group " + groupName +
                               "; add yourself to it with `sudo usermod -aG " + groupName +
                               " $USER`, then log out and in again"));
}

TEST_F(CtlE2e, PortsThatDoNotExistOrAreHeldAreRefusedAndNothingIsSent) {
  auto& sim = Sim();
  // The map holds COM1 alone, so COM7 is refused by name before there is a device to open.
  const CtlResult missing = Ctl({"read", "--port", "COM7"});
  EXPECT_EQ(missing.status, 3);
  EXPECT_THAT(missing.err, HasSubstr("there is no port COM7"));
  const CtlResult path = Ctl({"read", "--port", "/dev/no-such-tty"});
  EXPECT_EQ(path.status, 3);
  EXPECT_THAT(path.err, HasSubstr("cannot open /dev/no-such-tty: the port is not there"));
  const std::string notes = File("notes.txt");
  Put(notes, "not a terminal\n");
  const CtlResult plain = Ctl({"read", "--port", notes});
  EXPECT_EQ(plain.status, 3);
  EXPECT_THAT(plain.err, HasSubstr(notes + " is not a serial device"));
  // Another program holds the terminal.
  const int holder = open(sim.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  // Puts the terminal in exclusive mode. The holder stays open throughout the run, because the
  // message is expected to name this process by its ID.
  ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
  const CtlResult held = Ctl({"read", "--port", "COM1"});
  ioctl(holder, TIOCNXCL);
  close(holder);
  EXPECT_EQ(held.status, 3);
  EXPECT_THAT(held.err, HasSubstr("another program holds it ("));
  EXPECT_THAT(held.err, HasSubstr("(pid " + std::to_string(getpid()) + ")"))
      << "the holder, this test, is named from /proc";
  // One check for all four refusals: the simulator has received nothing since it started.
  EXPECT_TRUE(sim.LoggedFrames("rx ").empty());
}

TEST_F(CtlE2e, APortThatVanishesMidApplyIsReportedWithWhatWasWritten) {
  // The delay slows each answer, which gives the loop below time to stop the simulator between two
  // of the six writes.
  auto& sim = Sim({"--delay", "150"});
  const std::string profile = File("slow.txt");
  Put(profile, "sensor_type=J\nsensor_correction=0.1\ncold_junction_correction=0.2\n"
               "pwm_upper=90\npwm_lower=10\nde_lead=5\n");
  CtlProcess apply({"apply", profile}, Ports());
  // Once the module has taken two writes, the adapter is pulled.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int writes = 0;
    // A frame is logged as hex pairs with spaces, so characters 3 and 4 are the function code: in
    // "01 06 00" they are "06", the Modbus write of one register. Reads, with 03, are not counted.
    for (const auto& f : sim.LoggedFrames("rx ")) writes += f.substr(3, 2) == "06" ? 1 : 0;
    if (writes >= 2) break;
    poll(nullptr, 0, 5);
  }
  sim.Stop();
  const auto status = apply.Wait(10000);
  ASSERT_TRUE(status.has_value());
  // Losing the port midway gives 1, unlike the 3 for a port that could not be opened in the first
  // place.
  EXPECT_EQ(*status, 1);
  const std::string err = apply.Err();
  EXPECT_THAT(err, HasSubstr("tw17ctl apply: stopped: "));
  // The first setting of the profile must be listed as written and the last, de_lead, as not
  // written.
  EXPECT_THAT(err, HasSubstr("written:     sensor_type"));
  EXPECT_THAT(err, HasSubstr("not written: "));
  EXPECT_THAT(err, HasSubstr("de_lead"));
}

// An adapter that hears its own transmitter: every request comes back before its answer.
TEST_F(CtlE2e, AnEchoingAdapterIsTakenInItsStride) {
  Sim({"--echo"});
  const CtlResult all = Ctl({"read", "all", "--trace"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(Lines(all.out), 21);
  // The trace goes to the error stream, so the 21 lines of values above are not mixed with it. The
  // frame is the tool's own request, a read of one register at address 0, marked as an echo and
  // not taken for a reply.
  EXPECT_THAT(all.err, HasSubstr("] echo 01 03 00 00 00 01 84 0A\n"));
  // Writes are the harder case: the normal Modbus reply to function 06 repeats the request byte
  // for byte, so an echo looks just like it.
  const CtlResult write = Ctl({"write", "sensor_type=R", "pwm_value=-2"});
  EXPECT_EQ(write.status, 0) << write.err;
  EXPECT_THAT(write.out, HasSubstr("R  written, verified"));
  EXPECT_THAT(write.out, HasSubstr("-2  written, verified"));
}

TEST_F(CtlE2e, HelpReadsAsUsage) {
  // The port map is empty, so help must work without any port.
  const CtlResult help = RunCtl({"--help"}, "");
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("Usage: tw17ctl COMMAND"));
  const CtlResult own = RunCtl({"provision", "--help"}, "");
  EXPECT_EQ(own.status, 0);
  EXPECT_THAT(own.out, HasSubstr("--first-station N"));
  // An unknown command ends with the same status, 2, as a bad value.
  EXPECT_EQ(RunCtl({"red"}, "").status, 2);
}

}  // namespace
}  // namespace clitest
