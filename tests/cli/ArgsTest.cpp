/*
 * Checks how a command line is split into a command, operands and options, and how numbers and
 * seconds are read. The parsing tests share one option table and one rule for which command takes
 * which option, and a refused line leaves its message in a string passed by the caller.
 */
#include "cli/Args.h"

#include <gtest/gtest.h>

namespace {

using cli::OptionDef;

// The second field names the value in messages, and an empty one marks an option without a value.
// The true on port lets it be repeated, while every, without it, is refused when given twice.
constexpr OptionDef kKnown[] = {
    {"port", "COMn", "", true}, {"json", "", ""}, {"every", "SECONDS", ""}, {"listen", "", ""}};

std::optional<cli::Args> Parse(std::vector<std::string> argv, std::string& why) {
  return cli::ParseArgs(
      argv, kKnown,
      [](std::string_view command, std::string_view option) {
        // Ties listen to log and allows the other options with any command.
        return option != "listen" || command == "log";
      },
      why);
}

TEST(Args, OptionsGoAnywhereAndTakeTheirValueEitherWay) {
  std::string why;
  const auto args = Parse({"--port", "COM3", "log", "temperature", "--every=2.5", "--json"}, why);
  ASSERT_TRUE(args) << why;
  EXPECT_EQ(args->command, "log");
  EXPECT_EQ(args->operands, std::vector<std::string>{"temperature"});
  EXPECT_EQ(args->Get("port"), "COM3");
  EXPECT_EQ(args->Get("every"), "2.5");
  EXPECT_TRUE(args->Has("json"));
}

TEST(Args, UsageErrorsSayWhat) {
  struct Case {
    std::vector<std::string> argv;
    const char* why;
  } cases[] = {
      {{"read", "--colour"}, "unknown option --colour"},
      {{"read", "-x"}, "unknown option -x (options are written --name)"},
      {{"read", "--every"}, "--every needs a value (SECONDS)"},
      {{"read", "--json=yes"}, "--json takes no value"},
      {{"read", "--every", "1", "--every", "2"}, "--every is given twice"},
      {{"read", "--listen"}, "--listen is not an option of read"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(Parse(c.argv, why));
    EXPECT_EQ(why, c.why);
  }
}

// After the bare -- even a known option such as --json is an operand.
TEST(Args, RepeatableOptionsCollectAndDoubleDashEndsOptions) {
  std::string why;
  const auto args = Parse({"log", "--port", "COM1", "--port", "COM2", "--", "--json"}, why);
  ASSERT_TRUE(args) << why;
  EXPECT_EQ(args->All("port"), (std::vector<std::string>{"COM1", "COM2"}));
  EXPECT_EQ(args->operands, std::vector<std::string>{"--json"});
}

// Limits are inclusive, and those for seconds are in milliseconds: 0.1 gives 100 and just passes,
// 0.05 gives 50 and fails. 1.0005 would be 1000.5 ms, which is no whole number.
TEST(Args, NumbersAndSeconds) {
  EXPECT_EQ(cli::ParseWhole("17", 0, 247), 17);
  EXPECT_FALSE(cli::ParseWhole("248", 0, 247));
  EXPECT_FALSE(cli::ParseWhole("1x", 0, 247));
  EXPECT_EQ(cli::ParseSeconds("0.1", 100, 1000), 100u);
  EXPECT_EQ(cli::ParseSeconds("2.5", 1, 10'000), 2500u);
  EXPECT_FALSE(cli::ParseSeconds("0.05", 100, 1000));
  EXPECT_FALSE(cli::ParseSeconds("-1", 0, 1000));
  EXPECT_FALSE(cli::ParseSeconds("1.0005", 0, 10'000));
}

}  // namespace
