// Figures of the 温度曲线 plot model (window/curve/Plot.h): one redraw of the picture, that is
// the samples of the time window found, decimated to the plot's pixel columns (min and max per
// column), the scale, ticks and statistics, and the drawing commands built; what a front end
// does on every new sample before it paints. Painting is bench/ui_qt/CurvePaintBench.cpp.
//
// BM_Redraw/86400: a day at one sample a second; /864000: a day of automatic sending at 0.1 s.
// The picture is 744 x 448 pixels (the window at 96 dpi, its plot area), a 24 h window, with a
// sensor error every 10,000 samples (a gap each). BM_Redraw1h/...: the same series with the
// window at its last hour (binary search to the window, then the hour's samples only).
// BM_AddSample: one sample appended to a full day (the steady state of a long run).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "DaySeries.h"
#include "window/curve/Plot.h"

namespace {

using namespace window::curve;
using benchcurve::DayOf;
using benchcurve::InputOf;
using benchcurve::kDayMs;
using benchcurve::kStart;

void Redraw(benchmark::State& state, UnixMs span) {
  const Series series = DayOf(state.range(0));
  const PlotInput input = InputOf(series, span);
  std::size_t points = 0;
  for (auto _ : state) {
    const std::vector<DrawCommand> picture = Draw(input);
    benchmark::DoNotOptimize(picture.data());
    points = 0;
    for (const DrawCommand& c : picture) points += c.points.size();
  }
  state.counters["samples"] = static_cast<double>(series.Between(input.to - span, input.to).size());
  state.counters["points_drawn"] = static_cast<double>(points);
}

void BM_Redraw(benchmark::State& state) { Redraw(state, kDayMs); }
BENCHMARK(BM_Redraw)->Arg(86400)->Arg(864000)->Unit(benchmark::kMillisecond);

void BM_Redraw1h(benchmark::State& state) { Redraw(state, 3600000); }
BENCHMARK(BM_Redraw1h)->Arg(86400)->Arg(864000)->Unit(benchmark::kMicrosecond);

void BM_AddSample(benchmark::State& state) {
  Series series = DayOf(864000);
  UnixMs at = kStart + kDayMs;
  for (auto _ : state) {
    at += 100;
    series.Add({at, 250, SampleKind::Value});
  }
}
BENCHMARK(BM_AddSample);

}  // namespace

BENCHMARK_MAIN();
