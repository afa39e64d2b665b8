// The temperature curve's plot, without a toolkit: series of (time, value) samples, the visible
// time window, the value scale with nice ticks, the time ticks, the statistics, the
// decimation that keeps a day of samples fast to draw, and the picture as a list of primitive
// drawing commands (window/curve/Drawing.h) that each front end paints as it stands.
//
// Times are milliseconds since 1970-01-01 UTC; values are the module's tenths of a degree.
// A sample may instead be a gap: the sensor's error marker, or no value at all (a read that got
// no answer, a pause, the port closed). A gap breaks the line; it is never drawn as a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "window/curve/Drawing.h"

namespace window::curve {

using UnixMs = std::int64_t;

enum class SampleKind : std::uint8_t {
  Value,
  SensorError,  // the module's error marker (0xF800): "错误"
  NoValue,      // no answer, paused, port closed: the line breaks, nothing is shown
};

struct Sample {
  UnixMs at = 0;
  std::int32_t tenths = 0;  // Value only
  SampleKind kind = SampleKind::Value;
};

// Samples in time order. A sample earlier than the last one is taken at the last one's time (a
// wall clock set back must not fold the curve over itself). Memory stays bounded: samples older
// than kKeepMs before the newest are dropped, and at most kMaxSamples are kept.
class Series {
 public:
  static constexpr UnixMs kKeepMs = 24LL * 3600 * 1000;
  static constexpr std::size_t kMaxSamples = 1'000'000;  // a day at 0.1 s is 864,000

  void Add(Sample sample);
  // The last sample, a value or the error marker, becomes a gap at its time; false when the
  // last is a gap already or there is none.
  bool WithdrawLast();
  void Clear();
  std::span<const Sample> Samples() const;
  bool Empty() const { return Samples().empty(); }
  // The samples with from <= at <= to.
  std::span<const Sample> Between(UnixMs from, UnixMs to) const;

 private:
  std::vector<Sample> samples_;
  std::size_t first_ = 0;  // samples before it are dropped, removed in bulk now and then
};

// One pixel column of a run of values: the first, lowest, highest and last value that fell in
// it, in tenths.
struct Column {
  int column = 0;
  std::int32_t first = 0, min = 0, max = 0, last = 0;
};
// Columns of consecutive values without a gap between them, in increasing column order.
using ValueRun = std::vector<Column>;

// The samples of [from, to] reduced to `columns` pixel columns (column of a sample:
// (at - from) * columns / (to - from), the last column taking `to`), split into runs at gaps.
std::vector<ValueRun> Decimate(std::span<const Sample> samples, UnixMs from, UnixMs to, int columns);

// A value axis from low to high in steps of step (1, 2 or 5 times a power of ten, at least one
// tenth), low and high multiples of step, covering the values with at most maxTicks steps.
struct ValueAxis {
  double low = 0, high = 0, step = 0;
  std::vector<double> Ticks() const;
  int Decimals() const { return step < 0.99 ? 1 : 0; }
};
// The axis for values min..max in degrees; with no values (nullopt) 0 to 50.
ValueAxis NiceValueAxis(std::optional<double> min, std::optional<double> max, int maxTicks);

// Time ticks: the largest number of them not above maxTicks, at a step of the table (1 s to
// 6 h), aligned to the local clock (zoneOffsetMinutes: local minus UTC), each with its label
// "08:15:30", or "08:15" for steps of a minute or more.
struct TimeTick {
  UnixMs at = 0;
  std::string label;
};
std::vector<TimeTick> TimeTicks(UnixMs from, UnixMs to, int maxTicks, int zoneOffsetMinutes);

// The statistics of the samples of [from, to]: the last sample (current, which may be a gap),
// and the lowest, highest and mean value, in tenths, over the values only.
struct Stats {
  std::optional<Sample> current;
  std::optional<std::int32_t> min, max;
  std::optional<double> mean;
  std::size_t values = 0;
};
Stats StatsOf(std::span<const Sample> samples, UnixMs from, UnixMs to);

// Tenths as text with exactly `decimals` decimals (0 or 1) and the separator given.
std::string DegreesText(double degrees, int decimals, std::string_view separator);

// What one picture shows.
struct PlotSeries {
  std::string_view name;  // "实时温度"
  Colour colour;
  const Series* series = nullptr;
};
struct PlotInput {
  int width = 0, height = 0;  // pixels
  int dpi = 96;               // the sizes below are at 96 dpi; the picture's scale with it
  UnixMs to = 0;              // the right edge of the time window
  UnixMs spanMs = 0;          // its width
  int zoneOffsetMinutes = 0;
  std::string decimalSeparator = ".";
  std::vector<PlotSeries> series;
  std::string status;  // the line at the bottom (source, paused)
};

// Places in the picture, in pixels at 96 dpi (PlotInput::dpi scales them).
inline constexpr int kTextHeight = 16;
inline constexpr int kLeftMargin = 64, kRightMargin = 16, kBottomMargin = 40;
// Half a time label's width, per character: a label centred on a tick nearer the picture's edge
// than that would be cut off, and is left out (its grid line stays).
inline constexpr int kHalfCharPx = 4;

// The picture: background, one statistics line per series, grid, ticks and labels, the
// curves (clipped to the plot's area), the status line.
std::vector<DrawCommand> Draw(const PlotInput& input);

}  // namespace window::curve
