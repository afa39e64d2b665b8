#include "ui_qt/ShapeCircle.h"

#include <QPainter>

namespace ui_qt {

ShapeCircle::ShapeCircle(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeCircle::SetFill(const QColor& colour) {
  if (colour == fill_) return;
  fill_ = colour;
  update();
}

void ShapeCircle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int d = qMin(width(), height()) - 1;
  const QRectF circle((width() - d) / 2.0, (height() - d) / 2.0, d, d);
  p.setPen(QPen(palette().color(QPalette::Window), 1));
  p.setBrush(fill_);
  p.drawEllipse(circle);
}

}  // namespace ui_qt
