// tw17ctl shell in virtual time: commands from a script over one open port, an error that ends
// its command and not the shell, the highest status as the shell's, what the shell refuses,
// Ctrl-C at a terminal and from a pipe, and one hold on automatic sending for the whole shell.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

#include "CliRig.h"
#include "device/RegisterMap.h"
#include "sim/Registers.h"

namespace clitest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(CliTest, AShellRunsItsLinesOverOnePortAndEndsWithTheHighestStatus) {
  SimModule& m = AddModule(1);
  env.input = {"read station",
               "",
               "  # a comment",
               "write nosuch=1",
               "write sensor_type=PT1000",
               "register read 0x0001",
               "read temperature --json",
               "station 9",
               "read station",
               "read station --retries 0",
               "read \"station",
               "station 1",
               "read 'station'"};
  const RunResult r = Run({"shell", "--retries", "0"});
  // The unknown name, the line option and the open quote are usage errors (2), the highest;
  // the read at station 9 that nobody answers (1) does not raise it.
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_THAT(r.err, HasSubstr("tw17ctl write: unknown name \"nosuch\""));
  EXPECT_THAT(r.err, HasSubstr("tw17ctl shell: a quote is not closed: read \"station"));
  EXPECT_THAT(r.err, HasSubstr("--retries: a line option; the shell's start gives it"));
  EXPECT_THAT(r.out, HasSubstr("PT1000  written, verified\n"));
  EXPECT_THAT(r.out, HasSubstr("{\"ok\":true"));
  EXPECT_EQ(m.model.Register(device::registers::kSensorType), sim::kSensorPt1000);
  // One open of the port for the whole shell, and no prompt or banner for a script.
  EXPECT_EQ(library.CountOf(testsupport::SioOp::Open), 1u);
  EXPECT_THAT(r.err, Not(HasSubstr("tw17ctl shell at")));
  EXPECT_TRUE(env.prompts.empty());
  // station 9 is asked (and answers nothing); station 1 again answers the quoted name.
  EXPECT_THAT(r.out, HasSubstr("(no answer"));
  EXPECT_EQ(CountOf(r.out, "站地址设置"), 3) << r.out;
  EXPECT_EQ(CountOf(r.out, "站地址设置                   1\n"), 2) << r.out;
  const auto sent = Sent();
  EXPECT_TRUE(std::any_of(sent.begin(), sent.end(),
                          [](const std::string& f) { return f.starts_with("09 03 "); }));
}

TEST_F(CliTest, AShellStopsAtQuitAndRefusesWhatSetsUpPortsOfItsOwn) {
  AddModule(1);
  env.input = {"help", "scan", "provision p.txt --first-station 5", "detect", "reset", "shell",
               "station 248", "help read", "quit", "read station"};
  const RunResult r = Run({"shell"});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.out, HasSubstr("Commands at this prompt"));
  EXPECT_THAT(r.out, HasSubstr("  quit "));
  EXPECT_THAT(r.out, HasSubstr("  station N "));
  EXPECT_THAT(r.out, HasSubstr("  read [NAME... | all] "));
  for (const char* refused : {"scan", "provision", "detect", "reset", "shell"}) {
    EXPECT_THAT(r.out, Not(HasSubstr(std::string("\n  ") + refused + " "))) << refused;
    EXPECT_THAT(r.err, HasSubstr(std::string("tw17ctl shell: ") + refused +
                                 ": not at the shell's prompt"))
        << refused;
  }
  EXPECT_THAT(r.err, HasSubstr("station: give a station address 0 to 247"));
  EXPECT_THAT(r.out, HasSubstr("Usage: tw17ctl read [NAME... | all]"));
  EXPECT_THAT(r.out, Not(HasSubstr("站地址设置")));  // the read after quit did not run
  EXPECT_TRUE(Sent().empty());
}

TEST_F(CliTest, CtrlCEndsTheCommandAtATerminalAndTheWholeScriptFromAPipe) {
  AddModule(1);
  env.input = {"log --every 1", "read station"};
  env.interruptAtMs = time.Now() + 3500;
  const RunResult piped = Run({"shell"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(CountOf(piped.out, "temperature"), 4) << piped.out;  // samples at 0, 1, 2 and 3 s
  EXPECT_THAT(piped.out, Not(HasSubstr("站地址设置")));  // the script stopped at Ctrl-C

  env.input = {"log --every 1", "read station"};
  env.interactive = true;
  env.interruptAtMs = time.Now() + 3500;
  const RunResult typed = Run({"shell"});
  EXPECT_EQ(typed.status, 0) << typed.err;
  EXPECT_THAT(typed.err, HasSubstr("tw17ctl shell at COM1 9600 8N1 station 1; help lists"));
  EXPECT_THAT(typed.out, HasSubstr("站地址设置"));  // the shell went on after the log
  ASSERT_EQ(env.prompts.size(), 2u);
  EXPECT_EQ(env.prompts.back(), "tw17ctl COM1 9600 8N1 station 1> ");

  // A SIGTERM or SIGHUP during a command ends a shell at a terminal too.
  env.input = {"log --every 1", "read station"};
  env.interruptAtMs = time.Now() + 3500;
  env.interruptEnds = true;
  const RunResult ended = Run({"shell"});
  EXPECT_THAT(ended.out, Not(HasSubstr("站地址设置")));
}

TEST_F(CliTest, AShellHoldsAutomaticSendingOffOnceAndPutsItBackAtItsEnd) {
  sim::ModuleConfig config;
  config.autoSendInterval = 1;  // on from power-up, every tenth of a second
  SimModule& m = AddModule(1, config);
  env.input = {"read temperature", "read station", "log hardware_id --duration 2", "station 1",
               "read station"};
  const RunResult r = Run({"shell"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(CountOf(r.err, "switched off for this run"), 1) << r.err;
  EXPECT_EQ(CountOf(r.err, "automatic sending switched on again"), 1) << r.err;
  const auto sent = Sent();
  const auto autoSendWrites = std::count_if(sent.begin(), sent.end(), [](const std::string& f) {
    return f.starts_with("01 06 00 0E ");
  });
  EXPECT_EQ(autoSendWrites, 2);  // off at the first read, on at quit
  EXPECT_EQ(m.model.Register(device::registers::kAutoSend), 1);
  // No automatic frame was taken for a value while the commands ran.
  EXPECT_EQ(CountOf(r.out, "站地址设置                   1\n"), 2) << r.out;
}

TEST_F(CliTest, AShellWithJsonAnswersEveryLineAsJson) {
  AddModule(1);
  env.input = {"read station", "write nosuch=1", "read \"station", "station x", "scan"};
  const RunResult r = Run({"shell", "--json"});
  EXPECT_EQ(r.status, 2);
  std::istringstream lines(r.out);
  std::vector<nlohmann::json> answers;
  for (std::string line; std::getline(lines, line);) answers.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(answers.size(), 5u) << r.out;
  EXPECT_EQ(answers[0]["ok"], true);
  EXPECT_EQ(answers[0]["values"][0]["value"], 1);
  for (std::size_t i = 1; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i]["ok"], false) << i;
    EXPECT_EQ(answers[i]["error"]["code"], "usage") << i;
  }
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(CliTest, AShellThatCannotOpenItsPortSaysWhyAndReadsNoLine) {
  library.AddPort(1);
  library.SetHeld(1, true, "minicom (pid 4242)");
  env.input = {"read station"};
  const RunResult r = Run({"shell"});
  EXPECT_EQ(r.status, 3);
  EXPECT_THAT(r.err, HasSubstr("another program holds it"));
  EXPECT_EQ(env.input.size(), 1u);
}

}  // namespace
}  // namespace clitest
