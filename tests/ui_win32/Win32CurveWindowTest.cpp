// The Win32 温度曲线 window: opened from the system menu, its controls from the table, a pick in
// a list and a click reaching the model, the plot painted with GDI from the model's commands
// (the curve in its colour, inside the frame), the PNG export a picture of the plot, closing
// it hides it and detaches it, and it goes with the main window.
#include <vector>

#include "Win32WindowFixture.h"
#include "sim/Tw17Model.h"
#include "support/SimModulePeer.h"
#include "ui_win32/Win32CurveWindow.h"
#include "window/Menus.h"
#include "window/curve/CurveTables.h"

namespace win32test {
namespace {

using namespace window::curve;

class Win32CurveWindowTest : public Win32WindowTest {
 protected:
  void SetUp() override {
    library.AddPort(1, "COM1");
    module = std::make_unique<sim::Tw17Model>(sim::ModuleConfig{}, 0);
    peer = std::make_unique<testsupport::SimModulePeer>(time, library, 1, *module);
  }
  void StartOpen() {
    Start();
    Type("Slaveaddr", "1");
    Open(0, "9600");
    ASSERT_TRUE(library.IsOpen(1));
  }
  ui_win32::Win32CurveWindow* OpenFromSystemMenu() {
    SendMessageW(window->Handle(), WM_SYSCOMMAND,
                 ui_win32::Win32MainWindow::SystemMenuId(window::MenuCommand::TemperatureCurve), 0);
    Pump();
    return window->CurveWindow();
  }
  // The control of the table's row for command (they are numbered from 2000 in its order).
  HWND ControlOf(ui_win32::Win32CurveWindow& curve, CurveCommand command) {
    for (std::size_t i = 0; i < std::size(kCurveControls); ++i) {
      if (kCurveControls[i].command == command) return GetDlgItem(curve.Handle(), 2000 + static_cast<int>(i));
    }
    return nullptr;
  }
  void PickIn(ui_win32::Win32CurveWindow& curve, CurveCommand list, int index) {
    HWND h = ControlOf(curve, list);
    SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(curve.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(h));
    Pump();
  }
  static std::string WindowText(HWND h) {
    wchar_t text[128] = {};
    GetWindowTextW(h, text, 128);
    return ui_win32::Narrow(text);
  }
  // Pixels of that colour inside the plot's frame, below the statistics line (in the series'
  // colour too) and right of the value labels.
  static int PixelsOf(HBITMAP bitmap, Colour colour) {
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    BITMAPINFO request{};
    request.bmiHeader.biSize = sizeof request.bmiHeader;
    request.bmiHeader.biWidth = info.bmWidth;
    request.bmiHeader.biHeight = -info.bmHeight;
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    request.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(info.bmWidth) * info.bmHeight);
    HDC dc = GetDC(nullptr);
    const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(info.bmHeight), pixels.data(), &request,
                               DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(rows, info.bmHeight);
    const std::uint32_t wanted = (colour.red << 16) | (colour.green << 8) | colour.blue;
    int n = 0;
    for (int y = 8 + kTextHeight + 24; y < info.bmHeight - kBottomMargin; ++y) {
      for (int x = kLeftMargin; x < info.bmWidth - kRightMargin; ++x) {
        n += (pixels[static_cast<std::size_t>(y) * info.bmWidth + x] & 0xFFFFFF) == wanted;
      }
    }
    return n;
  }
  int CurvePixels(ui_win32::Win32CurveWindow& curve) {
    HBITMAP picture = curve.PictureBitmap();
    EXPECT_NE(picture, nullptr);
    if (picture == nullptr) return -1;
    const int n = PixelsOf(picture, kTemperatureColour);
    DeleteObject(picture);
    return n;
  }

  std::unique_ptr<sim::Tw17Model> module;
  std::unique_ptr<testsupport::SimModulePeer> peer;
};

TEST_F(Win32CurveWindowTest, OpensFromTheSystemMenuWithTheTablesControlsAndPaintsTheCurve) {
  StartOpen();
  ui_win32::Win32CurveWindow* curve = OpenFromSystemMenu();
  ASSERT_NE(curve, nullptr);
  ASSERT_NE(curve->Handle(), nullptr);
  EXPECT_TRUE(IsWindowVisible(curve->Handle()));
  EXPECT_EQ(GetWindow(curve->Handle(), GW_OWNER), window->Handle());
  EXPECT_EQ(WindowText(curve->Handle()), kCurveTitle);
  EXPECT_TRUE(window->Model().Curve()->Attached());

  HWND interval = ControlOf(*curve, CurveCommand::Interval);
  HWND span = ControlOf(*curve, CurveCommand::Span);
  EXPECT_EQ(SendMessageW(interval, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(std::size(kIntervals)));
  EXPECT_EQ(SendMessageW(interval, CB_GETCURSEL, 0, 0), kDefaultInterval);
  EXPECT_EQ(SendMessageW(span, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(std::size(kSpans)));
  EXPECT_EQ(SendMessageW(span, CB_GETCURSEL, 0, 0), kDefaultSpan);
  for (const CurveControl& c : kCurveControls) {
    if (c.kind != CurveControlKind::List) {
      EXPECT_EQ(WindowText(ControlOf(*curve, c.command)), c.caption);
    }
  }

  EXPECT_EQ(CurvePixels(*curve), 0);
  PickIn(*curve, CurveCommand::Span, 0);  // the last minute
  EXPECT_EQ(window->Model().Curve()->Chosen(CurveCommand::Span), 0);
  time.AdvanceBy(30000);
  Pump();
  ASSERT_GE(window->Model().Curve()->Temperature().Samples().size(), 29u);
  // Half a minute of a plot 680 columns wide: a line of about 340 pixels.
  EXPECT_GT(CurvePixels(*curve), 200) << "no curve painted";

  std::string why;
  const std::optional<std::string> png = curve->EncodePicture(why);
  ASSERT_TRUE(png) << why;
  EXPECT_TRUE(png->starts_with("\x89PNG\r\n\x1a\n"));
  const RECT plot = curve->PlotRect();
  // The picture's width and height, big-endian in its header.
  ASSERT_GE(png->size(), 24u);
  const auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>((*png)[at]) << 24) | (static_cast<unsigned char>((*png)[at + 1]) << 16) |
           (static_cast<unsigned char>((*png)[at + 2]) << 8) | static_cast<unsigned char>((*png)[at + 3]);
  };
  EXPECT_EQ(be32(16), plot.right - plot.left);
  EXPECT_EQ(be32(20), plot.bottom - plot.top);

  HWND pause = ControlOf(*curve, CurveCommand::Pause);
  SendMessageW(pause, BM_CLICK, 0, 0);
  Pump();
  EXPECT_TRUE(window->Model().Curve()->Paused());
  EXPECT_EQ(WindowText(pause), "继续");
  PickIn(*curve, CurveCommand::Interval, 0);
  EXPECT_EQ(window->Model().Curve()->IntervalMs(), 500);
  SendMessageW(ControlOf(*curve, CurveCommand::ModuleTemperature), BM_CLICK, 0, 0);
  Pump();
  EXPECT_TRUE(window->Model().Curve()->Checked(CurveCommand::ModuleTemperature));

  SendMessageW(curve->Handle(), WM_CLOSE, 0, 0);
  Pump();
  EXPECT_FALSE(IsWindowVisible(curve->Handle())) << "closing hides it";
  EXPECT_FALSE(window->Model().Curve()->Attached());
  EXPECT_EQ(OpenFromSystemMenu(), curve) << "one curve window per main window";
  EXPECT_TRUE(IsWindowVisible(curve->Handle()));
  EXPECT_TRUE(window->Model().Curve()->Attached());
  EXPECT_EQ(SendMessageW(ControlOf(*curve, CurveCommand::ModuleTemperature), BM_GETCHECK, 0, 0), BST_CHECKED);

  SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
  Pump();
  EXPECT_EQ(window->Handle(), nullptr);
  EXPECT_TRUE(curve->Handle() == nullptr || !IsWindowVisible(curve->Handle()))
      << "left open after the main window closed";
}

}  // namespace
}  // namespace win32test
