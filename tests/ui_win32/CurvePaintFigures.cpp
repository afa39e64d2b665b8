// Measures the Win32 温度曲线 redraw, for docs/performance.md: the model's picture of a day of
// samples made (window/curve/Plot.h) and painted with GDI (ui_win32::PaintCurve) into a DIB of
// the plot's size, as the window's WM_PAINT does before its BitBlt; the median and the mean of
// ROUNDS redraws, for a day at 1 s and at 0.1 s, the time window the whole day and its last
// hour, and the painting alone. Not a test: timings vary.
//   wine win32_curve_figures.exe [ROUNDS]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "DaySeries.h"
#include "ui_win32/Win32CurveWindow.h"
#include "ui_win32/Win32Text.h"
#include "window/Layout.h"

namespace {

using namespace window::curve;
using Clock = std::chrono::steady_clock;

void Figure(const char* what, std::int64_t samples, UnixMs span, bool makePicture, int rounds,
            HDC dc, HFONT font) {
  const Series series = benchcurve::DayOf(samples);
  const PlotInput input = benchcurve::InputOf(series, span);
  const std::vector<DrawCommand> made = Draw(input);
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    ui_win32::PaintCurve(dc, font, makePicture ? Draw(input) : made);
    GdiFlush();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
  std::printf("%-10s %7lld samples, %2lld h window: median %.2f ms, mean %.2f ms\n", what,
              static_cast<long long>(samples), static_cast<long long>(span / 3600000),
              ms[ms.size() / 2], mean);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = benchcurve::kWidth;
  info.bmiHeader.biHeight = -benchcurve::kHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (bitmap == nullptr) return 1;
  HGDIOBJ old = SelectObject(dc, bitmap);
  // The curve window's font at 96 dpi.
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, 0, 0, 0, 0,
                           ui_win32::Widen(window::kFontFamily).c_str());
  Figure("redraw", 86400, benchcurve::kDayMs, true, rounds, dc, font);
  Figure("redraw", 864000, benchcurve::kDayMs, true, rounds, dc, font);
  Figure("redraw", 86400, 3600000, true, rounds, dc, font);
  Figure("redraw", 864000, 3600000, true, rounds, dc, font);
  Figure("paint only", 86400, benchcurve::kDayMs, false, rounds, dc, font);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return 0;
}
