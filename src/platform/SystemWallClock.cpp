/*
 * Reads the system clock as milliseconds since 1970 and works out the local zone's offset by
 * turning the local and UTC readings of one second into minute counts and subtracting.
 */
#include "platform/SystemWallClock.h"

#include <chrono>
#include <ctime>

#include "platform/LocalTime.h"

namespace platform {

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
constexpr long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years count from March here, so a leap day falls at the year's end: 2000-03-01 gives era 5 and
  // doe 0, hence 5 * 146097 - 719468 = 11017.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}
static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(2000, 3, 1) == 11017);

long long MinutesOf(const std::tm& t) {
  return DaysFromCivil(t.tm_year + 1900, static_cast<unsigned>(t.tm_mon + 1),
                       static_cast<unsigned>(t.tm_mday)) * 1440 +
         t.tm_hour * 60 + t.tm_min;
}

}  // namespace

std::int64_t SystemWallClock::UnixMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int SystemWallClock::ZoneOffsetMinutes(std::int64_t unixMs) const {
  const auto seconds = static_cast<std::time_t>(unixMs / 1000);
  // Whole dates take part, so midnight between the two does no harm: 04:00 local against 20:00 UTC
  // the day before gives 1440 + 240 - 1200 = 480.
  return static_cast<int>(MinutesOf(LocalTime(seconds)) - MinutesOf(UtcTime(seconds)));
}

}  // namespace platform
