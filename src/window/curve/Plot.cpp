/*
 * Keeps the samples of a curve and turns a time window of them into a list of drawing commands.
 * Draw takes each series' window with Series::Between, gets its text line and value range from
 * StatsOf, fits one value axis to all series, then adds grid, frame and the curves that Decimate
 * has reduced to pixel columns. The searches and the column grouping rely on the time order that
 * Series::Add enforces. Spans handed out by a Series point into its vector, so they must not be
 * used after it changes.
 */
#include "window/curve/Plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace window::curve {

void Series::Add(Sample sample) {
  const std::span<const Sample> held = Samples();
  // An equal time is allowed: after the clock goes back, new samples pile up at the last time
  // until the clock passes it.
  if (!held.empty() && sample.at < held.back().at) sample.at = held.back().at;
  samples_.push_back(sample);
  // Age is measured from the newest sample, not from the present; a sample exactly 24 hours older
  // is still kept.
  const UnixMs oldest = sample.at - kKeepMs;
  while (first_ < samples_.size() &&
         (samples_[first_].at < oldest || samples_.size() - first_ > kMaxSamples)) {
    ++first_;
  }
  // Dropped samples are removed in bulk, so that an Add costs the same at any length.
  if (first_ > 4096 && first_ > samples_.size() / 2) {
    // Each erase removes more samples than it moves, which keeps the average cost of an Add
    // constant.
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(first_));
    first_ = 0;
  }
}

bool Series::WithdrawLast() {
  if (Samples().empty() || samples_.back().kind == SampleKind::NoValue) return false;
  // Keeping the old time leaves the order intact, so the binary searches in Between still work.
  samples_.back() = {samples_.back().at, 0, SampleKind::NoValue};
  return true;
}

void Series::Clear() {
  samples_.clear();
  // Must be reset together with the vector, or Samples would start its subspan past the end.
  first_ = 0;
}

std::span<const Sample> Series::Samples() const {
  return std::span<const Sample>(samples_).subspan(first_);
}

std::span<const Sample> Series::Between(UnixMs from, UnixMs to) const {
  const std::span<const Sample> all = Samples();
  const auto begin = std::lower_bound(all.begin(), all.end(), from,
                                      [](const Sample& s, UnixMs t) { return s.at < t; });
  // Searching from begin rather than from the start gives an empty span, not a negative length,
  // when to is before from.
  const auto end = std::upper_bound(begin, all.end(), to,
                                    [](UnixMs t, const Sample& s) { return t < s.at; });
  return all.subspan(static_cast<std::size_t>(begin - all.begin()),
                     static_cast<std::size_t>(end - begin));
}

std::vector<ValueRun> Decimate(std::span<const Sample> samples, UnixMs from, UnixMs to, int columns) {
  std::vector<ValueRun> runs;
  if (columns <= 0 || to <= from) return runs;
  const UnixMs span = to - from;
  bool inRun = false;
  for (const Sample& s : samples) {
    if (s.at < from || s.at > to) continue;
    if (s.kind != SampleKind::Value) {
      inRun = false;
      continue;
    }
    // With 600 columns over 60000 ms, a sample 30050 ms in falls in column 300. One exactly at to
    // would get column 600 and is put in 599.
    const int column =
        static_cast<int>(std::min<UnixMs>((s.at - from) * columns / span, columns - 1));
    // A run is opened only when a value arrives, so several gaps in a row, or gaps at either end,
    // leave no empty run.
    if (!inRun) {
      runs.emplace_back();
      inRun = true;
    }
    ValueRun& run = runs.back();
    // Comparing with the last column alone is enough because columns never decrease in time order.
    // After a gap, the new run may begin in the column where the previous one ended.
    if (run.empty() || run.back().column != column) {
      run.push_back({column, s.tenths, s.tenths, s.tenths, s.tenths});
    } else {
      Column& c = run.back();
      c.min = std::min(c.min, s.tenths);
      c.max = std::max(c.max, s.tenths);
      c.last = s.tenths;
    }
  }
  return runs;
}

std::vector<double> ValueAxis::Ticks() const {
  std::vector<double> ticks;
  if (step <= 0) return ticks;
  const long long count = std::llround((high - low) / step);
  // Multiplying instead of adding step repeatedly keeps rounding errors from building up along the
  // axis.
  for (long long i = 0; i <= count; ++i) ticks.push_back(low + static_cast<double>(i) * step);
  return ticks;
}

ValueAxis NiceValueAxis(std::optional<double> min, std::optional<double> max, int maxTicks) {
  double lo = min.value_or(0.0);
  double hi = max.value_or(50.0);
  if (hi < lo) std::swap(lo, hi);
  if (hi - lo < 1.0) {  // a flat line sits in the middle of a degree
    const double mid = (lo + hi) / 2;
    lo = mid - 0.5;
    hi = mid + 0.5;
  }
  maxTicks = std::max(maxTicks, 1);
  // The smallest 1-2-5 step (at least a tenth) that covers lo..hi in maxTicks steps or fewer.
  for (double decade = 0.1;; decade *= 10) {
    for (const double mantissa : {1.0, 2.0, 5.0}) {
      const double step = mantissa * decade;
      // The 1e-9 keeps a value that is already a multiple of step on it: 0.3 / 0.1 is slightly
      // below 3 in floating point and would otherwise round down to 2.
      const double low = std::floor(lo / step + 1e-9) * step;
      const double high = std::ceil(hi / step - 1e-9) * step;
      // For 20.0 to 25.3 and maxTicks 5, step 1 needs 6 steps (20 to 26) and is refused; step 2
      // needs 3 and gives 20 to 26.
      if ((high - low) / step <= maxTicks + 1e-9) return {low, high, step};
    }
  }
}

std::vector<TimeTick> TimeTicks(UnixMs from, UnixMs to, int maxTicks, int zoneOffsetMinutes) {
  static constexpr std::array<UnixMs, 17> kStepsMs = {
      1000,    2000,    5000,     10000,    15000,    30000,    60000,    120000,  300000,
      600000,  900000,  1800000,  3600000,  7200000,  10800000, 21600000, 43200000};
  std::vector<TimeTick> ticks;
  if (to <= from) return ticks;
  maxTicks = std::max(maxTicks, 1);
  // The largest step, 12 hours, stays in use when even that one exceeds maxTicks.
  UnixMs step = kStepsMs.back();
  for (const UnixMs s : kStepsMs) {
    // For a 10 minute window and maxTicks 7, one minute gives 10 and is passed over; two minutes
    // gives 5 and is taken.
    if ((to - from) / s <= maxTicks) {
      step = s;
      break;
    }
  }
  const UnixMs offset = static_cast<UnixMs>(zoneOffsetMinutes) * 60000;
  const UnixMs localFrom = from + offset;
  // Every step in the table divides a day, so rounding in local time puts ticks on round clock
  // times. With two minute steps, 08:01:30 goes down to 08:00 and then up to 08:02.
  UnixMs local = (localFrom / step) * step;
  if (local < localFrom) local += step;
  for (; local - offset <= to; local += step) {
    // The second modulo keeps the time of day within 0 to 86399 for times before 1970 as well.
    const UnixMs secondsOfDay = ((local / 1000) % 86400 + 86400) % 86400;
    char label[16];
    const int h = static_cast<int>(secondsOfDay / 3600);
    const int m = static_cast<int>(secondsOfDay / 60 % 60);
    const int s = static_cast<int>(secondsOfDay % 60);
    if (step < 60000) {
      std::snprintf(label, sizeof label, "%02d:%02d:%02d", h, m, s);
    } else {
      std::snprintf(label, sizeof label, "%02d:%02d", h, m);
    }
    ticks.push_back({local - offset, label});
  }
  return ticks;
}

Stats StatsOf(std::span<const Sample> samples, UnixMs from, UnixMs to) {
  Stats stats;
  double sum = 0;
  for (const Sample& s : samples) {
    if (s.at < from || s.at > to) continue;
    // Set before the kind is checked, so a gap at the end becomes the current sample while the
    // other figures pass over it.
    stats.current = s;
    if (s.kind != SampleKind::Value) continue;
    stats.min = std::min(stats.min.value_or(s.tenths), s.tenths);
    stats.max = std::max(stats.max.value_or(s.tenths), s.tenths);
    sum += s.tenths;
    ++stats.values;
  }
  if (stats.values > 0) stats.mean = sum / static_cast<double>(stats.values);
  return stats;
}

std::string DegreesText(double degrees, int decimals, std::string_view separator) {
  // Half of the last shown digit: with one decimal, -0.04 is printed as "0.0", while -0.05 and
  // below keep their sign.
  const double unit = decimals > 0 ? 0.1 : 1.0;
  if (std::fabs(degrees) < unit / 2) degrees = 0;  // never "-0.0"
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, degrees);
  std::string out(text);
  const auto point = out.find('.');
  if (point != std::string::npos) out.replace(point, 1, separator);
  return out;
}

namespace {

constexpr Colour kBackground{255, 255, 255};
constexpr Colour kFrame{0, 0, 0};
constexpr Colour kGrid{200, 200, 200};
constexpr Colour kLabel{64, 64, 64};

DrawCommand Text(Point at, std::string text, Colour colour, HAlign h, VAlign v) {
  DrawCommand c;
  c.kind = DrawKind::Text;
  c.colour = colour;
  c.points = {at};
  c.text = std::move(text);
  c.hAlign = h;
  c.vAlign = v;
  return c;
}

DrawCommand Line(Point a, Point b, Colour colour, bool dotted) {
  DrawCommand c;
  c.kind = DrawKind::Line;
  c.colour = colour;
  c.dotted = dotted;
  c.points = {a, b};
  return c;
}

// Takes a double because the mean is a fraction of tenths: 213.67 becomes "21.4".
std::string TenthsAsDegrees(double tenths, std::string_view separator) {
  return DegreesText(tenths / 10.0, 1, separator);
}

std::string StatsLine(std::string_view name, const Stats& stats, std::string_view sep) {
  std::string line(name);
  // No sample in the window is told apart from a gap as the last sample, which shows "--".
  if (!stats.current) return line + "  尚无数据";
  line += "  当前 ";
  switch (stats.current->kind) {
    case SampleKind::Value: line += TenthsAsDegrees(stats.current->tenths, sep) + " °C"; break;
    case SampleKind::SensorError: line += "错误"; break;
    case SampleKind::NoValue: line += "--"; break;
  }
  if (stats.values > 0) {
    line += "   最小 " + TenthsAsDegrees(*stats.min, sep) + "   最大 " +
            TenthsAsDegrees(*stats.max, sep) + "   平均 " + TenthsAsDegrees(*stats.mean, sep);
  }
  return line;
}

}  // namespace

std::vector<DrawCommand> Draw(const PlotInput& input) {
  std::vector<DrawCommand> out;
  // Commands are painted in list order, so the background must come first and the curves after
  // grid and frame.
  DrawCommand background;
  background.kind = DrawKind::FillRect;
  background.colour = kBackground;
  background.points = {{0, 0}, {input.width, input.height}};
  out.push_back(background);

  const UnixMs from = input.to - input.spanMs;
  const std::string& sep = input.decimalSeparator;
  const auto px = [dpi = std::max(input.dpi, 1)](int at96) { return at96 * dpi / 96; };
  std::optional<std::int32_t> lowest, highest;
  int line = 0;
  for (const PlotSeries& s : input.series) {
    const std::span<const Sample> shown = s.series->Between(from, input.to);
    const Stats stats = StatsOf(shown, from, input.to);
    // The range is taken over all series, as they share one axis.
    if (stats.values > 0) {
      lowest = std::min(lowest.value_or(*stats.min), *stats.min);
      highest = std::max(highest.value_or(*stats.max), *stats.max);
    }
    out.push_back(Text({px(8), px(4 + line * kTextHeight)}, StatsLine(s.name, stats, sep), s.colour,
                       HAlign::Left, VAlign::Top));
    ++line;
  }

  // Each series adds a text line and so lowers the plot: with two series at 96 dpi, top is 8 + 32
  // + 24 = 64.
  const int top = px(8 + line * kTextHeight + 24);  // room for the unit above the value labels
  const int bottom = input.height - px(kBottomMargin);
  const int left = px(kLeftMargin);
  const int right = input.width - px(kRightMargin);
  // Past this point columns and the plot height are at least 10, so the scaling below has a real
  // area to work on. A smaller picture keeps only its background and statistics.
  if (right - left < 10 || bottom - top < 10) return out;  // too small to plot
  const int columns = right - left;

  const auto toDegrees = [](std::optional<std::int32_t> t) -> std::optional<double> {
    if (!t) return std::nullopt;
    return *t / 10.0;
  };
  // At least two steps are asked for, since a range across zero needs one on each side of it.
  const ValueAxis axis =
      NiceValueAxis(toDegrees(lowest), toDegrees(highest), std::max(2, (bottom - top) / px(40)));
  // Pixels count downwards, hence the subtraction: on an axis of 20 to 26 with bottom 440 and top
  // 64, 23 degrees lies at 440 - 188 = 252.
  const auto yOf = [&](double degrees) {
    return bottom - static_cast<int>(std::lround((degrees - axis.low) / (axis.high - axis.low) *
                                                 (bottom - top)));
  };
  for (const double v : axis.Ticks()) {
    const int y = yOf(v);
    out.push_back(Line({left, y}, {right, y}, kGrid, true));
    out.push_back(Text({left - px(6), y}, DegreesText(v, axis.Decimals(), sep), kLabel, HAlign::Right,
                       VAlign::Middle));
  }
  out.push_back(Text({left - px(6), top - px(12)}, "°C", kLabel, HAlign::Right, VAlign::Bottom));
  for (const TimeTick& tick :
       TimeTicks(from, input.to, std::max(2, columns / px(90)), input.zoneOffsetMinutes)) {
    // Uses the same scale as Decimate, so ticks and samples line up; a tick at input.to falls on
    // the frame's right edge.
    const int x = left + static_cast<int>((tick.at - from) * columns / input.spanMs);
    out.push_back(Line({x, top}, {x, bottom}, kGrid, true));
    // At 96 dpi "08:15" takes 20 pixels on each side and "08:15:30" takes 32.
    const int half = px(kHalfCharPx * static_cast<int>(tick.label.size()));
    if (x - half < 0 || x + half > input.width) continue;
    out.push_back(Text({x, bottom + px(4)}, tick.label, kLabel, HAlign::Centre, VAlign::Top));
  }
  DrawCommand frame;
  frame.kind = DrawKind::Polyline;
  frame.colour = kFrame;
  frame.points = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
  out.push_back(frame);

  for (const PlotSeries& s : input.series) {
    for (const ValueRun& run : Decimate(s.series->Between(from, input.to), from, input.to, columns)) {
      DrawCommand curve;
      curve.kind = DrawKind::Polyline;
      curve.colour = s.colour;
      curve.points.reserve(run.size() * 4);
      for (const Column& c : run) {
        const int x = left + c.column;
        // The four values draw a vertical stroke over the column's whole range, so short peaks
        // survive, and join it to its neighbours by first and last. Repeated points are dropped; a
        // steady column adds just one.
        for (const std::int32_t t : {c.first, c.min, c.max, c.last}) {
          const Point p{x, yOf(t / 10.0)};
          if (curve.points.empty() || curve.points.back() != p) curve.points.push_back(p);
        }
      }
      out.push_back(std::move(curve));
    }
  }
  if (!input.status.empty()) {
    out.push_back(Text({px(8), input.height - px(4)}, input.status, kLabel, HAlign::Left, VAlign::Bottom));
  }
  return out;
}

}  // namespace window::curve
