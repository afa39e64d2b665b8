// The 温度曲线 window on Qt: the row of controls of window::curve::kCurveControls above a plot
// area that paints the model's drawing commands with QPainter (PaintCurve). It attaches itself
// to the model while shown; all behaviour is the model's (window/curve/TemperatureCurve.h).
// "导出 PNG…" gets the plot painted into a QImage, as PNG.
//
// The owner (the main window) deletes it before the model, and closes it when it closes.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "window/curve/TemperatureCurve.h"

class QComboBox;
class QCheckBox;
class QPainter;
class QPushButton;

namespace ui_qt {

// Paints drawing commands as they stand.
void PaintCurve(QPainter& painter, const std::vector<window::curve::DrawCommand>& commands);

class QtCurveWindow final : public QWidget, public window::curve::CurveView {
 public:
  // model gives the curve's model, null once the main window has unloaded.
  QtCurveWindow(std::function<window::curve::TemperatureCurve*()> model, QWidget* owner);
  ~QtCurveWindow() override;

  // window::curve::CurveView
  void Redraw() override;
  std::optional<std::string> EncodePicture(std::string& why) override;

  // The plot area's picture at its size.
  QImage Picture() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  class PlotArea;
  window::curve::TemperatureCurve* Model() const { return model_(); }

  std::function<window::curve::TemperatureCurve*()> model_;
  PlotArea* plot_ = nullptr;
  std::vector<std::pair<window::curve::CurveCommand, QComboBox*>> lists_;
  QCheckBox* moduleCheck_ = nullptr;
  QPushButton* pauseButton_ = nullptr;
};

}  // namespace ui_qt
