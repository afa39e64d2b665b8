// A filled circle like a form's shape control: the largest circle that fits the widget, centred,
// solid opaque fill, outlined in the window-background colour. Mouse events pass through.
#pragma once

#include <QColor>
#include <QWidget>

namespace ui_qt {

class ShapeCircle final : public QWidget {
 public:
  explicit ShapeCircle(QWidget* parent = nullptr);
  void SetFill(const QColor& colour);
  QColor Fill() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_{64, 64, 64};
};

}  // namespace ui_qt
