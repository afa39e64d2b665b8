/*
 * Merges one or two recorded series into CSV text, one row per sample. CurveCsv walks both in time
 * order, which Series keeps, and compares UTC times; IsoTime writes each row's local time with the
 * help of CivilFromDays, and ValueField fills the cell of the series the sample came from.
 */
#include "window/curve/CurveCsv.h"

#include <cstdio>
#include <cstdlib>

#include "window/curve/CurveTables.h"

namespace window::curve {

namespace {

struct Civil {
  long long year;
  unsigned month, day;
};

// The date of a count of days since 1970-01-01 (proleptic Gregorian calendar).
Civil CivilFromDays(long long z) {
  // Counts from 0000-03-01, so that a leap day comes last in its year. Day 0 gives era 4, yoe 369,
  // doy 306 and mp 10: January 1 of 1969 + 1.
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

std::string ValueField(const Sample& s) {
  switch (s.kind) {
    case SampleKind::Value: return DegreesText(s.tenths / 10.0, 1, ".");
    case SampleKind::SensorError: return "错误";
    case SampleKind::NoValue: return {};
  }
  return {};
}

}  // namespace

std::string IsoTime(UnixMs at, int zoneOffsetMinutes) {
  const long long local = at + static_cast<long long>(zoneOffsetMinutes) * 60000;
  long long days = local / 86400000;
  long long msOfDay = local % 86400000;
  // Division truncates towards zero, so a local time before 1970 leaves a negative remainder: -1
  // ms becomes day -1 at 23:59:59.999.
  if (msOfDay < 0) {
    msOfDay += 86400000;
    --days;
  }
  const Civil date = CivilFromDays(days);
  const int offset = std::abs(zoneOffsetMinutes);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lld%c%02d:%02d",
                date.year, date.month, date.day, msOfDay / 3600000, msOfDay / 60000 % 60,
                msOfDay / 1000 % 60, msOfDay % 1000, zoneOffsetMinutes < 0 ? '-' : '+',
                offset / 60, offset % 60);
  return text;
}

std::string CurveCsv(const Series& temperature, const Series* moduleTemperature,
                     const std::function<int(UnixMs)>& zoneOffset) {
  std::string out = "\xEF\xBB\xBF";
  out += std::string(kCsvTimeHeader) + "," + std::string(kTemperatureName) + std::string(kCsvUnit);
  if (moduleTemperature) out += "," + std::string(kModuleTemperatureName) + std::string(kCsvUnit);
  out += "\n";
  const std::span<const Sample> a = temperature.Samples();
  const std::span<const Sample> b =
      moduleTemperature ? moduleTemperature->Samples() : std::span<const Sample>{};
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    // At equal times the temperature's row comes first; the two samples still get a row each.
    const bool first = j >= b.size() || (i < a.size() && a[i].at <= b[j].at);
    const Sample& s = first ? a[i++] : b[j++];
    out += IsoTime(s.at, zoneOffset(s.at));
    // A temperature row reads "time,21.5," and a module row "time,,21.5"; with a single series the
    // trailing comma is left out too, so rows match the header.
    out += first ? "," + ValueField(s) : "," + std::string() + "," + ValueField(s);
    if (first && moduleTemperature) out += ",";
    out += "\n";
  }
  return out;
}

}  // namespace window::curve
