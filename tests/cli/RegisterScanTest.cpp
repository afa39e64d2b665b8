// tw17ctl register and scan against a bare Modbus slave that holds anything, in virtual time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "CliRig.h"
#include "RegisterBank.h"
#include "cli/Json.h"

namespace clitest {
namespace {

using ::testing::HasSubstr;

// The bank is built before SetUp runs and uses the library of CliTest, which as the base class is
// there first.
class RegisterTest : public CliTest {
 protected:
  void SetUp() override {
    library.AddPort(1);  // listed
    // Station 1 gets 0x0200 to 0x020F and nothing else, so a read of 0x0300 is refused.
    for (std::uint16_t a = 0x0200; a < 0x0210; ++a) bank.Set(1, a, 0);
    bank.Set(1, 0x0200, 0x41C8);  // 25.0f, high half first
    bank.Set(1, 0x0201, 0x0000);
    // Tells the formats apart: 65535 unsigned, -1 signed.
    bank.Set(1, 0x0202, 0xFFFF);
  }
  RegisterBank bank{library, 1};
};

TEST_F(RegisterTest, AReadOfABlockIsOneRequestInAnyFormat) {
  const RunResult dec = Run({"register", "read", "0x0200:3"});
  EXPECT_EQ(dec.status, 0) << dec.err;
  EXPECT_EQ(dec.out, "0x0200  512  16840\n0x0201  513  0\n0x0202  514  65535\n");
  // Station 01, function 03, address 0x0200, count 3, then the CRC: the block is fetched in one
  // frame, not one per register.
  EXPECT_EQ(Sent(), std::vector<std::string>{"01 03 02 00 00 03 04 73"});
  EXPECT_THAT(Run({"register", "read", "514", "--format", "signed"}).out, HasSubstr("  -1\n"));
  EXPECT_THAT(Run({"register", "read", "514", "--format", "hex"}).out, HasSubstr("  0xFFFF\n"));
  // A float takes two registers, so two words give one line, under the first address: 0x41C80000
  // is 25.
  EXPECT_EQ(Run({"register", "read", "0x0200:2", "--format", "float"}).out, "0x0200  512  25\n");
  // The same number with its halves swapped; only the word order given below makes it 25 again.
  bank.Set(1, 0x0200, 0x0000);
  bank.Set(1, 0x0201, 0x41C8);
  const auto json = cli::JsonValue::parse(
      Run({"register", "read", "0x0200:2", "--format", "float", "--word-order", "low-first",
           "--json"}).out);
  EXPECT_EQ(json["values"][0]["value"], 25.0);
  // The raw words stay in address order whatever the word order, so the low half, 0, comes first.
  EXPECT_EQ(json["values"][0]["raw"], (cli::JsonValue{0, 0x41C8}));
}

TEST_F(RegisterTest, AWriteIsVerifiedAndAnUnknownRegisterIsTheModulesRefusal) {
  // A negative value is sent as two's complement: -2 becomes 0xFFFE.
  const RunResult w = Run({"register", "write", "0x0203=-2"});
  EXPECT_EQ(w.status, 0) << w.err;
  EXPECT_EQ(w.out, "0x0203  0xFFFE  written, verified\n");
  // Looks in the bank itself, so the word "verified" in the output is not the only proof.
  EXPECT_EQ(bank.Of(1)[0x0203], 0xFFFE);
  // The bank answers an address it does not hold with exception 02. That is a failed command,
  // status 1, unlike the usage errors below, status 2.
  const RunResult refused = Run({"register", "read", "0x0300"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr("illegal data address"));
}

TEST_F(RegisterTest, BadInputIsAUsageErrorAndNothingIsSent) {
  // Several cases sit just past a limit: 126 registers where 125 is the most, 65536 for a 16-bit
  // value, and 0xFFFF:2, whose start is valid but whose second register would be 0x10000.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"register", "read", "0x10000"}, "ADDRESS is 0 to 65535"},
      {{"register", "read", "12a"}, "ADDRESS is 0 to 65535"},
      {{"register", "read", "0:126"}, "COUNT is 1 to 125"},
      {{"register", "read", "0xFFFF:2"}, "runs past address 0xFFFF"},
      {{"register", "read", "0:3", "--format", "float"}, "even COUNT"},
      {{"register", "read", "0", "--format", "oct"}, "dec, hex, signed or float"},
      {{"register", "read", "0", "--word-order", "low-first"}, "goes with --format float"},
      {{"register", "write", "1=65536"}, "VALUE is 0 to 65535"},
      {{"register", "write", "1=1.5"}, "VALUE is 0 to 65535"},
      {{"register", "write", "1"}, "give ADDRESS=VALUE"},
      {{"register", "erase", "1"}, "give read ADDRESS"},
      {{"scan", "--stations", "0-5"}, "N or N-M within 1-247"},
      {{"scan", "--stations", "9-3"}, "N or N-M within 1-247"},
  };
  for (const auto& c : cases) {
    // Every case needs at least three arguments, as the trace reads args[2].
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
  // Checked after the loop, so one frame sent by any case fails the test.
  EXPECT_TRUE(Sent().empty());
}

// Builds its own bank on plain CliTest: the station 1 that RegisterTest sets up would answer the
// scan as well.
TEST_F(CliTest, ScanListsEveryStationThatAnswersWithItsHardwareId) {
  RegisterBank bank(library, 1);
  library.AddPort(1);  // listed
  for (const std::uint8_t station : {3, 17, 247}) {
    // The ID carries the station number (17 gives 1017), so a reply credited to the wrong station
    // would show.
    bank.Set(station, device::registers::kHardwareId, 1000 + station);
  }
  // A refusal still proves that a module is there, so station 40 is listed and counted among the
  // four.
  bank.Set(40, 0x0000, 1);  // answers, but has no hardware ID register
  const auto start = time.Now();
  const RunResult r = Run({"scan"});
  EXPECT_EQ(r.status, 0) << r.err;
  // regex_match must cover the whole output, so an extra or missing station fails too; only the
  // tail of the refusal's text is left open.
  EXPECT_TRUE(std::regex_match(r.out, std::regex("station 3  9600 8N1  hardware ID 1003\n"
                                                 "station 17  9600 8N1  hardware ID 1017\n"
                                                 "station 40  9600 8N1  answers, but refuses the "
                                                 "hardware ID: the module refused \\(exception "
                                                 "2, illegal data address[^\n]*\n"
                                                 "station 247  9600 8N1  hardware ID 1247\n")))
      << r.out;
  EXPECT_THAT(r.err, HasSubstr("Scanning COM1 9600 8N1 stations 1-247 (65 ms each at most)"));
  EXPECT_THAT(r.err, HasSubstr("4 stations answer\n"));
  EXPECT_EQ(Sent().size(), 247u);  // one request a station, no retries
  // Virtual time: 247 stations at 65 ms each allow 16055 ms at most.
  EXPECT_LE(time.Now() - start, 247u * 65u);
  // Of the four stations only 17 lies within 10-20.
  const auto json = cli::JsonValue::parse(Run({"scan", "--stations", "10-20", "--json"}).out);
  EXPECT_EQ(json["found"], (cli::JsonValue::array({{{"station", 17}, {"rate", 9600},
                                                     {"line", "9600 8N1"},
                                                     {"hardware_id", 1017}}})));
  // The range falls between stations 3 and 17, and a scan that finds nobody ends with status 1.
  EXPECT_EQ(Run({"scan", "--stations", "4-16"}).status, 1);
}

// The module answers at one rate only, yet the status is 0: rates without an answer do not fail
// the scan. The messages for 300 and 115200 show that it goes on to rates on both sides of 19200.
TEST_F(CliTest, ScanAtEveryRateFindsAModuleAtItsOwn) {
  sim::ModuleConfig config;
  config.station = 12;
  config.baudIndex = 6;  // 19200
  AddModule(1, config);
  const RunResult r = Run({"scan", "--baud", "all", "--stations", "10-14"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("station 12  19200 8N1  hardware ID "));
  EXPECT_THAT(r.err, HasSubstr("Scanning COM1 300 8N1 stations 10-14"));
  EXPECT_THAT(r.err, HasSubstr("Scanning COM1 115200 8N1 stations 10-14"));
}

}  // namespace
}  // namespace clitest
