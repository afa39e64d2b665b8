// The 温度曲线 window's whole redraw on Qt: the model's picture made (window/curve/Plot.h) and
// painted with QPainter (ui_qt::PaintCurve) into an image of the plot's size, as the plot area's
// paint event does; offscreen. The series are those of bench/window/CurveBench.cpp: a day of
// samples at 1 s (86,400) and at 0.1 s (864,000), the time window the whole day or its last hour.
// BM_PaintOnly/...: the painting of a picture made once, to tell the two costs apart.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "DaySeries.h"
#include "support/QtRuntimeDir.h"
#include "ui_qt/QtCurveWindow.h"

namespace {

using namespace window::curve;
using benchcurve::DayOf;
using benchcurve::InputOf;
using benchcurve::kDayMs;

void Paint(benchmark::State& state, UnixMs span, bool makePicture) {
  const Series series = DayOf(state.range(0));
  const PlotInput input = InputOf(series, span);
  const std::vector<DrawCommand> made = Draw(input);
  QImage image(benchcurve::kWidth, benchcurve::kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&image);
    ui_qt::PaintCurve(painter, makePicture ? Draw(input) : made);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_Redraw(benchmark::State& state) { Paint(state, kDayMs, true); }
BENCHMARK(BM_Redraw)->Arg(86400)->Arg(864000)->Unit(benchmark::kMillisecond);
void BM_Redraw1h(benchmark::State& state) { Paint(state, 3600000, true); }
BENCHMARK(BM_Redraw1h)->Arg(86400)->Arg(864000)->Unit(benchmark::kMillisecond);
void BM_PaintOnly(benchmark::State& state) { Paint(state, kDayMs, false); }
BENCHMARK(BM_PaintOnly)->Arg(86400)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const testsupport::QtRuntimeDir runtimeDir;
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
