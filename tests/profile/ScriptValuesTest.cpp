// Values as scripts type and read them: the window's encodings and refusals, the stated
// limits, the list entries by name, and a round trip through ScriptText for every register.
#include "profile/ScriptValues.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using device::FindRegister;

// One row of the parse table. An empty raw means the text must be refused, and only then is error
// looked at.
struct ParseCase {
  const char* name;
  const char* text;
  std::optional<std::uint16_t> raw;
  const char* error;  // part of the message when refused
};

// Walks the refusals and encodings of ParseValue by register kind. Tenths are stored times ten, so
// 12.7 becomes 127 (0x007F) and 100.5 becomes 1005 (0x03ED); negative values take two's
// complement, so -1 becomes 0xFFFF. List settings store the number of the entry, not the typed
// figure: baud 9600 gives 5. Entry names match in either case, while a choice that belongs to the
// PC side, such as baud 43000, gets a message of its own instead of the list of entries.
TEST(ScriptValues, ParseFollowsTheWindowsEncodingsAndTheStatedLimits) {
  const ParseCase cases[] = {
      {"sensor_correction", "-0.5", 0xFFFB, ""},
      // Extra precision is refused, never rounded; zeros beyond it are exact.
      {"sensor_correction", "1.25", std::nullopt, "at most one decimal place"},
      {"sensor_correction", "0.05", std::nullopt, "holds tenths"},
      {"sensor_correction", "-0.50", 0xFFFB, ""},
      {"cold_junction_correction", "12.71", std::nullopt, "holds tenths"},
      {"station", "1.5", std::nullopt, "holds whole numbers"},
      {"station", "2.0", 0x0002, ""},
      {"de_lead", "0.6", std::nullopt, "holds whole numbers"},
      {"de_lag", "254.9", std::nullopt, "holds whole numbers"},
      {"autosend_interval", "10.01", std::nullopt, "holds whole numbers"},
      {"pwm_value", "-0.5", std::nullopt, "holds whole numbers"},
      {"sensor_correction", " 12.7 ", 0x007F, ""},
      {"sensor_correction", "12.8", std::nullopt, "stated limit -12.8 to 12.7"},
      {"sensor_correction", "-12.9", std::nullopt, "stated limit"},
      {"sensor_correction", "1,5", std::nullopt, "not a number"},
      {"sensor_correction", "", std::nullopt, "no value"},
      {"pwm_upper", "100.5", 0x03ED, ""},
      {"pwm_upper", "100.25", std::nullopt, "one decimal place"},
      {"pwm_upper", "3276.8", std::nullopt, "outside -3276.8 to 3276.7"},
      {"pwm_value", "-1", 0xFFFF, ""},
      {"pwm_value", "32768", std::nullopt, "outside -32768 to 32767"},
      {"station", "17", 0x0011, ""},
      {"station", "0", std::nullopt, "1 to 247"},
      {"station", "248", std::nullopt, "1 to 247"},
      {"autosend_interval", "300", std::nullopt, "1 to 255"},
      {"autosend_interval", "255", 0x00FF, ""},
      {"de_lead", "0", std::nullopt, "1 to 255"},
      {"baud", "9600", 5, ""},
      {"baud", "43000", std::nullopt, "PC side"},
      {"baud", "9601", std::nullopt, "one of 300, 600"},
      {"stop_bits", "2", 2, ""},
      {"stop_bits", "2.0", 2, ""},
      {"stop_bits", "1.5", std::nullopt, "PC side"},
      {"parity", "even", 2, ""},
      {"sensor_type", "K", 0x10, ""},
      {"sensor_type", "res", 0x1E, ""},
      {"autosend_protocol", "protocol2", 1, ""},
      {"autosend_protocol", "协议1", 0, ""},
      {"de_pin", "pwm_remote", 4, ""},
      {"autosend", "on", 1, ""},
      {"autosend", "OFF", 0, ""},
      {"autosend", "1", std::nullopt, "one of on, off"},
      {"temperature", "20", std::nullopt, "read only"},
      {"restart", "1", std::nullopt, "command of its own"},
      {"setting_mode", "on", 1, ""},
      {"setting_mode", "Off", 0, ""},
      {"setting_mode", "restart", std::nullopt, "one of on, off"},
      // A command at the register's address names no value of it.
      {"restart", "on", std::nullopt, "command of its own"},
      {"reset", "on", std::nullopt, "command of its own"},
  };
  for (const auto& c : cases) {
    // Names the row in a failure, since all rows share the same assertions.
    SCOPED_TRACE(std::string(c.name) + "=" + c.text);
    const auto parsed = profile::ParseValue(*FindRegister(c.name), c.text);
    // Comparing the optionals covers both directions: a refused text that is accepted fails here
    // just as wrong bits do.
    EXPECT_EQ(parsed.raw, c.raw);
    if (!c.raw) {
      // A substring match, so the rest of the message may be reworded without touching the table.
      EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    }
  }
}

// The same raw word reads differently by register: 0xF800 is the error marker for temperature, but
// plain -2048 tenths, -204.8, for sensor_correction. 0x010A shows as 10 for autosend_interval
// because only its low byte, 0x0A, counts, and 0xFFFF stays 65535 for the unsigned resistance.
TEST(ScriptValues, ShownValuesFollowTheWindowsDecodings) {
  struct Case {
    const char* name;
    std::uint16_t raw;
    const char* text;
    // Expected JSON as dumped text: a named list entry is a quoted string, an index or code
    // without an entry falls back to the bare number, and an error reading is null.
    const char* json;
    bool error;
  } cases[] = {
      {"temperature", 0x00FD, "25.3", "25.3", false},
      {"temperature", 0xFFFB, "-0.5", "-0.5", false},
      {"temperature", 0x00FA, "25.0", "25.0", false},
      {"temperature", 0x0000, "0.0", "0.0", false},
      {"temperature", 0xF800, "错误", "null", true},
      {"sensor_correction", 0xF800, "-204.8", "-204.8", false},  // no error marker there
      {"autosend_interval", 0x010A, "10", "10", false},           // the low byte only
      {"resistance", 0xFFFF, "65535", "65535", false},
      {"baud", 5, "9600", "\"9600\"", false},
      {"baud", 12, "(index 12, no entry)", "12", false},
      {"sensor_type", 0x1F, "(code 31, no entry)", "31", false},
      {"autosend_protocol", 1, "协议2 (protocol2)", "\"protocol2\"", false},
      {"autosend", 1, "on", "\"on\"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shown = profile::ShowValue(*FindRegister(c.name), c.raw);
    EXPECT_EQ(shown.text, c.text);
    // Comparing the dump rather than the value tells the string "9600" from the number 9600 and
    // keeps the decimal in 25.0.
    EXPECT_EQ(shown.json.dump(), c.json);
    EXPECT_EQ(shown.error, c.error);
  }
}

// What save writes, apply must take back as the same 16 bits.
TEST(ScriptValues, ScriptTextRoundTripsForEverySetting) {
  // Picked for the edges: small list indexes, the sensor codes of K and res (0x10 and 0x1E), the
  // top of the -12.8 to 12.7 range (0x7F), -5 as a byte and as a word (0xFB and 0xFFFB), the
  // lowest signed word (0x8000) and all bits set.
  const std::uint16_t samples[] = {0, 1, 2, 5, 0x10, 0x1E, 0x7F, 0xFB, 0xFFFB, 0x8000, 0xFFFF};
  for (const auto& r : device::kRegisters) {
    // A register that cannot be read gives save no value to write out.
    if (!r.Readable()) continue;
    for (std::uint16_t raw : samples) {
      const auto text = profile::ScriptText(r, raw);
      // Some raw values have no text a script could type, so there is nothing to take back.
      if (!text) continue;
      const auto parsed = profile::ParseValue(r, *text);
      if (!parsed.raw) continue;  // outside a stated limit: save says so, apply refuses
      SCOPED_TRACE(std::string(r.name) + "=" + *text);
      // These decodings look at the low byte alone, so the high byte cannot survive the trip
      // through text. With baud, for example, 0x0105 reads as 9600, and 9600 parses back to 5,
      // which is 0x0105 & 0xFF. A new decoding that ignores the high byte has to be added here, or
      // its samples with a high byte set will fail.
      const bool lowByteOnly = r.read.decoding == device::Decoding::LowByteText ||
                               r.read.decoding == device::Decoding::LowByteListIndex ||
                               r.read.decoding == device::Decoding::SensorType ||
                               r.read.decoding == device::Decoding::AutoSendColour;
      EXPECT_EQ(*parsed.raw, lowByteOnly ? (raw & 0xFF) : raw);
    }
  }
}

// The base message is the same each time; a hint follows only where the name is a known one in the
// wrong case, or the word all used among other names. A plain misspelling such as tadjust gets no
// guess.
TEST(ScriptValues, AnUnknownNameGetsAHintWhereOneFits) {
  EXPECT_EQ(profile::UnknownName("tadjust"), "unknown name \"tadjust\" (tw17ctl names lists them)");
  EXPECT_EQ(profile::UnknownName("Sensor_Type"),
            "unknown name \"Sensor_Type\" (tw17ctl names lists them); names are lower case: "
            "sensor_type");
  EXPECT_EQ(profile::UnknownName("all"), "unknown name \"all\" (tw17ctl names lists them); all stands "
                                     "alone, without names beside it");
}

}  // namespace
