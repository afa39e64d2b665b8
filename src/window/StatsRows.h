// The statistics window (通讯统计): what it shows of the pipeline's counts (pipeline::LineStats),
// one row a figure, as label and value texts. A front end lays the rows out as they come, reads
// them again every kStatsRefreshMs while the window is open, and its "重置" button resets the
// counts (frmMain::ResetStatistics).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/LineStats.h"
#include "platform/Seams.h"

namespace window {

inline constexpr std::string_view kStatsTitle = "通讯统计";
inline constexpr std::string_view kStatsResetText = "重置";
inline constexpr std::string_view kStatsCloseText = "关闭";
inline constexpr std::string_view kNoReplyYetText = "无";
inline constexpr int kStatsRefreshMs = 500;

struct StatRow {
  std::string_view label;
  std::string value;
  friend bool operator==(const StatRow&, const StatRow&) = default;
};

// The rows for those counts at nowTick. The last reply is shown as the local time it came
// ("15:42:07.123", taken back from now by its age on the tick clock) and its age in seconds,
// or "无"; without a local clock, only its age.
std::vector<StatRow> StatsRows(const pipeline::LineStats& stats, std::uint32_t nowTick,
                               const platform::LocalClock* localClock);

}  // namespace window
