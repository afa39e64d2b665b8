// tw17ctl's sub-commands against simulated modules in virtual time: what each prints, what
// it sends, its exit status, and that bad input sends nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "CliRig.h"
#include "cli/Csv.h"
#include "cli/Json.h"
#include "codec/FrameCodec.h"
#include "device/Catalogue.h"

namespace clitest {
namespace {

using ::testing::HasSubstr;

// Counts line ends, so a last line without one is not counted.
int CountLines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// At 8N1 a byte takes 10 bits on the line, so 21 exchanges of 15 bytes are 3150 bits, or 328 ms at
// 9600 baud. The limit below leaves no room for a second round of requests.
TEST_F(CliTest, ReadAllPrintsEveryReadableRegisterWithItsLabel) {
  AddModule(1);
  const auto start = time.Now();
  const RunResult r = Run({"read", "all"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(CountLines(r.out), 21);
  EXPECT_THAT(r.out, HasSubstr("temperature               实时温度"));
  EXPECT_THAT(r.out, HasSubstr("baud                      波特率                       9600\n"));
  EXPECT_THAT(r.out, HasSubstr("sensor_type               传感器类型设置               K\n"));
  // 21 requests of 8 bytes and replies of 7 at 9600 baud: 328 ms of line time; the module
  // answers at once. Within 1.3 times that, whole milliseconds of virtual time included.
  EXPECT_LE(time.Now() - start, 1.3 * 328);
  // One request for each register: a plain read adds no probing frames of its own.
  EXPECT_EQ(Sent().size(), 21u);
}

TEST_F(CliTest, ReadAsJsonCarriesNumbersUnitsEntriesAndTimes) {
  AddModule(1);
  const RunResult r = Run({"read", "temperature", "parity", "autosend_interval", "--json"});
  EXPECT_EQ(r.status, 0);
  const auto json = cli::JsonValue::parse(r.out);
  EXPECT_EQ(json["ok"], true);
  EXPECT_EQ(json["port"], "COM1");
  EXPECT_EQ(json["station"], 1);
  const auto& t = json["values"][0];
  EXPECT_EQ(t["name"], "temperature");
  EXPECT_EQ(t["label"], "实时温度");
  EXPECT_EQ(t["address"], "0x0000");
  EXPECT_TRUE(t["value"].is_number_float());
  EXPECT_EQ(t["unit"], "°C");
  // The register holds tenths, so 25.3 °C goes with raw 253. Rounding is needed because the
  // product of a double and 10 can fall just beside the whole number.
  EXPECT_EQ(t["raw"], static_cast<int>(std::lround(t["value"].get<double>() * 10)));
  EXPECT_TRUE(std::regex_match(t["time"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
  // A setting chosen from a list carries both its entry's text and the entry's place in the list,
  // here 0 for NONE.
  const auto& p = json["values"][1];
  EXPECT_EQ(p["value"], "NONE");
  EXPECT_EQ(p["index"], 0);
  // The interval stays a whole count of tenths of a second, and its unit says so instead of the
  // value being converted to seconds.
  EXPECT_EQ(json["values"][2]["unit"], "0.1 s");
  EXPECT_TRUE(json["values"][2]["value"].is_number_integer());
  EXPECT_FALSE(t.contains("error"));
}

TEST_F(CliTest, WithJsonEveryOutcomeIsJsonUsageErrorsAndFailuresIncluded) {
  sim::ModuleConfig config;
  config.sensorError = true;
  AddModule(1, config);
  const struct {
    std::vector<std::string> args;
    int status;
    const char* code;
  } cases[] = {
      {{"read", "temperature", "--json"}, 1, "sensor_error"},
      {{"read", "nosuch", "--json"}, 2, "usage"},
      {{"write", "station=1.5", "--json"}, 2, "usage"},
      {{"read", "--json", "--bogus"}, 2, "usage"},
      {{"frobnicate", "--json"}, 2, "usage"},
      {{"read", "--json", "--station", "9", "--retries", "0"}, 1, "no_answer"},
      {{"apply", "missing.txt", "--json"}, 2, "usage"},
      {{"save", "/readonly/p.txt", "--json"}, 2, "file"},
  };
  // The trace line uses the first two arguments, so a case added to the table needs at least two.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    // With --json the message travels inside the JSON, so a script has one stream to read.
    EXPECT_EQ(r.err, "");
    const auto json = cli::JsonValue::parse(r.out);
    EXPECT_EQ(json["ok"], false);
    // A failure of the whole run puts its error at the top level, while one that belongs to a
    // single register sits beside that register's value. The table holds both kinds.
    const auto& error = json.contains("error") ? json["error"] : json["values"][0]["error"];
    EXPECT_EQ(error["code"], c.code) << r.out;
    EXPECT_FALSE(error["message"].get<std::string>().empty());
  }
  // The marker must not pass for a temperature, so the value is null.
  const auto marker = cli::JsonValue::parse(Run({"read", "temperature", "--json"}).out);
  EXPECT_TRUE(marker["values"][0]["value"].is_null());
}

// The register was read without trouble, yet the run fails, so a script that looks only at the
// exit status notices the broken sensor. The marker is still printed among the values.
TEST_F(CliTest, TheSensorErrorMarkerIsAFailure) {
  sim::ModuleConfig config;
  config.sensorError = true;
  AddModule(1, config);
  const RunResult r = Run({"read", "temperature"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("错误  (the module reports a sensor error"));
}

// The module listens at station 3 while the tool asks at its default 1. The first register uses up
// its three tries, and the other 20 are not asked for, which would cost three timeouts each.
TEST_F(CliTest, NoAnswerStopsTheReadAndSaysWhere) {
  AddModule(1, sim::ModuleConfig{.station = 3});
  const RunResult r = Run({"read", "all"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Sent().size(), 3u);  // one register, three tries, then no more
  EXPECT_THAT(r.err, HasSubstr("stopped after 1 of 21 at COM1 9600 8N1 station 1: no answer "
                               "after 3 tries"));
}

// The valid sensor_type=K comes first and still is not sent, because the whole list is checked
// before the port is used. Each bad operand gets its own message, so the user can mend them all in
// one go. 56000 differs from 43000: it is refused for the computer's serial ports and not as an
// unusable value.
TEST_F(CliTest, WriteChecksEverythingFirstAndSendsNothingOnBadInput) {
  AddModule(1);
  const RunResult r =
      Run({"write", "sensor_type=K", "baud=43000", "tadjust=1", "sensor_correction=13", "x",
           "baud=56000"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Sent().empty());
  EXPECT_THAT(r.err, HasSubstr("baud=43000: \"43000\" cannot be used"));
  EXPECT_THAT(r.err, HasSubstr("unknown name \"tadjust\""));
  EXPECT_THAT(r.err, HasSubstr("sensor_correction=13: outside the stated limit -12.8 to 12.7"));
  EXPECT_THAT(r.err, HasSubstr("\"x\" is not NAME=VALUE"));
  EXPECT_THAT(r.err, HasSubstr("56000 baud cannot be set on this computer's serial ports"));
  EXPECT_THAT(r.err, HasSubstr("Nothing was sent."));
}

// Extra precision is a usage error, never rounded into a value the module then holds.
TEST_F(CliTest, ExtraPrecisionIsRefusedInWritesAndProfilesAndNothingIsSent) {
  AddModule(1);
  // Each operand goes through both ways in, the command line and a profile. The message is the
  // same, with the file and line put before it for the profile.
  for (const char* operand : {"station=1.5", "sensor_correction=0.05", "de_lead=0.6"}) {
    SCOPED_TRACE(operand);
    const RunResult w = Run({"write", operand});
    EXPECT_EQ(w.status, 2);
    EXPECT_THAT(w.err, HasSubstr(std::string(operand) + ": the register holds"));
    env.files["p.txt"] = std::string(operand) + "\n";
    const RunResult a = Run({"apply", "p.txt"});
    EXPECT_EQ(a.status, 2);
    EXPECT_THAT(a.err, HasSubstr("p.txt:1: " + std::string(operand) + ": the register holds"));
  }
  EXPECT_TRUE(Sent().empty());
}

// Names are matched exactly and a wrong case is not quietly accepted. The hint gives the spelling
// to use.
TEST_F(CliTest, NamesInTheWrongCaseOrBesideAllGetAHintAndNothingIsSent) {
  AddModule(1);
  EXPECT_THAT(Run({"read", "Temperature"}).err, HasSubstr("names are lower case: temperature"));
  EXPECT_THAT(Run({"read", "all", "temperature"}).err, HasSubstr("all stands alone"));
  EXPECT_THAT(Run({"write", "STATION=5"}).err, HasSubstr("names are lower case: station"));
  EXPECT_TRUE(Sent().empty());
}

// --station is where the module answers now, and the profile's station is what it will become. The
// write of 9 therefore goes to station 3, and the value read back is checked there too.
TEST_F(CliTest, ApplyNotesWhereTheModuleIsReachedBesideTheProfilesStation) {
  AddModule(1, sim::ModuleConfig{.station = 3});
  env.files["p.txt"] = "sensor_type=K\nstation=9\n";
  const RunResult r = Run({"apply", "p.txt", "--station", "3"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Note: the module is reached at --station 3; the profile gives it "
                               "station 9 (line 2), at its next restart\n"));
  env.files["one.txt"] = "sensor_type=K\n";
  // This profile sets no station, and the count of one is worded in the singular.
  EXPECT_THAT(Run({"apply", "one.txt", "--station", "3"}).out, HasSubstr("Verified 1 setting.\n"));
}

TEST_F(CliTest, WriteReadsEachValueBack) {
  SimModule& m = AddModule(1);
  const RunResult r = Run({"write", "sensor_type=PT1000", "sensor_correction=-0.5"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Before the first write, a read of the station address shows whether the line echoes;
  // before the first read-back, a read of 0x000E..0x000F whether automatic sending is on.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"01 03 00 01 00 01 D5 CA", "01 06 00 07 00 01 F9 CB",
                                              "01 03 00 0E 00 02 A5 C8", "01 03 00 07 00 01 35 CB",
                                              "01 06 00 04 FF FB C8 78", "01 03 00 04 00 01 C5 CB"}));
  EXPECT_THAT(r.out, HasSubstr("PT1000  written, verified"));
  // The register holds tenths in two's complement: -0.5 is -5, stored as 0x10000 - 5 = 0xFFFB.
  // These are the FF FB bytes in the write above.
  EXPECT_EQ(m.model.Register(device::registers::kSensorCorrection), 0xFFFB);
}

// Compared with a verified write, the check for automatic sending and the read-back drop out. The
// read that looks for a line echo stays, since even an unverified write needs its reply told apart
// from an echo.
TEST_F(CliTest, NoVerifyWritesOnlyAndTraceShowsEveryFrame) {
  AddModule(1);
  const RunResult r = Run({"write", "sensor_type=K", "--no-verify", "--trace"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Sent(), (std::vector<std::string>{"01 03 00 01 00 01 D5 CA", "01 06 00 07 00 10 39 C7"}));
  EXPECT_THAT(r.out, HasSubstr("K  written\n"));
  // The trace goes to the error stream and leaves the normal output as it was. The times vary, so
  // the pattern fixes only the frames and their order.
  EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(\[ +\d+ ms\] tx 01 06 00 07 00 10 39 C7\n)"
                                                  R"(\[ +\d+ ms\] rx 01 06 00 07 00 10 39 C7\n)")))
      << r.err;
}

// A module that refuses every write to the register at address: its echo becomes exception 03.
void RefuseWritesTo(SimModule& m, std::uint16_t address) {
  // The address is captured by value because the filter is kept by the peer and runs after this
  // function has returned. An 8-byte frame with function 06 is the echo of a single write, with
  // the address high byte first, and other replies pass through unchanged.
  m.peer.SetFilter([address](const sim::Output& o) {
    if (o.frame.size() == 8 && o.frame[1] == 0x06 && o.frame[2] == (address >> 8) &&
        o.frame[3] == (address & 0xFF)) {
      // An exception reply repeats the function code with its top bit set, so 0x06 becomes 0x86,
      // followed by the exception code. It needs a valid CRC of its own to be taken as a refusal
      // and not as a damaged frame.
      codec::Bytes refusal{o.frame[0], 0x86, 0x03};
      codec::AppendCRC(refusal);
      return refusal;
    }
    return o.frame;
  });
}

// The refusal falls on the second of three writes, so the output shows all three outcomes: one
// verified, one failed and one not tried. Values written before the refusal stay in the module.
TEST_F(CliTest, AWriteTheModuleRefusesStopsTheRunAndNamesWhatWasNotWritten) {
  RefuseWritesTo(AddModule(1), device::registers::kSensorCorrection);
  const RunResult r =
      Run({"write", "sensor_type=J", "sensor_correction=1", "cold_junction_correction=1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("J  written, verified"));
  EXPECT_THAT(r.out, HasSubstr("FAILED: the module refused (exception 3, illegal data value"));
  EXPECT_THAT(r.err, HasSubstr("not written: cold_junction_correction"));
}

TEST_F(CliTest, FixedCommandsWriteTheirValueAndCheckTheEcho) {
  SimModule& m = AddModule(1);
  EXPECT_EQ(Run({"setting-mode", "on"}).status, 0);
  EXPECT_TRUE(m.model.SettingMode());
  EXPECT_EQ(Run({"autosend", "on"}).status, 0);
  // A bad argument is caught before the port is used: the list of frames below has nothing between
  // the autosend write and the restart's first read.
  EXPECT_EQ(Run({"autosend", "maybe"}).status, 2);
  // This run sends the last eight frames of the list below. The restart itself must be the final
  // one, because the settings can no longer be asked for at the old place once the module has
  // restarted.
  const RunResult restart = Run({"restart"});
  EXPECT_EQ(restart.status, 0);
  EXPECT_EQ(restart.out, "restart (重启模块): done; the module comes back at station 1, baud 9600, "
                         "parity NONE, stop_bits 1.0 (as the module reports them)\n");
  // Each run reads the station address before its write: the line's echo is learnt afresh. The
  // restart reads the line settings first (automatic sending, just switched on, held off for
  // those reads and put back on before the restart).
  EXPECT_EQ(Sent(), (std::vector<std::string>{"01 03 00 01 00 01 D5 CA", "01 06 01 0A 00 01 69 F4",
                                              "01 03 00 01 00 01 D5 CA", "01 06 00 0E 00 01 29 C9",
                                              "01 03 00 0E 00 02 A5 C8", "01 06 00 0E 00 00 E8 09",
                                              "01 03 00 01 00 01 D5 CA", "01 03 00 03 00 01 74 0A",
                                              "01 03 00 09 00 01 54 08", "01 03 00 08 00 01 05 C8",
                                              "01 06 00 0E 00 01 29 C9", "01 06 00 25 55 AA 27 2E"}));
}

// The new station, baud and parity take effect only at the restart, so the writes and their
// read-backs run at the old settings. The tool then has to look for the module at 19200 8E1
// station 7 to verify it.
TEST_F(CliTest, ApplyWritesLineSettingsLastRestartsAndVerifiesAtTheNewSettings) {
  SimModule& m = AddModule(1);
  env.files["p.txt"] = "# line first in the file, written last\nbaud=19200\nparity=EVEN\n"
                       "station=7\nsensor_type=J\nsensor_correction=0.3\n";
  const RunResult r = Run({"apply", "p.txt", "--restart"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Restarted; found again at COM1 19200 8E1 station 7"));
  EXPECT_THAT(r.out, HasSubstr("Verified 5 settings."));
  EXPECT_EQ(m.model.ActiveStation(), 7);
  EXPECT_EQ(m.model.ActiveLine().baud, 19200);
  // The writes in order: module settings, then station, baud, parity; then the restart.
  std::vector<std::string> writes;
  for (const auto& f : Sent()) {
    // In the hex text characters 3 and 4 are the function code, so reads are left out. The first
    // 17 characters are the six bytes before the CRC.
    if (f.substr(3, 2) == "06") writes.push_back(f.substr(0, 17));
  }
  EXPECT_EQ(writes, (std::vector<std::string>{"01 06 00 07 00 11", "01 06 00 04 00 03",
                                              "01 06 00 01 00 07", "01 06 00 03 00 06",
                                              "01 06 00 09 00 02", "01 06 00 25 55 AA"}));
}

// Without a restart the run still succeeds, but the module keeps answering at its old station. The
// note keeps the user from looking for it at 7 too early.
TEST_F(CliTest, ApplyWithoutRestartSaysWhenLineSettingsWait) {
  AddModule(1);
  env.files["p.txt"] = "station=7\n";
  const RunResult r = Run({"apply", "p.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("take effect when the module restarts"));
}

TEST_F(CliTest, AMalformedProfileNamesItsLinesAndSendsNothing) {
  AddModule(1);
  env.files["p.txt"] = "station=7\nbaud=19201\nsensor_type\n";
  const RunResult r = Run({"apply", "p.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("p.txt:2: baud=19201: not an entry of the list"));
  EXPECT_THAT(r.err, HasSubstr("p.txt:3: \"sensor_type\" is not NAME=VALUE"));
  EXPECT_THAT(r.err, HasSubstr("nothing was sent"));
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Run({"apply", "missing.txt"}).status, 2);
}

// The frames come in the order an apply would send them, sensor type before station, although the
// file has them the other way round. All of them go to station 3, the restart included, because
// station 7 only counts after it.
TEST_F(CliTest, ApplyDryRunPrintsTheFramesAndSendsNothing) {
  AddModule(1);
  env.files["p.txt"] = "station=7\nsensor_type=K\n";
  const RunResult r = Run({"apply", "p.txt", "--dry-run", "--restart", "--station", "3"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "03 06 00 07 00 10 38 25    sensor_type=K\n"
                   "03 06 00 01 00 07 98 2A    station=7\n"
                   "03 06 00 25 55 AA 26 CC    restart\n"
                   "(dry run: nothing was sent)\n");
  EXPECT_TRUE(Sent().empty());
}

TEST_F(CliTest, APortThatVanishesMidApplyStopsItWithWhatWasWritten) {
  SimModule& m = AddModule(1);
  int writes = 0;
  m.peer.onSent = [&](const testsupport::SimModulePeer::SentFrame& f) {
    // Counts the module's write replies and pulls the port at the second. By then sensor_type has
    // been confirmed and sensor_correction is under way.
    if (f.frame[1] == 0x06 && ++writes == 2) library.Unplug(1);
  };
  env.files["p.txt"] = "sensor_type=J\nsensor_correction=0.3\ncold_junction_correction=0.2\n";
  const RunResult r = Run({"apply", "p.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("stopped: sensor_correction=0.3: the port has gone"));
  EXPECT_THAT(r.err, HasSubstr("written:     sensor_type\n"));
  // The interrupted write is listed as not written because no confirmation of it was received.
  EXPECT_THAT(r.err, HasSubstr("not written: sensor_correction cold_junction_correction\n"));
}

// The profile's order decides what is reported: sensor_type is done, pwm_upper is refused, and
// pwm_lower and station are not tried. Although --restart was given, a half-applied profile must
// not be put into force.
TEST_F(CliTest, AnApplyTheModuleRefusesHalfwaySaysWhatWasWritten) {
  RefuseWritesTo(AddModule(1), device::registers::kPwmUpperTemperature);
  env.files["p.txt"] = "sensor_type=J\npwm_upper=90\npwm_lower=10\nstation=4\n";
  const RunResult r = Run({"apply", "p.txt", "--restart"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("stopped: pwm_upper=90: the module refused (exception 3"));
  EXPECT_THAT(r.err, HasSubstr("written:     sensor_type\n"));
  EXPECT_THAT(r.err, HasSubstr("not written: pwm_upper pwm_lower station\n"));
  // 0x021C is the refused register and 0x0384 is 900, which is 90 in tenths. As this is the last
  // frame, nothing followed the refusal.
  EXPECT_EQ(Sent().back().substr(0, 17), "01 06 02 1C 03 84");  // no restart after it
}

// Takes values that are easy to lose on the way through text: list entries, which must be saved by
// name, and a negative number. Comparing registers in a second module shows that the file alone
// carries them.
TEST_F(CliTest, SaveThenApplyGivesTheSameSettings) {
  SimModule& first = AddModule(1);
  ASSERT_EQ(Run({"write", "sensor_type=RES", "pwm_value=-1", "autosend_protocol=protocol2",
                 "de_pin=pwm_4_20"}).status, 0);
  const RunResult saved = Run({"save", "module.txt"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_THAT(env.files["module.txt"], HasSubstr("\nsensor_type=RES\n"));
  EXPECT_THAT(env.files["module.txt"], HasSubstr("\npwm_value=-1\n"));
  // The save before it created the file, and a second one must not replace it unasked.
  EXPECT_EQ(Run({"save", "module.txt"}).status, 2);  // exists: needs --force
  (void)first;
  // The swap destroys the first module, so the reference to it must not be used from here on.
  SimModule& fresh = SwapModule(1, sim::ModuleConfig{.seed = 2});
  const RunResult applied = Run({"apply", "module.txt"});
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(fresh.model.Register(device::registers::kSensorType), 0x1E);
  // -1 is held in two's complement as 0xFFFF.
  EXPECT_EQ(fresh.model.Register(device::registers::kPwmValue), 0xFFFF);
  EXPECT_EQ(fresh.model.Register(device::registers::kDePinFunction), 3);
}

TEST_F(CliTest, ProvisionSetsUpThreeModulesInARowOnOnePort) {
  AddModule(1, sim::ModuleConfig{.seed = 11});
  // The technician swaps the module every 5 s.
  time.At(5000, [this] { SwapModule(1, sim::ModuleConfig{.seed = 12}); });
  // The swaps run while the command waits in virtual time. A finished module has moved to its new
  // station and 19200 baud, so nothing answers at the starting settings until the next one is
  // plugged in.
  time.At(10000, [this] { SwapModule(1, sim::ModuleConfig{.seed = 13}); });
  env.files["line.txt"] = "sensor_type=PT100\nbaud=19200\n";
  const RunResult r = Run({"provision", "line.txt", "--first-station", "20", "--record",
                           "record.csv", "--count", "3", "--operator", "Wang, Li"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_search(
      r.out, std::regex("COM1  hardware ID ([0-9]+)  station 20  ok  2[0-9]\\.[0-9] °C\n"
                        "COM1  hardware ID ([0-9]+)  station 21  ok  2[0-9]\\.[0-9] °C\n"
                        "COM1  hardware ID ([0-9]+)  station 22  ok  2[0-9]\\.[0-9] °C\n")))
      << r.out;
  EXPECT_THAT(r.err, HasSubstr("Provisioned 3 modules\n"));
  // The port now holds the third module, so 20 + 2 = 22. The active station and baud show that it
  // was restarted and not merely written to.
  EXPECT_EQ(modules[1]->model.ActiveStation(), 22);
  EXPECT_EQ(modules[1]->model.ActiveLine().baud, 19200);
  const std::string record = env.files["record.csv"];
  EXPECT_TRUE(record.starts_with("time (UTC),port,hardware_id,station,result,reason,"
                                  "temperature (°C),profile,profile_crc32,tool_version,operator\n"))
      << record;
  // One header and three modules.
  EXPECT_EQ(CountLines(record), 4);
  // UTC with its zone, the module's measured temperature, the profile's name and checksum,
  // the tool's version and the operator (quoted: it holds a comma).
  EXPECT_TRUE(std::regex_search(
      record, std::regex("\n2026-12-3[01]T[0-9:.]+Z,COM1,[0-9]+,22,ok,verified at COM1 19200 8N1 "
                         "station 22,2[0-9]\\.[0-9],line.txt," +
                         cli::Crc32Text("sensor_type=PT100\nbaud=19200\n") + ",[^,]+,\"Wang, Li\"\n")))
      << record;
  EXPECT_EQ(cli::Crc32Text("123456789"), "cbf43926");  // the CRC-32 check value
  // A name a spreadsheet would take for a formula stays text.
  EXPECT_EQ(cli::CsvText("=HYPERLINK(\"x\")"), "'=HYPERLINK(\"x\")");
  EXPECT_EQ(cli::CsvText("@SUM(A1)"), "'@SUM(A1)");
  // Text without a leading formula sign is left unchanged, with no quote added.
  EXPECT_EQ(cli::CsvText("Wang Li"), "Wang Li");
}

// The ports draw from one run of station numbers, so COM1 gets 5 and COM2 gets 6. The count of 2
// is likewise for all ports together, not for each.
TEST_F(CliTest, ProvisionServesSeveralPortsInTurn) {
  AddModule(1, sim::ModuleConfig{.seed = 1});
  AddModule(2, sim::ModuleConfig{.seed = 2});
  env.files["p.txt"] = "sensor_type=K\n";
  const RunResult r =
      Run({"provision", "p.txt", "--first-station", "5", "--port", "COM1", "--port", "COM2",
           "--count", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Waiting for modules at COM1 9600 8N1 station 1, "
                               "COM2 9600 8N1 station 1 (Ctrl-C to stop)\n"));
  EXPECT_EQ(modules[1]->model.ActiveStation(), 5);
  EXPECT_EQ(modules[2]->model.ActiveStation(), 6);
}

TEST_F(CliTest, ProvisionWithDetectTakesAModuleAtOtherSettingsOnce) {
  sim::ModuleConfig config;
  config.station = 9;
  config.baudIndex = 7;  // 38400
  AddModule(1, config);
  env.files["p.txt"] = "sensor_type=K\nbaud=9600\n";
  // There is no --count, so the interrupt ends the run. A whole minute leaves time to find the
  // finished module again, which is the case under test.
  env.interruptAtMs = 60'000;
  const RunResult r = Run({"provision", "p.txt", "--first-station", "5", "--detect"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Found at 38400 station 9, set up as station 5 at 9600; found again there and left alone.
  EXPECT_TRUE(std::regex_match(r.out, std::regex("COM1  hardware ID [0-9]+  station 5  ok  .* °C\n")))
      << r.out;
  EXPECT_EQ(modules[1]->model.ActiveStation(), 5);
  EXPECT_EQ(modules[1]->model.ActiveLine().baud, 9600);
}

// A module at another station is not touched without --detect. Being stopped by the user while
// waiting is the normal end of such a run, so the status is 0 even with no module done.
TEST_F(CliTest, ProvisionStopsAtCtrlC) {
  env.files["p.txt"] = "sensor_type=K\n";
  AddModule(1, sim::ModuleConfig{.station = 9});  // not at the factory station: never taken
  env.interruptAtMs = 3000;
  const RunResult r = Run({"provision", "p.txt", "--first-station", "5"});
  EXPECT_EQ(r.status, 0);
  // The summary starts on a line of its own, past the terminal's "^C".
  EXPECT_THAT(r.err, HasSubstr("(Ctrl-C to stop)\n\nProvisioned 0 modules\n"));
}

// The module is dead for its first 4000 ms, so a single reset sent at the start would be lost. The
// tool has to keep sending until the module hears one.
TEST_F(CliTest, ResetStartedBeforePowerUpIsTakenOnceTheModuleIsOn) {
  sim::ModuleConfig config;
  config.station = 9;
  config.baudIndex = 7;  // 38400: the reset goes there, to station 0; the echo comes at 9600
  config.powerOnAfterMs = 4000;
  SimModule& m = AddModule(1, config);
  const RunResult r = Run({"reset", "--wait", "10", "--baud", "38400"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(m.model.ActiveStation(), 1);
  EXPECT_EQ(m.model.ActiveLine().baud, 9600);
  // No reply can come before power-up, and the module takes a reset only in its first two seconds.
  // The end must therefore fall between 4000 and 6000 ms.
  EXPECT_GE(time.Now(), 4000u);
  EXPECT_LT(time.Now(), 4000u + 2000u);
}

TEST_F(CliTest, ResetTooLateIsRefusedByTheModule) {
  AddModule(1);
  // The module has been on from the start, so at 3000 ms its two seconds are over. It does answer,
  // with a refusal, and the tool adds the reason to the bare exception text.
  time.AdvanceBy(3000);
  const RunResult r = Run({"reset", "--wait", "5"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("illegal data address"));
  EXPECT_THAT(r.err, HasSubstr("within two seconds of power-up"));
}

// The first poll is at once, so 5 s at one a second gives polls at 0, 1, 2, 3 and 4 s: five lines
// on the screen, and six in the file with its header.
TEST_F(CliTest, LogPollsAtItsPaceAndAppendsCsv) {
  AddModule(1);
  const RunResult r = Run({"log", "temperature", "resistance", "--every", "1", "--duration",
                           "5", "--csv", "day.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(CountLines(r.out), 5);
  // The screen shows local time, here eight hours ahead of the file's UTC, which is why the two
  // dates differ.
  EXPECT_THAT(r.out, HasSubstr("2026-12-31 00:00:01."));
  const std::string csv = env.files["day.csv"];
  EXPECT_TRUE(csv.starts_with("time (UTC),temperature (°C),resistance,reason\n"
                              "2026-12-30T16:00:00.000Z,2")) << csv;
  EXPECT_EQ(CountLines(csv), 6);
  // A second run appends under the same header; other columns are refused before anything is
  // sent, as is a file written by another program.
  const std::size_t sent = Sent().size();
  EXPECT_EQ(Run({"log", "temperature", "resistance", "--duration", "1", "--csv", "day.csv"}).status,
            0);
  EXPECT_EQ(CountLines(env.files["day.csv"]), 7);
  // The search starts at 1 to skip the header at the start of the file, so a match would be a
  // second header in the middle of the data.
  EXPECT_EQ(env.files["day.csv"].find("time (UTC)", 1), std::string::npos);
  const std::size_t before = Sent().size();
  // Shows that the second run did poll, which makes the unchanged count after the refused runs
  // mean something.
  EXPECT_GT(before, sent);
  const RunResult other = Run({"log", "temperature", "--duration", "1", "--csv", "day.csv"});
  EXPECT_EQ(other.status, 2);
  EXPECT_THAT(other.err, HasSubstr("cannot log to day.csv: it holds other columns (time (UTC),"
                                   "temperature (°C),resistance,reason); give a new file"));
  env.files["sheet.csv"] = "a,b\n1,2\n";
  EXPECT_EQ(Run({"log", "--duration", "1", "--csv", "sheet.csv"}).status, 2);
  EXPECT_EQ(Sent().size(), before);
  EXPECT_EQ(env.files["sheet.csv"], "a,b\n1,2\n");
}

// A failed reading still gets its row: the temperature cell stays empty, the good column keeps its
// value and the reason goes last. The run goes on but ends with status 1.
TEST_F(CliTest, ExcelGetsAByteOrderMarkAndAnErrorMarkerGetsItsReason) {
  sim::ModuleConfig config;
  config.sensorError = true;
  AddModule(1, config);
  const RunResult r = Run({"log", "temperature", "autosend_protocol", "--duration", "1", "--csv",
                           "x.csv", "--excel"});
  EXPECT_EQ(r.status, 1);
  const std::string csv = env.files["x.csv"];
  EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBFtime (UTC),temperature (°C),autosend_protocol,reason\n"))
      << csv;
  EXPECT_THAT(csv, HasSubstr("Z,,protocol1,the module reports a sensor error"));
  // The mark is taken when the next run appends.
  EXPECT_EQ(Run({"log", "temperature", "autosend_protocol", "--duration", "1", "--csv",
                 "x.csv"}).status,
            1);
  // A header and one row from each run. If the mark were taken as part of the first column's name,
  // the second run would be refused for other columns.
  EXPECT_EQ(CountLines(env.files["x.csv"]), 3);
}

// The settings themselves are applied without trouble, and the temperature read afterwards is what
// fails the module. It still uses up the count of 1, so the run ends, and the record keeps a row
// with the reason.
TEST_F(CliTest, ProvisionFailsAModuleWhoseSensorIsBroken) {
  sim::ModuleConfig config;
  config.sensorError = true;
  AddModule(1, config);
  env.files["p.txt"] = "sensor_type=K\n";
  const RunResult r = Run({"provision", "p.txt", "--first-station", "5", "--count", "1",
                           "--record", "r.csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("station 5  FAILED: the temperature after applying: the module "
                               "reports a sensor error"));
  EXPECT_THAT(r.err, HasSubstr("Provisioned 0 modules; 1 module FAILED\n"));
  EXPECT_THAT(env.files["r.csv"], HasSubstr(",5,FAILED,the temperature after applying"));
}

// The clock starts at 0xFFFF0000, 65,536 ms before the wrap, which falls between the polls at 60
// and 70 s. Polls at 0 to 90 s make ten lines, the last at 00:01:30. Comparing ticks directly
// instead of by their difference would stall or hurry the polls there.
TEST_F(CliTest, LogKeepsItsPaceAcrossTheTickWrap) {
  AddModule(1);  // the virtual tick wraps 65.5 s in
  const RunResult r = Run({"log", "--every", "10", "--duration", "100"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(CountLines(r.out), 10);
  EXPECT_THAT(r.out, HasSubstr("2026-12-31 00:01:30."));
}

// An interval of 1 means 0.1 s, so about ten frames arrive in one second. One more or fewer is
// allowed because the listening can begin at any point between two frames.
TEST_F(CliTest, LogListenTakesTheAutomaticFramesAtATenthOfASecond) {
  AddModule(1);
  ASSERT_EQ(Run({"write", "autosend_interval=1", "autosend_protocol=protocol2"}).status, 0);
  ASSERT_EQ(Run({"autosend", "on"}).status, 0);
  // Taken after the set-up writes, so that only frames sent while listening would change it.
  const auto before = Sent().size();
  const RunResult r = Run({"log", "temperature", "station", "--listen", "--duration", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GE(CountLines(r.out), 9);
  EXPECT_LE(CountLines(r.out), 11);
  EXPECT_THAT(r.out, HasSubstr("  station=1\n"));
  EXPECT_EQ(Sent().size(), before);  // listening sends nothing
}

// The module is found at a rate and station that both differ from the defaults. COM2 has nothing
// behind it, so it goes through the rates in vain, and the one that cannot be set is reported and
// skipped. Results go to the output and progress to the error stream.
TEST_F(CliTest, DetectFindsTheRateAndStationOnEveryPort) {
  AddModule(1, sim::ModuleConfig{.station = 4, .baudIndex = 6});  // 19200
  library.AddPort(2);
  const RunResult r = Run({"detect"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "COM1  19200 8N1  station 4  (/dev/sim1)\n");
  EXPECT_THAT(r.err, HasSubstr("COM1 9600 8N1: no answer\nCOM1 19200 8N1: station 4 answers\n"));
  EXPECT_THAT(r.err, HasSubstr("COM2 56000 8N1: the serial library cannot set this rate\n"));
  EXPECT_THAT(r.err, HasSubstr("COM2 115200 8N1: no answer\n"));
}

// The exit status tells two kinds of trouble apart: 2 when the command line does not name one
// usable port, as with COMX or a choice left open, and 3 when a named port cannot be opened.
TEST_F(CliTest, PortsAndBadPorts) {
  AddModule(1);
  AddModule(3);
  EXPECT_EQ(Run({"ports"}).out, "COM1    /dev/sim1\nCOM3    /dev/sim3\n");
  const RunResult several = Run({"read"});
  EXPECT_EQ(several.status, 2);
  EXPECT_THAT(several.err, HasSubstr("several ports are present; name one with --port (COM1, COM3)"));
  const RunResult absent = Run({"read", "--port", "COM9"});
  EXPECT_EQ(absent.status, 3);
  EXPECT_THAT(absent.err, HasSubstr("there is no port COM9"));
  EXPECT_EQ(Run({"read", "--port", "COMX"}).status, 2) << "names no port at all: the command line";
  library.SetHeld(3, true, "minicom (pid 4242)");
  // A held port is still listed, so the user sees the adapter is there.
  EXPECT_EQ(Run({"ports"}).out, "COM1    /dev/sim1\nCOM3    /dev/sim3\n");
  const RunResult held = Run({"read", "--port", "COM3"});
  EXPECT_EQ(held.status, 3);
  EXPECT_THAT(held.err, HasSubstr("cannot open COM3 (/dev/sim3): another program holds it "
                                  "(minicom (pid 4242))"));
  // Another program is using the port, so not even a probing frame may go out.
  EXPECT_TRUE(Sent(3).empty());
}

// Each cause of a refused open has its own words and exit status 3; nothing is sent.
TEST_F(CliTest, EachOpenFailureSaysWhyAndExitsThree) {
  AddModule(1);
  struct Case {
    serial::OpenFailure failure;
    const char* says;
  };
  const Case cases[] = {
      {{serial::OpenCause::Missing, "/dev/sim1", "", "", 2, ""}, "the port is not there"},
      {{serial::OpenCause::PermissionDenied, "/dev/sim1", "", "uucp", 13, ""},
       "permission denied: /dev/sim1 belongs to the group uucp; add yourself to it with "
       "`sudo usermod -aG uucp $USER`, then log out and in again"},
      {{serial::OpenCause::NotSerial, "/dev/sim1", "", "", 25, ""}, "/dev/sim1 is not a serial device"},
      {{serial::OpenCause::Failed, "/dev/sim1", "", "", 5, ""}, "the system refused it (error 5)"},
  };
  // The port exists in all four cases and only the refusal changes, so differing messages come
  // from the given cause. For the general failure the system's error number is passed on to the
  // user.
  for (const Case& c : cases) {
    library.SetOpenRefusal(1, c.failure);
    const RunResult r = Run({"read", "station"});
    EXPECT_EQ(r.status, 3) << c.says;
    EXPECT_THAT(r.err, HasSubstr(c.says));
  }
  // An empty refusal lets the port open again. The check for sent frames has to come before the
  // successful read that follows, which does send.
  library.SetOpenRefusal(1, {});
  EXPECT_TRUE(Sent(1).empty());
  EXPECT_EQ(Run({"read", "station"}).status, 0);
}

TEST_F(CliTest, HelpForTheToolAndEveryCommand) {
  const RunResult tool = Run({"--help"});
  EXPECT_EQ(tool.status, 0);
  // Runs over the tool's own command table, so a command added there is checked without a change
  // here. The same synopsis must appear in the general help and in the command's own.
  for (const auto& command : cli::Commands()) {
    EXPECT_THAT(tool.out, HasSubstr("  " + std::string(command.synopsis)));
    const RunResult own = Run({std::string(command.name), "--help"});
    EXPECT_EQ(own.status, 0);
    EXPECT_TRUE(own.out.starts_with("Usage: tw17ctl " + std::string(command.synopsis)));
  }
  // The remaining calls are usage errors: no command, an unknown one, an option that read does not
  // take, and an unknown register name.
  EXPECT_EQ(Run({}).status, 2);
  EXPECT_EQ(Run({"frobnicate"}).status, 2);
  EXPECT_EQ(Run({"read", "--every", "1"}).status, 2);
  EXPECT_EQ(Run({"read", "nosuch"}).status, 2);
}

}  // namespace
}  // namespace clitest
