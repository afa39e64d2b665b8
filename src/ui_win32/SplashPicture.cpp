/*
 * Draws a fixed picture into a bitmap, from back to front, so that later shapes cover what lies
 * under them. PaintSplashPicture sets up a memory DC whose world transform turns 96-dpi units into
 * bitmap pixels; the helpers take plain 96-dpi coordinates and need not know the dpi. They create
 * their own brushes, pens and fonts and free them before they return, so the order of the calls
 * matters only for what covers what.
 */
#include "ui_win32/SplashPicture.h"

#include <cmath>
#include <vector>

#include "window/Layout.h"

namespace ui_win32 {
namespace {

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Vertical bands from top to bottom, blending the three colours of the sky.
void Sky(HDC dc, int w, int h) {
  const COLORREF stops[] = {RGB(10, 36, 84), RGB(22, 92, 140), RGB(30, 150, 160)};
  // The last band may reach past the bottom: with h = 641 it starts at 640 and ends at 644, and
  // the bitmap's edge cuts it off.
  for (int y = 0; y < h; y += 4) {
    const double t = static_cast<double>(y) / h;
    // The position within the current pair of stops, from 0 to 1. t = 0.3 gives s = 0.5, halfway
    // from the first stop to the second; t = 0.8 gives 0.5 between the second and the third. At t
    // = 0.6 the second pair starts with s = 0, so the colour does not jump.
    const double s = t < 0.6 ? t / 0.6 : (t - 0.6) / 0.4;
    const COLORREF a = stops[t < 0.6 ? 0 : 1];
    const COLORREF b = stops[t < 0.6 ? 1 : 2];
    const auto mix = [s](int x, int y2) { return static_cast<int>(x + (y2 - x) * s); };
    Fill(dc, RECT{0, y, w, y + 4},
         RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
             mix(GetBValue(a), GetBValue(b))));
  }
}

void Line(HDC dc, COLORREF colour, int width, const std::vector<POINT>& points, bool bezier = false) {
  HPEN pen = CreatePen(PS_SOLID, width, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  if (bezier) {
    // PolyBezier takes one start point and then three points for each curve (two controls and an
    // end), so points must hold 3n + 1 entries.
    PolyBezier(dc, points.data(), static_cast<DWORD>(points.size()));
  } else {
    Polyline(dc, points.data(), static_cast<int>(points.size()));
  }
  // The old pen goes back first, because a pen cannot be deleted while a DC holds it.
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The corner is the full width and height of the rounding ellipse, so a 16 x 16 box with corner 16
// comes out as a circle. Module draws its terminal screws and LEDs that way.
void Box(HDC dc, const RECT& r, COLORREF fill, COLORREF outline, int corner) {
  HBRUSH brush = CreateSolidBrush(fill);
  HPEN pen = CreatePen(PS_SOLID, 2, outline);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

// Text from (x, y); with a width, centred in [x, x + width).
void Text(HDC dc, const wchar_t* text, int x, int y, int pixels, bool bold, COLORREF colour,
          const wchar_t* face = L"Tahoma", int width = 0) {
  // A negative height asks for the character height without the internal leading, so pixels is the
  // size of the glyphs and not of the line.
  HFONT font = CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           ANTIALIASED_QUALITY, DEFAULT_PITCH, face);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  RECT r{x, y, width > 0 ? x + width : x + 4000, y + pixels * 2};
  DrawTextW(dc, text, -1, &r, DT_NOCLIP | DT_SINGLELINE | (width > 0 ? DT_CENTER : DT_LEFT));
  SelectObject(dc, old);
  DeleteObject(font);
}

void Module(HDC dc, const RECT& r) {
  // DIN rail, terminal blocks above and below, the housing, its label and two LEDs.
  Fill(dc, RECT{r.left - 60, (r.top + r.bottom) / 2 - 16, r.right + 60, (r.top + r.bottom) / 2 + 16},
       RGB(150, 155, 160));
  const RECT top{r.left + 16, r.top - 34, r.right - 16, r.top};
  const RECT bottom{r.left + 16, r.bottom, r.right - 16, r.bottom + 34};
  Box(dc, top, RGB(70, 150, 70), RGB(40, 40, 40), 8);
  Box(dc, bottom, RGB(70, 150, 70), RGB(40, 40, 40), 8);
  for (int i = 0; i < 4; ++i) {
    // Spreads four terminals over three equal gaps, 14 units in from either end. For the module at
    // 520..710 the strip is 536..694 and x becomes 550, 593, 636 and 680; multiplying before
    // dividing keeps the rounding from adding up.
    const int x = top.left + 14 + i * (top.right - top.left - 28) / 3;
    for (const RECT& block : {top, bottom}) {
      const int y = (block.top + block.bottom) / 2;
      Box(dc, RECT{x - 8, y - 8, x + 8, y + 8}, RGB(200, 200, 200), RGB(40, 40, 40), 16);
      Line(dc, RGB(40, 40, 40), 1, {{x - 5, y}, {x + 5, y}});
    }
  }
  // The housing comes after the terminal strips, so its outline covers the edges they share with
  // it.
  Box(dc, r, RGB(236, 239, 243), RGB(60, 70, 80), 20);
  const RECT label{r.left + 18, r.top + 30, r.right - 18, r.top + 150};
  Box(dc, label, RGB(20, 60, 120), RGB(20, 60, 120), 12);
  const int labelWidth = label.right - label.left;
  Text(dc, L"TW17", label.left, label.top + 14, 40, true, RGB(255, 255, 255), L"Tahoma", labelWidth);
  Text(dc, L"RS-485  MODBUS", label.left, label.top + 78, 14, false, RGB(255, 255, 255), L"Tahoma",
       labelWidth);
  const COLORREF leds[] = {RGB(60, 220, 60), RGB(250, 180, 30)};
  for (int i = 0; i < 2; ++i) {
    const int x = r.left + 40 + i * 36;
    const int y = r.top + 180;
    Box(dc, RECT{x - 8, y - 8, x + 8, y + 8}, leds[i], RGB(50, 50, 50), 16);
  }
}

}  // namespace

HBITMAP PaintSplashPicture(HDC screen, int dpi) {
  const int w = window::kSplashPictureWidth;
  const int h = window::kSplashPictureHeight;
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC: a fresh memory DC holds a monochrome bitmap, and a bitmap compatible
  // with that would have no colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, MulDiv(w, dpi, 96), MulDiv(h, dpi, 96));
  HGDIOBJ old = SelectObject(dc, bitmap);
  // Drawn in 96-dpi pixels and scaled by the world transform.
  SetGraphicsMode(dc, GM_ADVANCED);
  const float scale = static_cast<float>(dpi) / 96.0F;
  const XFORM transform{scale, 0, 0, scale, 0, 0};
  SetWorldTransform(dc, &transform);

  Sky(dc, w, h);
  for (int x = 0; x <= w; x += 40) Line(dc, RGB(40, 90, 140), 1, {{x, 0}, {x, h}});
  for (int y = 0; y <= h; y += 40) Line(dc, RGB(40, 90, 140), 1, {{0, y}, {w, y}});
  std::vector<POINT> curve;
  for (int x = 0; x <= w; x += 8) {
    // y grows downwards, so subtracting lifts the curve. x = 0 gives 470, and x = 200 gives 470 -
    // 89.95 - 24, cut to 356.
    curve.push_back({x, static_cast<LONG>(470 - 90 * std::sin(x / 130.0) - 0.12 * x)});
  }
  Line(dc, RGB(255, 120, 60), 3, curve);

  const RECT module{520, 170, 710, 470};
  // Both wires start at y = 500, inside the lower terminal strip (470 to 504), and end inside the
  // probe's box. Module and the box are drawn afterwards and hide the ends.
  Line(dc, RGB(230, 60, 40), 4, {{560, 500}, {560, 600}, {430, 560}, {380, 600}}, true);
  Line(dc, RGB(40, 120, 230), 4, {{600, 500}, {600, 620}, {440, 590}, {384, 612}}, true);
  Box(dc, RECT{250, 594, 390, 614}, RGB(190, 190, 195), RGB(60, 60, 60), 16);
  Module(dc, module);

  // The dark copy, 4 units to the right and below, has to come first to act as the shadow of the
  // white text.
  Text(dc, L"TW17", 64, 118, 96, true, RGB(8, 24, 56));
  Text(dc, L"TW17", 60, 114, 96, true, RGB(255, 255, 255));
  Text(dc, L"温度变送模块调试软件", 64, 236, 28, true, RGB(255, 255, 255), L"宋体");

  // Takes the bitmap out of the DC before the DC goes, so that the caller gets a bitmap it can
  // select and delete.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

}  // namespace ui_win32
