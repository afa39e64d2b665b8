// The splash on Qt: a borderless window out of the task bar, centred, drawn from
// window::kSplashLayout, with the picture of Artwork.h. It renders the splash model
// (window::frmSplash) as its SplashView and forwards its events: activation, a click on the
// picture (outside the band), the mouse over the link or over the band, a click on the link.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "platform/Seams.h"
#include "window/frmSplash.h"

class QGroupBox;
class QLabel;

namespace ui_qt {

class QtSplashWindow final : public QWidget, public window::SplashView {
 public:
  QtSplashWindow(window::Module1& module, std::unique_ptr<platform::Timer> timer1,
                 std::function<void()> showMain, QWidget* parent = nullptr);
  ~QtSplashWindow() override;

  window::frmSplash& Model() { return *model_; }
  QColor LinkColour() const;

  // window::SplashView
  void SetLabel1Text(const std::string& text) override;
  void SetLinkColour(std::uint32_t colour) override;
  void ShowSplash() override;
  void CloseSplash() override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPixmap picture_;
  QGroupBox* Frame1_ = nullptr;
  QLabel* Label1_ = nullptr;
  QLabel* labURL_ = nullptr;
  std::unique_ptr<window::frmSplash> model_;
};

}  // namespace ui_qt
