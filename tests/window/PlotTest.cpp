// The temperature curve's plot model: the value scale and its ticks, the time ticks in the
// local zone, the decimation against a brute-force reference, gaps, the statistics, the
// series' bounds, the CSV text and the picture's commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/VirtualTime.h"
#include "window/curve/CurveCsv.h"
#include "window/curve/Plot.h"

namespace windowtest {
namespace {

using namespace window::curve;
// Tests the curve from stored samples to drawn picture. A Series keeps samples in time order
// within bounds; Decimate turns a time window of them into runs of columns, split at gaps; StatsOf
// sums up the same kind of window; the axis functions choose round steps; and Draw combines these
// into a list of commands that the tests search by kind and colour. CurveCsv and IsoTime cover the
// export. Temperatures are whole tenths of a degree and times are UTC milliseconds, with the zone
// passed in as minutes.
constexpr UnixMs kStart = testsupport::VirtualWallClock::kStartUnixMs;  // 08:00 at +08:00

// Tenths are whole numbers: 253 is 25.3 degrees.
Sample Value(UnixMs at, std::int32_t tenths) { return {at, tenths, SampleKind::Value}; }
// The 0 is a filler; the kind tells a reader that there is no temperature here. Code that ignores
// the kind would plot 0.0.
Sample Error(UnixMs at) { return {at, 0, SampleKind::SensorError}; }
Sample None(UnixMs at) { return {at, 0, SampleKind::NoValue}; }

// A missing min and max stand for a curve without values; low, high and step are the axis expected
// for them.
struct AxisCase {
  std::optional<double> min, max;
  int maxTicks;
  double low, high, step;
};

// Worked case: 0 to 100 with a limit of 5. Steps of 10 would need ten intervals, steps of 20 need
// exactly five, so 20 is taken. The ends then move outwards to multiples of the step, as -12.3 to
// 37.8 becomes -20 to 40 with step 10.
TEST(PlotTest, ValueAxisTakesTheSmallestOneTwoFiveStepThatCoversTheValues) {
  const AxisCase cases[] = {
      {24.9, 25.6, 8, 24.6, 25.8, 0.2},    // under a degree: a degree around the middle
      {0, 100, 5, 0, 100, 20},
      {-12.3, 37.8, 6, -20, 40, 10},
      {std::nullopt, std::nullopt, 5, 0, 50, 10},  // nothing yet
      {1000, 1000, 4, 999.5, 1000.5, 0.5},   // a flat line
      {-204.8, 1370, 8, -500, 1500, 500},
      {20.0, 20.1, 20, 19.5, 20.6, 0.1},     // never finer than the module's tenths
  };
  for (const AxisCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min.value_or(-1) << ".." << c.max.value_or(-1));
    const ValueAxis axis = NiceValueAxis(c.min, c.max, c.maxTicks);
    EXPECT_NEAR(axis.low, c.low, 1e-9);
    EXPECT_NEAR(axis.high, c.high, 1e-9);
    EXPECT_NEAR(axis.step, c.step, 1e-9);
    const std::vector<double> ticks = axis.Ticks();
    // maxTicks limits the intervals, not the marks: 0 to 100 by 20 has six marks for a limit of 5,
    // hence the minus one.
    EXPECT_LE(static_cast<int>(ticks.size()) - 1, c.maxTicks);
    EXPECT_NEAR(ticks.front(), axis.low, 1e-9);
    EXPECT_NEAR(ticks.back(), axis.high, 1e-9);
  }
}

TEST(PlotTest, ValueLabelsShowTenthsOnlyForStepsBelowADegree) {
  EXPECT_EQ(NiceValueAxis(24.9, 25.6, 8).Decimals(), 1);
  EXPECT_EQ(NiceValueAxis(0, 100, 5).Decimals(), 0);
  EXPECT_EQ(DegreesText(-12.5, 1, ","), "-12,5");
  // The value rounds to zero at one decimal, so the sign has to be dropped after rounding, not
  // judged from the input.
  EXPECT_EQ(DegreesText(-0.04, 1, "."), "0.0");  // never "-0.0"
  EXPECT_EQ(DegreesText(25.0, 0, "."), "25");
}

// Here zone is minutes east of UTC, and firstAt pins the first tick's moment, which the label
// alone would leave open by whole days.
struct TimeCase {
  UnixMs from, to;
  int maxTicks, zone;
  std::vector<std::string> labels;
  UnixMs firstAt;
};

// Ticks are rounded on the local clock, not in UTC. In the +05:30 case the window starts at 05:30
// local time, so the first three-hour mark, 06:00, comes 1,800,000 ms later. Rounding in UTC would
// give labels such as 05:30 and 08:30.
TEST(PlotTest, TimeTicksFallOnRoundLocalTimes) {
  const TimeCase cases[] = {
      // A minute from 08:00:03: every 10 s.
      {kStart + 3000, kStart + 63000, 8, 480,
       {"08:00:10", "08:00:20", "08:00:30", "08:00:40", "08:00:50", "08:01:00"}, kStart + 10000},
      // Ten minutes: every 2 minutes, labels without seconds.
      {kStart + 30000, kStart + 630000, 6, 480,
       {"08:02", "08:04", "08:06", "08:08", "08:10"}, kStart + 120000},
      // A day in a zone half an hour off the hour: every 3 h on the local clock.
      {kStart, kStart + 86400000, 8, 330,
       {"06:00", "09:00", "12:00", "15:00", "18:00", "21:00", "00:00", "03:00"}, kStart + 1800000},
      // West of UTC.
      {kStart, kStart + 3600000, 4, -300, {"19:00", "19:15", "19:30", "19:45", "20:00"}, kStart},
  };
  for (const TimeCase& c : cases) {
    const std::vector<TimeTick> ticks = TimeTicks(c.from, c.to, c.maxTicks, c.zone);
    std::vector<std::string> labels;
    for (const TimeTick& t : ticks) labels.push_back(t.label);
    EXPECT_EQ(labels, c.labels);
    // Stops the test here when there are no ticks, since front() on an empty vector is undefined.
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front().at, c.firstAt);
    for (const TimeTick& t : ticks) {
      // Both ends of the window count as inside: the -05:00 case has a tick exactly at its start
      // and one at its end.
      EXPECT_GE(t.at, c.from);
      EXPECT_LE(t.at, c.to);
    }
  }
}

// The reference: each value's column by floating point, grouped per run and column.
std::vector<ValueRun> BruteForce(const std::vector<Sample>& samples, UnixMs from, UnixMs to, int columns) {
  // The map sorts by run, then by column, so the loop below meets the groups in drawing order
  // without a sort of its own.
  std::map<std::pair<int, int>, std::vector<std::int32_t>> groups;
  int run = 0;
  bool gapBefore = true;
  for (const Sample& s : samples) {
    // Samples outside the window are skipped before their kind is looked at, so a gap out there
    // doesn't split a run.
    if (s.at < from || s.at > to) continue;
    if (s.kind != SampleKind::Value) {
      gapBefore = true;
      continue;
    }
    // The run number goes up at the first value after a gap, not at the gap itself. Gaps in a row,
    // or at either end, therefore make no empty run.
    if (gapBefore) ++run;
    gapBefore = false;
    int column = static_cast<int>(std::floor(static_cast<double>(s.at - from) * columns /
                                             static_cast<double>(to - from)));
    // A sample exactly at the window's end works out as column number columns, one past the last,
    // and is put into the last one.
    column = std::min(column, columns - 1);
    groups[{run, column}].push_back(s.tenths);
  }
  std::vector<ValueRun> runs;
  // Runs are numbered from 1, so 0 differs from the first key and the first group opens a run
  // before back() is used.
  int lastRun = 0;
  for (const auto& [key, values] : groups) {
    if (key.first != lastRun) runs.emplace_back();
    lastRun = key.first;
    // Values were pushed in sample order, so front() and back() are the first and last in time,
    // while min and max are over the whole column.
    runs.back().push_back({key.second, values.front(),
                           *std::min_element(values.begin(), values.end()),
                           *std::max_element(values.begin(), values.end()), values.back()});
  }
  return runs;
}

bool SameRuns(const std::vector<ValueRun>& a, const std::vector<ValueRun>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (std::size_t j = 0; j < a[i].size(); ++j) {
      const Column& x = a[i][j];
      const Column& y = b[i][j];
      if (x.column != y.column || x.first != y.first || x.min != y.min || x.max != y.max ||
          x.last != y.last) {
        return false;
      }
    }
  }
  return true;
}

TEST(PlotTest, DecimationMatchesABruteForceReference) {
  // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
  std::mt19937 random(20);
  for (int round = 0; round < 40; ++round) {
    std::vector<Sample> samples;
    UnixMs at = kStart;
    const int count = 1 + static_cast<int>(random() % 5000);
    for (int i = 0; i < count; ++i) {
      at += random() % 3 == 0 ? 0 : random() % 2000;  // several samples at one moment too
      // Two of the fifty outcomes are gaps, one of each kind, so most runs are long but many
      // rounds have several.
      const unsigned kind = random() % 50;
      if (kind == 0) {
        samples.push_back(Error(at));
      } else if (kind == 1) {
        samples.push_back(None(at));
      } else {
        samples.push_back(Value(at, static_cast<std::int32_t>(random() % 4001) - 2000));
      }
    }
    // With few samples all of them may fall on kStart; a span of at least 1 keeps the remainders
    // below from dividing by zero.
    const UnixMs span = std::max<UnixMs>(1, at - kStart);
    const UnixMs from = kStart + static_cast<UnixMs>(random() % static_cast<unsigned>(span)) / 2;
    // The end is at least 1 ms after the start, as the reference divides by their difference. It
    // may also lie past the last sample, which leaves empty columns on the right.
    const UnixMs to = from + 1 + static_cast<UnixMs>(random() % static_cast<unsigned>(span));
    // From everything in one column to more columns than the 5000 samples a round can have, where
    // many columns stay empty.
    for (const int columns : {1, 7, 640, 9000}) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << columns << " columns");
      EXPECT_TRUE(SameRuns(Decimate(samples, from, to, columns), BruteForce(samples, from, to, columns)));
    }
  }
}

TEST(PlotTest, GapsBreakTheRunAndAreNeverAValue) {
  const std::vector<Sample> samples = {Value(kStart, 250),         Value(kStart + 1000, 251),
                                       Error(kStart + 2000),       Value(kStart + 3000, 252),
                                       None(kStart + 4000),        Value(kStart + 5000, 253)};
  const std::vector<ValueRun> runs = Decimate(samples, kStart, kStart + 6000, 600);
  // The runs are 250 and 251, then 252 alone, then 253 alone: either kind of gap splits the curve.
  ASSERT_EQ(runs.size(), 3u);
  for (const ValueRun& run : runs) {
    // Gap samples carry 0 tenths, so one taken for a value would pull a column's minimum below
    // 250.
    for (const Column& c : run) EXPECT_GE(c.min, 250) << "a gap drawn as a value";
  }
  const Stats stats = StatsOf(samples, kStart, kStart + 6000);
  EXPECT_EQ(stats.min, 250);
  EXPECT_EQ(stats.max, 253);
  // Four of the six samples are values; the two gaps don't count.
  EXPECT_EQ(stats.values, 4u);
}

TEST(PlotTest, StatisticsCoverTheTimeWindowOnly) {
  const std::vector<Sample> samples = {Value(kStart, 100), Value(kStart + 1000, 250),
                                       Value(kStart + 2000, 260), Error(kStart + 3000),
                                       Value(kStart + 4000, 245)};
  // The window leaves out the first sample, 100, and takes in the one exactly at its end. The mean
  // is (250 + 260 + 245) / 3, with the error left out of it.
  const Stats stats = StatsOf(samples, kStart + 500, kStart + 4000);
  EXPECT_EQ(stats.min, 245);
  EXPECT_EQ(stats.max, 260);
  ASSERT_TRUE(stats.mean);
  EXPECT_NEAR(*stats.mean, 755.0 / 3, 1e-9);
  ASSERT_TRUE(stats.current);
  EXPECT_EQ(stats.current->tenths, 245);
  // The current sample is the last one in the window whatever its kind, here the error at 3 s, so
  // a failed sensor isn't hidden behind an older value.
  EXPECT_EQ(StatsOf(samples, kStart, kStart + 3500).current->kind, SampleKind::SensorError);
  EXPECT_FALSE(StatsOf(samples, kStart + 5000, kStart + 9000).current);
}

TEST(PlotTest, SeriesStaysInTimeOrderAndBounded) {
  Series series;
  series.Add(Value(kStart + 5000, 1));
  series.Add(Value(kStart + 1000, 2));  // the clock set back
  // The sample dated earlier goes in before the later one, so the back stays the newest.
  EXPECT_EQ(series.Samples().back().at, kStart + 5000);
  // A day and more: what is older than a day before the newest goes.
  for (int hour = 1; hour <= 30; ++hour) series.Add(Value(kStart + hour * 3600000LL, hour));
  EXPECT_GE(series.Samples().front().at, series.Samples().back().at - Series::kKeepMs);
  // The newest sample is at hour 30, so hour 6 is exactly a day older and still kept; hours 1 to 5
  // and the first two samples are gone.
  EXPECT_EQ(series.Samples().front().tenths, 6);
  // Never more than kMaxSamples, however fast they come.
  Series fast;
  // All at one moment, so the age limit can't drop any of them and the count limit is what is
  // tested.
  for (std::size_t i = 0; i < Series::kMaxSamples + 10; ++i) fast.Add(Value(kStart, 1));
  EXPECT_EQ(fast.Samples().size(), Series::kMaxSamples);
  // Both ends belong to the range: hours 6, 7 and 8.
  EXPECT_EQ(series.Between(kStart + 6 * 3600000LL, kStart + 8 * 3600000LL).size(), 3u);
}

TEST(PlotTest, ADayOfSamplesDrawsAsAFewPointsPerColumn) {
  Series series;
  // 7919 and 100 share no factor, so any hundred samples in a row take all the values from 200 to
  // 299. The curve zigzags hard, and the largest product, about 684 million, still fits an int.
  for (int i = 0; i < 86400; ++i) series.Add(Value(kStart + i * 1000LL, 200 + (i * 7919) % 100));
  PlotInput input;
  input.width = 760;
  input.height = 440;
  input.to = kStart + 86400000LL;
  input.spanMs = 86400000LL;
  input.zoneOffsetMinutes = 480;
  input.series.push_back({"实时温度", {200, 0, 0}, &series});
  const std::vector<DrawCommand> picture = Draw(input);
  std::size_t curvePoints = 0, curves = 0;
  for (const DrawCommand& c : picture) {
    // The series' colour tells its curve from other polylines such as the black frame.
    if (c.kind == DrawKind::Polyline && c.colour == Colour{200, 0, 0}) {
      ++curves;
      curvePoints += c.points.size();
    }
  }
  EXPECT_EQ(curves, 1u);
  const std::size_t columns = static_cast<std::size_t>(input.width - kLeftMargin - kRightMargin);
  // Each column needs four points at most: its first, lowest, highest and last value.
  EXPECT_LE(curvePoints, 4 * columns);
  EXPECT_GE(curvePoints, columns);
}

TEST(PlotTest, PictureShowsStatisticsTicksAndTheErrorAsText) {
  Series series;
  series.Add(Value(kStart + 1000, 253));
  series.Add(Value(kStart + 2000, 249));
  series.Add(Error(kStart + 3000));
  PlotInput input;
  input.width = 700;
  input.height = 400;
  input.to = kStart + 60000;
  input.spanMs = 60000;
  input.zoneOffsetMinutes = 480;
  input.decimalSeparator = ",";
  input.series.push_back({"实时温度", {200, 0, 0}, &series});
  input.status = "数据来源: 读取, 每 1 秒";
  std::vector<std::string> texts;
  // Picture y grows downwards, so the lowest point has the largest y. Both start at the wrong
  // extreme, and the first curve point replaces them.
  int lowestCurveY = 0, highestCurveY = 1 << 20;
  for (const DrawCommand& c : Draw(input)) {
    if (c.kind == DrawKind::Text) texts.push_back(c.text);
    if (c.kind == DrawKind::Polyline && c.colour == Colour{200, 0, 0}) {
      for (const Point& p : c.points) {
        lowestCurveY = std::max(lowestCurveY, p.y);
        highestCurveY = std::min(highestCurveY, p.y);
      }
    }
  }
  const auto has = [&](const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  // The error is the newest sample, so it stands as the current value, while the mean comes from
  // the two values: (25.3 + 24.9) / 2 = 25.1.
  EXPECT_TRUE(has("实时温度  当前 错误   最小 24,9   最大 25,3   平均 25,1")) << texts[0];
  EXPECT_TRUE(has("08:00:10"));
  // 08:01:00 falls on the plot's right edge, where its label would run off the picture: its
  // grid line without it.
  EXPECT_FALSE(has("08:01:00"));
  EXPECT_TRUE(std::ranges::any_of(Draw(input), [&](const DrawCommand& c) {
    return c.kind == DrawKind::Line && c.dotted && c.points[0].x == input.width - kRightMargin &&
           c.points[0].x == c.points[1].x;
  }));
  EXPECT_TRUE(has("24,8"));  // a value tick with the user's separator
  EXPECT_TRUE(has("数据来源: 读取, 每 1 秒"));
  // The curve spans the plot's height between its two values (the axis fits them).
  EXPECT_LT(highestCurveY, lowestCurveY);
  EXPECT_LE(lowestCurveY, input.height - kBottomMargin);
}

TEST(PlotTest, ThePicturesTextsAndMarginsScaleWithTheDpi) {
  Series temperature, module;
  temperature.Add(Value(kStart + 1000, 253));
  module.Add(Value(kStart + 1000, 262));
  for (const int dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE(dpi);
    PlotInput input;
    // Both sizes scale to whole pixels at each of these settings, as 744 becomes 930 and 448
    // becomes 560 at 120 dpi, so the exact comparisons below hold.
    input.width = 744 * dpi / 96;
    input.height = 448 * dpi / 96;
    input.dpi = dpi;
    input.to = kStart + 60000;
    input.spanMs = 60000;
    input.series = {{"实时温度", {200, 0, 0}, &temperature}, {"模块温度", {0, 0, 200}, &module}};
    input.status = "数据来源: 读取, 每 1 秒";
    // These pointers lead into the picture below, which is therefore kept in a variable of its own
    // and not changed while they are in use.
    std::vector<const DrawCommand*> texts;
    const DrawCommand* frame = nullptr;
    const std::vector<DrawCommand> picture = Draw(input);
    for (const DrawCommand& c : picture) {
      if (c.kind == DrawKind::Text) texts.push_back(&c);
      if (c.kind == DrawKind::Polyline && c.colour == Colour{0, 0, 0}) frame = &c;
    }
    ASSERT_GE(texts.size(), 3u);
    // The first two texts are the statistics lines, one for each series, so their distance must be
    // one scaled text height.
    EXPECT_EQ(texts[1]->points[0].y - texts[0]->points[0].y, kTextHeight * dpi / 96)
        << "the two statistics lines overlap";
    ASSERT_NE(frame, nullptr);
    // The frame's points go around from a left corner to the right side and then to the bottom, so
    // points 0, 1 and 2 give the three margins.
    EXPECT_EQ(frame->points[0].x, kLeftMargin * dpi / 96);
    EXPECT_EQ(frame->points[1].x, input.width - kRightMargin * dpi / 96);
    EXPECT_EQ(frame->points[2].y, input.height - kBottomMargin * dpi / 96);
    EXPECT_EQ(texts.back()->text, input.status);
    EXPECT_EQ(texts.back()->points[0].y, input.height - 4 * dpi / 96);
    // As many time labels as at 96 dpi: the ticks are as far apart for the eye.
    const auto timeLabels = std::ranges::count_if(texts, [](const DrawCommand* c) {
      // Picks out labels of the form HH:MM:SS: eight characters with colons at places 2 and 5.
      return c->text.size() == 8 && c->text[2] == ':' && c->text[5] == ':';
    });
    EXPECT_EQ(timeLabels, 6);  // 08:00:00 to 08:00:50; 08:01:00 at the right edge has none
  }
}

TEST(PlotTest, IsoTimesCarryTheirZone) {
  EXPECT_EQ(IsoTime(kStart + 123, 480), "2026-12-31T08:00:00.123+08:00");
  // 08:00 at +08:00 is midnight UTC, so five hours west it is still the day before.
  EXPECT_EQ(IsoTime(kStart, -300), "2026-12-30T19:00:00.000-05:00");
  EXPECT_EQ(IsoTime(0, 0), "1970-01-01T00:00:00.000+00:00");
  // Times before 1970 must round down to the day; rounding towards zero would put -1 ms on 1
  // January.
  EXPECT_EQ(IsoTime(-1, 0), "1969-12-31T23:59:59.999+00:00");
  EXPECT_EQ(IsoTime(1709208000000, 330), "2024-02-29T17:30:00.000+05:30");  // a leap day
}

TEST(PlotTest, CsvHasUnitsInTheHeaderAndOneRowPerSampleInTimeOrder) {
  Series temperature, module;
  temperature.Add(Value(kStart, 253));
  temperature.Add(Error(kStart + 2000));
  temperature.Add(None(kStart + 3000));
  module.Add(Value(kStart + 1000, -5));
  // The zone is asked for by moment, so it can differ between rows; here it is fixed at +08:00.
  const auto zone = [](UnixMs) { return 480; };
  // Rows of both series are merged by time: the module's sample at 1 s falls between two of the
  // other's, and the series without a sample at that moment leaves its cell empty. An error is
  // written as a word, a missing value as an empty cell, and the text begins with a UTF-8
  // byte-order mark.
  EXPECT_EQ(CurveCsv(temperature, &module, zone),
            "\xEF\xBB\xBF时间,实时温度 (°C),模块温度 (°C)\n"
            "2026-12-31T08:00:00.000+08:00,25.3,\n"
            "2026-12-31T08:00:01.000+08:00,,-0.5\n"
            "2026-12-31T08:00:02.000+08:00,错误,\n"
            "2026-12-31T08:00:03.000+08:00,,\n");
  // Without a second series its column is gone altogether, and so is the row at 1 s that it alone
  // supplied.
  EXPECT_EQ(CurveCsv(temperature, nullptr, zone),
            "\xEF\xBB\xBF时间,实时温度 (°C)\n"
            "2026-12-31T08:00:00.000+08:00,25.3\n"
            "2026-12-31T08:00:02.000+08:00,错误\n"
            "2026-12-31T08:00:03.000+08:00,\n");
}

}  // namespace
}  // namespace windowtest
