// Pictures of our own making and the fonts the windows ask for.
#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>

namespace ui_qt {

// The window icon: the SVG in the resources; where no SVG support is installed, the same
// drawing is painted by code.
QIcon AppIcon();

// The splash picture, 800 x 641 device-independent pixels, painted at start-up.
QPixmap SplashPicture(qreal devicePixelRatio = 1.0);

// Registers, once per process, the fonts that stand in for "宋体"/SimSun where it is not
// installed: the Song-style "AR PL UMing CN", then "WenQuanYi Zen Hei".
void RegisterFontSubstitutes();

// The classic look the window is laid out for: Qt's "Windows" style (frame captions on the
// frame's line, slim drop-down arrows), where it is available.
void ApplyClassicStyle();

// "宋体" at pt points. The size is set in pixels at 96 dpi (pt x 4 / 3) so that text keeps its
// proportion to the layout, which is in device-independent pixels.
QFont SongFont(double pt, bool bold = false);

}  // namespace ui_qt
