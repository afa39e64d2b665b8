// A day of temperature samples for the curve's benchmarks: `samples` evenly spread over 24 h,
// a slow wave with a little noise, a sensor error (a gap) every 10,000 samples; and the plot's
// input over it, at the window's plot size at 96 dpi, the time window ending with the day.
#pragma once

#include <cstdint>

#include "window/curve/CurveTables.h"
#include "window/curve/Plot.h"

namespace benchcurve {

using window::curve::UnixMs;

inline constexpr UnixMs kStart = 1798675200000;  // 2026-12-31T00:00:00Z
inline constexpr UnixMs kDayMs = 86400000;
inline constexpr int kWidth = 744, kHeight = 448;

inline window::curve::Series DayOf(std::int64_t samples) {
  window::curve::Series series;
  const UnixMs step = kDayMs / samples;
  for (std::int64_t i = 0; i < samples; ++i) {
    const auto tenths = static_cast<std::int32_t>(250 + (i / 600) % 150 + (i * 7919) % 3);
    series.Add({kStart + i * step, tenths,
                i % 10000 == 9999 ? window::curve::SampleKind::SensorError
                                  : window::curve::SampleKind::Value});
  }
  return series;
}

inline window::curve::PlotInput InputOf(const window::curve::Series& series, UnixMs span) {
  window::curve::PlotInput input;
  input.width = kWidth;
  input.height = kHeight;
  input.to = kStart + kDayMs;
  input.spanMs = span;
  input.zoneOffsetMinutes = 480;
  input.series.push_back(
      {window::curve::kTemperatureName, window::curve::kTemperatureColour, &series});
  input.status = "数据来源: 读取, 每 1 秒";
  return input;
}

}  // namespace benchcurve
