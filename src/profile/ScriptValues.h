// Register values as a script or a technician types and reads them, in tw17ctl and in profile
// files: the text face of the catalogue. Reading follows the window's decodings (tenths always
// with one decimal, the error marker, list registers by their entry); writing follows the
// window's encodings and refuses what the window refuses, plus values outside the stated limit
// and the list entries the PC side cannot run ("43000" baud, "1.5" stop bits). Number text uses
// '.' as decimal separator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "device/Catalogue.h"

namespace profile {

// The value as tw17ctl's JSON output carries it.
using JsonValue = nlohmann::ordered_json;

struct ShownValue {
  std::string text;   // "25.3", "25.0", "9600", "K", "on"; for the error marker "错误"
  JsonValue json;     // 25.3, 9600, "K", "on"; null for the error marker
  bool error = false; // the module's error marker
  bool known = true;  // false for a list index or sensor code that has no entry
  std::optional<int> index = std::nullopt;  // a list register's entry index
};

// The unit of r's values: "°C", "0.1 s", "µs", "baud"; "" for a plain number or a choice.
std::string_view UnitOf(const device::Register& r);

// The value of register r whose 16 bits are raw. r must be readable.
ShownValue ShowValue(const device::Register& r, std::uint16_t raw);

struct ParsedValue {
  std::optional<std::uint16_t> raw;  // the 16 bits to write
  std::string error;                 // why not, when raw is empty
};

// text as a value for register r (trimmed of spaces around it).
ParsedValue ParseValue(const device::Register& r, std::string_view text);

// The value of r as ParseValue takes it back (for profiles): list entries by their script
// name, automatic sending as on/off, signed-written registers as signed numbers. nullopt when
// raw has no such form (a list index without an entry).
std::optional<std::string> ScriptText(const device::Register& r, std::uint16_t raw);

// Why name is no register's name, with a hint where one fits: names are lower case
// ("Temperature"), "all" stands alone. "unknown name \"x\" (tw17ctl names lists them)".
std::string UnknownName(std::string_view name);

// What may be typed for r, for help and messages: "-12.8 to 12.7, one decimal place",
// "one of 300, 600, ...".
std::string ValueHint(const device::Register& r);

}  // namespace profile
