/*
 * Formats registers and readings for people, JSON and CSV. Padding goes by terminal columns, not
 * bytes, so that Chinese labels line up. RegisterJson gives the object that ReadingJson extends
 * with the time, value and error.
 */
#include "cli/Output.h"

#include <cstdio>

namespace cli {

namespace {

// Display width of UTF-8 text: CJK characters take two columns in a terminal.
std::size_t Columns(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte tells the sequence length: a character of E6 B8 A9 takes three bytes and
    // counts two columns, one of C2 B0 counts one.
    const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    columns += length >= 3 ? 2 : 1;
    i += length;
  }
  return columns;
}

std::string PadTo(std::string text, std::size_t columns) {
  const std::size_t have = Columns(text);
  if (have < columns) text.append(columns - have, ' ');
  // Text wider than the column is not cut; this space still parts it from what follows.
  return text + " ";
}

}  // namespace

std::string NameAndLabel(const device::Register& r) {
  return PadTo(std::string(r.name), 25) + PadTo(std::string(r.label), 28);
}

JsonValue RegisterJson(const device::Register& r) {
  char address[8];
  std::snprintf(address, sizeof address, "0x%04X", r.address);
  return JsonValue{{"name", r.name}, {"label", r.label}, {"address", address},
                   {"unit", profile::UnitOf(r)}};
}

JsonValue ReadingJson(const Reading& reading) {
  JsonValue json = RegisterJson(*reading.reg);
  json["time"] = reading.time;
  if (reading.result.Ok()) {
    json["value"] = reading.shown.json;
    if (reading.shown.index) json["index"] = *reading.shown.index;
    json["raw"] = reading.result.Value();
  }
  // A sensor error is an answered transaction, so such a reading carries both raw and error.
  if (!reading.Ok()) {
    json["error"] = ErrorObject(reading.result.Ok() ? "sensor_error" : ErrorCode(reading.result),
                                reading.Problem());
  }
  return json;
}

std::string CsvColumn(const device::Register& r) {
  const std::string_view unit = profile::UnitOf(r);
  return std::string(r.name) + (unit.empty() ? "" : " (" + std::string(unit) + ")");
}

std::string CsvValue(const device::Register& r, const profile::ShownValue& shown) {
  if (r.IsList() && shown.json.is_string()) return shown.json.get<std::string>();
  return shown.text;
}

}  // namespace cli
