// The 温度曲线 window on Win32: a window owned by the main window with the row of controls of
// window::curve::kCurveControls (labels, drop-down lists, a check box, buttons) above the
// plot, which it paints from the model's drawing commands with GDI (PaintCurve), double
// buffered. It attaches itself to the model while shown; closing it hides it. All behaviour is
// the model's (window/curve/TemperatureCurve.h). "导出 PNG…" paints the plot into a bitmap and
// has GDI+ encode it as PNG.
//
// The owner deletes it before the model, and hides it when the main window closes.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "window/curve/TemperatureCurve.h"

namespace ui_win32 {

// Paints drawing commands as they stand, in font (the texts).
void PaintCurve(HDC dc, HFONT font, const std::vector<window::curve::DrawCommand>& commands);

class Win32CurveWindow final : public window::curve::CurveView {
 public:
  Win32CurveWindow(std::function<window::curve::TemperatureCurve*()> model, HWND owner, int dpi);
  ~Win32CurveWindow() override;
  Win32CurveWindow(const Win32CurveWindow&) = delete;
  Win32CurveWindow& operator=(const Win32CurveWindow&) = delete;

  void Show();
  void Hide();
  HWND Handle() const { return hwnd_; }
  // The plot's client rectangle.
  RECT PlotRect() const;
  // The plot painted into a 24-bit bitmap of its size (the caller deletes it).
  HBITMAP PictureBitmap() const;

  // window::curve::CurveView
  void Redraw() override;
  std::optional<std::string> EncodePicture(std::string& why) override;

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  void OnCommand(int id, int code);
  void Paint();
  window::curve::TemperatureCurve* Model() const { return model_(); }

  std::function<window::curve::TemperatureCurve*()> model_;
  HWND hwnd_ = nullptr;
  int dpi_ = 96;
  HFONT font_ = nullptr;
  struct Control {
    const window::curve::CurveControl* row;
    HWND hwnd;
  };
  std::vector<Control> controls_;
};

}  // namespace ui_win32
