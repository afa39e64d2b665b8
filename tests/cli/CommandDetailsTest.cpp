// tw17ctl's smaller promises in virtual time: where a restarted module comes back, a save that
// cannot be written found out before the module is read, a port named by its path shown so,
// and a module left without its automatic sending failing the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CliRig.h"
#include "cli/Json.h"
#include "codec/FrameCodec.h"
#include "device/RegisterMap.h"

namespace clitest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(CliTest, RestartSaysAtWhichSettingsTheModuleComesBack) {
  SimModule& m = AddModule(1);
  ASSERT_EQ(Run({"write", "station=5", "baud=19200", "parity=EVEN", "stop_bits=2"}).status, 0);
  const RunResult r = Run({"restart"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("restart (重启模块): done; the module comes back at station 5, "
                               "baud 19200, parity EVEN, stop_bits 2.0 (as the module reports "
                               "them)\n"))
      << r.out;
  time.AdvanceBy(3000);
  EXPECT_EQ(m.model.ActiveStation(), 5);
  EXPECT_EQ(m.model.ActiveLine().baud, 19200);
  // The settings come from the module's own replies, and the restart goes out after them.
  const auto sent = Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().substr(0, 17), "01 06 00 25 55 AA");

  const RunResult json = Run({"restart", "--station", "5", "--baud", "19200", "--parity", "even",
                              "--stop", "2", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  const auto parsed = cli::JsonValue::parse(json.out);
  ASSERT_EQ(parsed["comes_back_at"].size(), 4u);
  EXPECT_EQ(parsed["comes_back_at"][0]["name"], "station");
  EXPECT_EQ(parsed["comes_back_at"][0]["value"], 5);
  EXPECT_EQ(parsed["comes_back_at"][1]["value"], "19200");
}

TEST_F(CliTest, RestartOfAModuleThatAnswersNothingSendsNoRestart) {
  library.AddPort(1);  // nothing behind the port
  const RunResult r = Run({"restart", "--retries", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("cannot read station at COM1 9600 8N1 station 1: no answer"));
  EXPECT_THAT(r.err, HasSubstr("the module was not restarted"));
  for (const auto& frame : Sent()) EXPECT_EQ(frame.substr(0, 5), "01 03") << frame;
}

TEST_F(CliTest, SaveFindsATargetItCannotWriteBeforeReadingTheModule) {
  AddModule(1);
  env.folders.insert("profiles");
  env.files["old.txt"] = "kept\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"save", "profiles"}, 2, "cannot write profiles: Is a directory; nothing was read"},
      {{"save", "/missing/a.txt"}, 2,
       "cannot write /missing/a.txt: its folder does not exist; nothing was read"},
      {{"save", "/readonly/a.txt"}, 2,
       "cannot write /readonly/a.txt: Permission denied; nothing was read"},
      {{"save", "old.txt"}, 2, "old.txt exists; give --force to replace it"},
      {{"save", "profiles", "--force"}, 2, "Is a directory"},
  };
  for (const auto& c : cases) {
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1];
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.args[1];
  }
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(env.files["old.txt"], "kept\n");
  const RunResult forced = Run({"save", "old.txt", "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_THAT(env.files["old.txt"], HasSubstr("\nsensor_type="));
}

TEST_F(CliTest, APortNamedByItsPathIsShownByItsPath) {
  AddModule(1);
  AddModule(2);
  const RunResult r = Run({"log", "--port", "/dev/sim2", "--duration", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Logging at /dev/sim2 9600 8N1 station 1"));
  EXPECT_THAT(r.err, Not(HasSubstr("COM2")));
  const RunResult byNumber = Run({"log", "--port", "COM2", "--duration", "1"});
  EXPECT_THAT(byNumber.err, HasSubstr("Logging at COM2 9600 8N1 station 1"));
  const RunResult missing = Run({"read", "--port", "/dev/sim9"});
  EXPECT_NE(missing.status, 0);
  EXPECT_THAT(missing.err, HasSubstr("/dev/sim9"));
  EXPECT_THAT(missing.err, Not(HasSubstr("COM9")));
}

TEST_F(CliTest, AModuleLeftWithoutItsAutomaticSendingFailsTheRun) {
  sim::ModuleConfig config;
  config.autoSendInterval = 10;  // on from power-up
  SimModule& m = AddModule(1, config);
  // The module takes the hold's "off" and answers the "on" that would put it back with a
  // refusal.
  int autoSendWrites = 0;
  m.peer.SetFilter([&autoSendWrites](const sim::Output& o) {
    const bool autoSendWrite = o.frame.size() == 8 && o.frame[1] == 0x06 &&
                               o.frame[2] == 0x00 && o.frame[3] == device::registers::kAutoSend;
    if (autoSendWrite && ++autoSendWrites == 2) {
      codec::Bytes refusal{o.frame[0], 0x86, 0x04};
      codec::AppendCRC(refusal);
      return refusal;
    }
    return o.frame;
  });
  const RunResult r = Run({"read", "temperature"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("automatic sending is on: switched off for this run"));
  EXPECT_THAT(r.err, HasSubstr("automatic sending could not be switched on again"));
  EXPECT_THAT(r.err, HasSubstr("tw17ctl autosend on"));
  // Put back as it should be, the same read succeeds.
  SwapModule(1, config);
  EXPECT_EQ(Run({"read", "temperature"}).status, 0);
}

}  // namespace
}  // namespace clitest
