/*
 * Feeds small profile texts to ParseProfile and checks either the entries it returns or the exact
 * messages it collects in errors. The later tests look at the way out: the order WriteOrder gives
 * parsed entries, and the line SavedLine makes from a register and the raw value the module holds.
 * SavedLine's output is itself profile text, so a value that would not come back unchanged has to
 * become a comment line.
 */
#include "profile/Profile.h"

#include <gtest/gtest.h>

namespace {

TEST(Profile, CommentsBlankLinesSpacesAndCrLfAreTaken) {
  std::vector<std::string> errors;
  const auto entries = profile::ParseProfile(
      "\xEF\xBB\xBF# a profile\r\n\r\n  station = 5 \r\nsensor_type=K # thermocouple\r\n"
      "sensor_correction=-0.5\r\nautosend=on",
      "p.txt", errors);
  ASSERT_TRUE(entries) << (errors.empty() ? "" : errors[0]);
  ASSERT_EQ(entries->size(), 4u);
  EXPECT_EQ((*entries)[0].reg->name, "station");
  EXPECT_EQ((*entries)[0].raw, 5);
  EXPECT_EQ((*entries)[0].line, 3);
  EXPECT_EQ((*entries)[1].raw, 0x10);
  // Tenths in 16-bit two's complement: -0.5 is -5, and 0x10000 - 5 = 0xFFFB.
  EXPECT_EQ((*entries)[2].raw, 0xFFFB);
  EXPECT_EQ((*entries)[3].raw, 1);
}

TEST(Profile, EveryBadLineIsNamed) {
  std::vector<std::string> errors;
  const auto entries = profile::ParseProfile(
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

TEST(Profile, AUtf16OrBinaryFileGetsOneClearMessage) {
  // The explicit lengths keep the embedded zero bytes, where a plain literal would stop at the
  // first one. The third case has no byte order mark, so only its zero bytes give it away.
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {std::string("\xFF\xFEs\0t\0=\0\x31\0", 10), "p.txt: is UTF-16 text; save it as UTF-8"},
      {std::string("\xFE\xFF\0s\0t", 7), "p.txt: is UTF-16 text"},
      {std::string("s\0t\0a\0", 6), "p.txt: is UTF-16 text"},
      {std::string("station=1\n\x7F" "ELF\x02\x01\0\0\0", 19), "p.txt: is not a text file"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> errors;
    EXPECT_FALSE(profile::ParseProfile(c.text, "p.txt", errors));
    ASSERT_EQ(errors.size(), 1u);
    // rfind from position 0 tests for a prefix, so the wording after c.error is left open.
    EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
  }
}

// station, baud and parity move behind the sensor settings whatever their place in the file; here
// parity came first and ends last.
TEST(Profile, LineSettingsAreWrittenLastInAFixedOrder) {
  std::vector<std::string> errors;
  const auto entries = profile::ParseProfile(
      "parity=EVEN\nstation=5\nsensor_type=K\nbaud=19200\nsensor_correction=1\n", "p", errors);
  ASSERT_TRUE(entries);
  std::vector<std::string_view> names;
  for (const auto& e : profile::WriteOrder(*entries)) names.push_back(e.reg->name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"sensor_type", "sensor_correction", "station",
                                                  "baud", "parity"}));
}

TEST(Profile, SavedLineKeepsOutWhatWouldNotWriteBackAndSaysWhy) {
  const auto line = [](const char* name, std::uint16_t raw) {
    return profile::SavedLine(*device::FindRegister(name), raw);
  };
  EXPECT_EQ(line("de_lead", 10), "de_lead=10\n");
  EXPECT_EQ(line("de_lead", 0), "# de_lead: the module holds 0 (0x0000); de_lead=0 would be "
                                "refused (outside the stated limit 1 to 255); left as it is\n");
  // The module uses the low byte, 5, but the whole word 0x0105 is 261, which the limit refuses.
  EXPECT_EQ(line("autosend_interval", 0x0105),
            "# autosend_interval: the module holds 5 (0x0105); autosend_interval=261 would be "
            "refused (outside the stated limit 1 to 255); left as it is\n");
  EXPECT_EQ(line("baud", 12),
            "# baud: the module holds (index 12, no entry) (0x000C), which no value names; left "
            "as it is\n");
  // Here the text would be accepted, but 9600 parses to 5, not 0x0105, so the high byte would be
  // lost.
  EXPECT_EQ(line("baud", 0x0105),
            "# baud: the module holds 9600 (0x0105); baud=9600 would not write it back; left as "
            "it is\n");
  EXPECT_EQ(line("sensor_correction", 0xFFFB), "sensor_correction=-0.5\n");
  EXPECT_EQ(line("pwm_value", 0xFFFF), "pwm_value=-1\n");
}

}  // namespace
