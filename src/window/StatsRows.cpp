/*
 * Turns the pipeline's counters into label and value texts for display. StatsRows walks a table
 * that pairs each label with a LineStats member, then adds a row for the last reply, whose clock
 * time TimeBefore works out from its age.
 */
#include "window/StatsRows.h"

#include <cstdio>
#include <ctime>

#include "platform/LocalTime.h"

namespace window {
namespace {

// Holds a pointer to member, so one loop can read each counter from whichever LineStats it is
// given.
struct CountRow {
  std::string_view label;
  std::uint64_t pipeline::LineStats::*count;
};

// The order here is the order of the rows shown.
constexpr CountRow kCountRows[] = {
    {"发送请求", &pipeline::LineStats::requests},
    {"应答", &pipeline::LineStats::replies},
    {"无应答(超时)", &pipeline::LineStats::timeouts},
    {"CRC或帧错误", &pipeline::LineStats::badFrames},
    {"异常应答", &pipeline::LineStats::exceptionReplies},
    {"本地回显", &pipeline::LineStats::echoes},
    {"自动发送帧", &pipeline::LineStats::autoFrames},
    {"未请求的帧", &pipeline::LineStats::unasked},
    {"迟到的应答", &pipeline::LineStats::late},
    {"重复的应答", &pipeline::LineStats::repeats},
    {"发送字节", &pipeline::LineStats::bytesSent},
    {"接收字节", &pipeline::LineStats::bytesReceived},
};

// The local time ageMs before now, "HH:MM:SS.mmm".
std::string TimeBefore(const struct platform::LocalTime& now, std::uint32_t ageMs) {
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0: December 2026 is 126 and 11.
  tm.tm_year = now.year - 1900;
  tm.tm_mon = now.month - 1;
  tm.tm_mday = now.day;
  tm.tm_hour = now.hour;
  tm.tm_min = now.minute;
  tm.tm_sec = now.second;
  // Leaves it to mktime to find whether daylight saving time applies.
  tm.tm_isdst = -1;
  const long long nowMs = static_cast<long long>(std::mktime(&tm)) * 1000 + now.millisecond;
  // Subtracting on the absolute scale handles midnight: 2500 ms before 00:00:01.200 is
  // 23:59:58.700 of the day before.
  const long long thenMs = nowMs - ageMs;
  const std::tm then = platform::LocalTime(static_cast<std::time_t>(thenMs / 1000));
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", then.tm_hour, then.tm_min, then.tm_sec,
                static_cast<int>(thenMs % 1000));
  return text;
}

}  // namespace

std::vector<StatRow> StatsRows(const pipeline::LineStats& stats, std::uint32_t nowTick,
                               const platform::LocalClock* localClock) {
  std::vector<StatRow> rows;
  for (const CountRow& row : kCountRows) rows.push_back({row.label, std::to_string(stats.*row.count)});
  std::string last(kNoReplyYetText);
  if (stats.lastReplyTick) {
    // Unsigned subtraction survives the tick counter's wrap: a reply at 4294967000 seen at 704 is
    // 1000 ms old. An age of 2^32 ms (about 49.7 days) or more comes out too small.
    const std::uint32_t ageMs = nowTick - *stats.lastReplyTick;
    char age[32];
    // Tenths are cut, not rounded: 12380 ms gives "12.3".
    std::snprintf(age, sizeof age, "%u.%u 秒前", ageMs / 1000, ageMs % 1000 / 100);
    last = localClock != nullptr ? TimeBefore(localClock->Now(), ageMs) + " (" + age + ")" : age;
  }
  rows.push_back({"最后应答", last});
  return rows;
}

}  // namespace window
