/*
 * Checks how a profile's text becomes register entries and in what order they are written.
 * ParseProfile either returns the entries, each with its register, raw 16-bit value and line
 * number, or returns nothing and leaves one message per bad line in errors. WriteOrder then sorts
 * a parsed profile for writing.
 */
#include "cli/Profile.h"

#include <gtest/gtest.h>

namespace {

TEST(Profile, CommentsBlankLinesSpacesAndCrLfAreTaken) {
  std::vector<std::string> errors;
  const auto entries = cli::ParseProfile(
      "\xEF\xBB\xBF# a profile\r\n\r\n  station = 5 \r\nsensor_type=K # thermocouple\r\n"
      "sensor_correction=-0.5\r\nautosend=on",
      "p.txt", errors);
  ASSERT_TRUE(entries) << (errors.empty() ? "" : errors[0]);
  ASSERT_EQ(entries->size(), 4u);
  EXPECT_EQ((*entries)[0].reg->name, "station");
  EXPECT_EQ((*entries)[0].raw, 5);
  EXPECT_EQ((*entries)[0].line, 3);
  EXPECT_EQ((*entries)[1].raw, 0x10);
  // The raw value is in tenths as two's complement: -0.5 is -5, or 0xFFFB.
  EXPECT_EQ((*entries)[2].raw, 0xFFFB);
  EXPECT_EQ((*entries)[3].raw, 1);
}

TEST(Profile, EveryBadLineIsNamed) {
  std::vector<std::string> errors;
  const auto entries = cli::ParseProfile(
      "station=5\nsensor K\nsensr_type=K\nsensor_correction=13\ntemperature=20\nstation=6\n",
      "p.txt", errors);
  EXPECT_FALSE(entries);
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "p.txt:2: \"sensor K\" is not NAME=VALUE",
                        "p.txt:3: unknown name \"sensr_type\" (tw17ctl names lists them)",
                        "p.txt:4: sensor_correction=13: outside the stated limit -12.8 to 12.7",
                        "p.txt:5: temperature=20: read only",
                        "p.txt:6: station is given twice (first on line 1)",
                    }));
}

// Names outside the line settings keep their order in the text; station, baud and parity move
// behind them, though parity came first here.
TEST(Profile, LineSettingsAreWrittenLastInAFixedOrder) {
  std::vector<std::string> errors;
  const auto entries = cli::ParseProfile(
      "parity=EVEN\nstation=5\nsensor_type=K\nbaud=19200\nsensor_correction=1\n", "p", errors);
  ASSERT_TRUE(entries);
  std::vector<std::string_view> names;
  for (const auto& e : cli::WriteOrder(*entries)) names.push_back(e.reg->name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"sensor_type", "sensor_correction", "station",
                                                  "baud", "parity"}));
}

}  // namespace
