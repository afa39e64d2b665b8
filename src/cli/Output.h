// Small helpers for the commands' human and JSON output.
#pragma once

#include <string>
#include <string_view>

#include "cli/Json.h"
#include "cli/Session.h"

namespace cli {

// "temperature               实时温度" padded to line up the values that follow.
std::string NameAndLabel(const device::Register& r);
// The JSON object of one register: name, label, address, unit.
JsonValue RegisterJson(const device::Register& r);
// The JSON object of one reading: the register's, its value (with the entry index of a list
// register) and raw bits, its time, and an error object when it failed (the sensor error
// marker: value null and error code "sensor_error").
JsonValue ReadingJson(const Reading& reading);
// A CSV column's head: the name with its unit, "temperature (°C)".
std::string CsvColumn(const device::Register& r);
// A value in a CSV field: numbers as shown, list entries by their script name.
std::string CsvValue(const device::Register& r, const profile::ShownValue& shown);

}  // namespace cli
