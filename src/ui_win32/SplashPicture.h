// The splash picture, 800 x 641 pixels at 96 dpi, painted by code with GDI: a blue gradient, a
// TW17 module on its DIN rail with a thermocouple probe, and the product name.
#pragma once

#include <windows.h>

namespace ui_win32 {

// A bitmap compatible with dc, scaled to dpi; the caller deletes it.
HBITMAP PaintSplashPicture(HDC dc, int dpi);

}  // namespace ui_win32
