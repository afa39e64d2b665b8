// The curve's samples as CSV for a spreadsheet: a UTF-8 byte-order mark (so that Excel reads the
// Chinese header as UTF-8), the header with the units, then one row per sample of either
// series in time order. Times are ISO 8601 local times to the millisecond with their zone
// ("2026-12-31T08:00:00.123+08:00"); a value in degrees with one decimal, "错误" for the
// sensor's error marker, empty where the sample has no value (no answer, a pause).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "window/curve/Plot.h"

namespace window::curve {

inline constexpr std::string_view kCsvTimeHeader = "时间";
inline constexpr std::string_view kCsvUnit = " (°C)";

// "2026-12-31T08:00:00.123+08:00" for the moment at with the zone offset given (minutes).
std::string IsoTime(UnixMs at, int zoneOffsetMinutes);

// The CSV text of temperature and, when moduleTemperature is not null, of the module's
// temperature as a second column. zoneOffset gives the offset at a moment.
std::string CurveCsv(const Series& temperature, const Series* moduleTemperature,
                     const std::function<int(UnixMs)>& zoneOffset);

}  // namespace window::curve
