/*
 * Draws the program's pictures in code and sets up its fonts and widget style. The icon comes from
 * an SVG resource with a painted one to fall back on; the splash picture is painted in layers,
 * from background to text, with the module drawn by a helper shared by nothing else. SongFont
 * names a family that may not be installed, so RegisterFontSubstitutes should run before text in
 * it is shown, the splash picture included.
 */
#include "ui_qt/Artwork.h"

#include <QApplication>
#include <QLinearGradient>
#include <QStyle>
#include <QStyleFactory>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStringList>
#include <cmath>

#include "window/Layout.h"

namespace ui_qt {
namespace {

// The icon's drawing (64 x 64), for platforms without the SVG plugin.
QPixmap PaintedIcon() {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient body(0, 0, 64, 64);
  body.setColorAt(0, QColor(0x3a, 0x7b, 0xd5));
  body.setColorAt(1, QColor(0x1c, 0x3f, 0x7a));
  p.setPen(QPen(QColor(0x0e, 0x23, 0x44), 2));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(6, 4, 52, 56), 6, 6);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xd8, 0xe4, 0xf5));
  p.drawRoundedRect(QRectF(12, 10, 40, 8), 2, 2);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(28, 22, 8, 24), 4, 4);
  p.setBrush(QColor(0xe5, 0x39, 0x35));
  p.drawRect(QRectF(30.5, 30, 3, 16));
  p.drawEllipse(QPointF(32, 48), 6, 6);
  return pixmap;
}

// Draws the module around the housing r and beyond it: the rail sticks out 60 on each side, the
// terminal blocks 34 above and below. The label and LEDs sit at fixed distances from the top, down
// to about 190, so r must be taller than that. The painter's pen, brush and font are left changed.
void DrawModule(QPainter& p, const QRectF& r) {
  // DIN rail behind the housing.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(150, 155, 160, 180));
  p.drawRect(QRectF(r.left() - 60, r.center().y() - 16, r.width() + 120, 32));
  // Terminal blocks above and below the housing.
  p.setPen(QPen(QColor(40, 40, 40), 1.5));
  p.setBrush(QColor(70, 150, 70));
  const QRectF top(r.left() + 16, r.top() - 34, r.width() - 32, 34);
  const QRectF bottom(r.left() + 16, r.bottom(), r.width() - 32, 34);
  p.drawRoundedRect(top, 4, 4);
  p.drawRoundedRect(bottom, 4, 4);
  p.setBrush(QColor(200, 200, 200));
  for (int i = 0; i < 4; ++i) {
    // Spreads four screws evenly, 14 in from each end. For a housing 190 wide at 520 the block
    // runs from 536 to 694 and the screws stand at 550, 593.3, 636.7 and 680.
    const qreal x = top.left() + 14 + i * (top.width() - 28) / 3;
    p.drawEllipse(QPointF(x, top.center().y()), 8, 8);
    p.drawEllipse(QPointF(x, bottom.center().y()), 8, 8);
    p.drawLine(QPointF(x - 5, top.center().y()), QPointF(x + 5, top.center().y()));
    p.drawLine(QPointF(x - 5, bottom.center().y()), QPointF(x + 5, bottom.center().y()));
  }
  // Housing.
  QLinearGradient housing(r.topLeft(), r.topRight());
  housing.setColorAt(0, QColor(235, 238, 242));
  housing.setColorAt(0.5, QColor(255, 255, 255));
  housing.setColorAt(1, QColor(200, 205, 212));
  p.setPen(QPen(QColor(60, 70, 80), 2));
  p.setBrush(housing);
  p.drawRoundedRect(r, 10, 10);
  // Front label.
  const QRectF label(r.left() + 18, r.top() + 30, r.width() - 36, 120);
  p.setBrush(QColor(20, 60, 120));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(label, 6, 6);
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(40);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  // The insets split the label into two overlapping bands, each with its text centred: for a label
  // from 200 to 320 this one spans 208 to 280, the small line below 270 to 312.
  p.drawText(label.adjusted(0, 8, 0, -40), Qt::AlignCenter, QStringLiteral("TW17"));
  f.setPixelSize(14);
  f.setBold(false);
  p.setFont(f);
  p.drawText(label.adjusted(0, 70, 0, -8), Qt::AlignCenter, QStringLiteral("RS-485  MODBUS"));
  // LEDs.
  const QColor leds[] = {QColor(60, 220, 60), QColor(250, 180, 30)};
  for (int i = 0; i < 2; ++i) {
    const QPointF c(r.left() + 40 + i * 36, r.top() + 180);
    QRadialGradient glow(c, 12);
    glow.setColorAt(0, leds[i].lighter(160));
    glow.setColorAt(1, leds[i]);
    p.setBrush(glow);
    p.setPen(QPen(QColor(50, 50, 50), 1));
    p.drawEllipse(c, 8, 8);
  }
}

}  // namespace

QIcon AppIcon() {
  QIcon icon(QStringLiteral(":/tw17/tw17.svg"));
  // Tests a rendered pixmap because an icon made from a file name does not count as null merely
  // because the file cannot be drawn.
  if (icon.pixmap(64, 64).isNull()) return QIcon(PaintedIcon());
  return icon;
}

QPixmap SplashPicture(qreal devicePixelRatio) {
  const int w = 800;
  const int h = 641;
  // Sized in device pixels, while everything below is laid out in 800 x 641 logical units: a ratio
  // of 1.5 gives 1200 x 962. The ratio must be set before the painter starts, as it takes its
  // scale from the pixmap then.
  QPixmap pixmap(qRound(w * devicePixelRatio), qRound(h * devicePixelRatio));
  pixmap.setDevicePixelRatio(devicePixelRatio);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);

  QLinearGradient sky(0, 0, w, h);
  sky.setColorAt(0, QColor(10, 36, 84));
  sky.setColorAt(0.6, QColor(22, 92, 140));
  sky.setColorAt(1, QColor(30, 150, 160));
  p.fillRect(QRectF(0, 0, w, h), sky);

  // A faint measuring grid and a temperature curve across it.
  p.setPen(QPen(QColor(255, 255, 255, 28), 1));
  for (int x = 0; x <= w; x += 40) p.drawLine(x, 0, x, h);
  for (int y = 0; y <= h; y += 40) p.drawLine(0, y, w, y);
  QPainterPath curve;
  curve.moveTo(0, 470);
  for (int x = 0; x <= w; x += 8) {
    // y grows downwards, so subtracting raises the curve: it starts at 470 and is near 356 at x =
    // 200.
    curve.lineTo(x, 470 - 90 * std::sin(x / 130.0) - 0.12 * x);
  }
  p.setPen(QPen(QColor(255, 120, 60, 200), 3));
  p.setBrush(Qt::NoBrush);
  p.drawPath(curve);

  // The module, a probe and its leads.
  const QRectF module(520, 170, 190, 300);
  p.setPen(QPen(QColor(230, 60, 40), 4));
  QPainterPath leads;
  // The leads start at 500, inside the lower terminal block, which ends at 504; the probe and
  // module are drawn afterwards and cover both ends.
  leads.moveTo(module.left() + 40, module.bottom() + 30);
  leads.cubicTo(module.left() + 40, 600, 430, 560, 380, 600);
  p.drawPath(leads);
  p.setPen(QPen(QColor(40, 120, 230), 4));
  QPainterPath leads2;
  leads2.moveTo(module.left() + 80, module.bottom() + 30);
  leads2.cubicTo(module.left() + 80, 620, 440, 590, 384, 612);
  p.drawPath(leads2);
  p.setPen(QPen(QColor(60, 60, 60), 1));
  p.setBrush(QColor(190, 190, 195));
  p.drawRoundedRect(QRectF(250, 594, 140, 20), 8, 8);
  DrawModule(p, module);

  // Product name.
  QFont title(QStringLiteral("DejaVu Sans"));
  title.setPixelSize(96);
  title.setBold(true);
  p.setFont(title);
  // A translucent copy, 4 to the right and below, drawn first to serve as the shadow.
  p.setPen(QColor(0, 0, 0, 90));
  p.drawText(QPointF(64, 214), QStringLiteral("TW17"));
  p.setPen(Qt::white);
  p.drawText(QPointF(60, 210), QStringLiteral("TW17"));
  QFont sub = SongFont(21, true);
  p.setFont(sub);
  p.drawText(QPointF(64, 262), QStringLiteral("温度变送模块调试软件"));
  QFont small(QStringLiteral("DejaVu Sans"));
  small.setPixelSize(18);
  p.setFont(small);
  p.setPen(QColor(200, 230, 255));
  p.drawText(QPointF(64, 300), QStringLiteral("Thermocouple / RTD  ·  Modbus RTU  ·  RS-485"));
  return pixmap;
}

void RegisterFontSubstitutes() {
  // The static initializer runs once, however often the function is called.
  static const bool done = [] {
    const QStringList standIns = {QStringLiteral("AR PL UMing CN"),
                                  QStringLiteral("WenQuanYi Zen Hei")};
    QFont::insertSubstitutions(QString::fromUtf8(window::kFontFamily.data(), window::kFontFamily.size()),
                               QStringList{QStringLiteral("SimSun")} + standIns);
    // Registered separately for fonts that ask for SimSun by name.
    QFont::insertSubstitutions(QStringLiteral("SimSun"), standIns);
    return true;
  }();
  (void)done;
}

void ApplyClassicStyle() {
  // create returns null for an unknown style, and the current one then stays. setStyle takes
  // ownership of the new one.
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows"))) QApplication::setStyle(style);
}

QFont SongFont(double pt, bool bold) {
  QFont font(QString::fromUtf8(window::kFontFamily.data(),
                              static_cast<qsizetype>(window::kFontFamily.size())));
  // Converts points at 96 dpi to pixels, so the size does not follow the screen's own dpi: 21 pt
  // becomes 28 pixels, 9 pt 12.
  font.setPixelSize(static_cast<int>(std::lround(pt * 4.0 / 3.0)));
  font.setBold(bold);
  return font;
}

}  // namespace ui_qt
