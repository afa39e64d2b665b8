// The Win32 window's layout at 96 and at 144 dpi: every control where the table puts it, scaled;
// every visible control whole and inside the client area; every text, caption and list entry
// fitting its control in the font the control really uses; the fonts the table names.
#include <cmath>

#include "Win32WindowFixture.h"
#include "window/Layout.h"

namespace win32test {
namespace {

using window::ControlKind;

// Width and height of text in the control's own font.
SIZE Extent(HWND control, const std::wstring& text) {
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size;
}

RECT InClient(HWND parent, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

class Win32LayoutTest : public Win32WindowTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    library.AddPort(1);
    library.AddPort(12);
    Start(GetParam());
  }
};

TEST_P(Win32LayoutTest, ClientAreaAndPlacesScaleWithTheDpi) {
  const int dpi = GetParam();
  EXPECT_EQ(window->Dpi(), dpi);
  RECT client{};
  GetClientRect(window->Handle(), &client);
  EXPECT_EQ(client.right, MulDiv(window::kClientWidthDip, dpi, 96));
  EXPECT_EQ(client.bottom, MulDiv(window::kClientHeightDip, dpi, 96));
  // Frame3 "实时温度" at 240, 2040 twips; its button Command8 at 2160, 360 inside it.
  // Edges are rounded to the nearest pixel: 1440 twips an inch.
  const auto px = [dpi](int twips) { return (twips * dpi + 720) / 1440; };
  const RECT frame = InClient(window->Handle(), Control("Frame3"));
  EXPECT_EQ(frame.left, px(240));
  EXPECT_EQ(frame.top, px(2040));
  const RECT button = InClient(window->Handle(), Control("Command8"));
  EXPECT_EQ(button.left, px(240 + 2160));
  EXPECT_EQ(button.right, px(240 + 2160 + 855));
  EXPECT_EQ(button.top, px(2040 + 360));
  EXPECT_EQ(button.bottom, px(2040 + 360 + 375));
}

TEST_P(Win32LayoutTest, EveryVisibleControlIsWholeInsideTheClientAreaAndItsTextFits) {
  RECT client{};
  GetClientRect(window->Handle(), &client);
  int checked = 0;
  for (const window::ControlRow& c : window::kMainLayout) {
    HWND h = window->Control(c.name);
    if (h == nullptr || !IsWindowVisible(h)) continue;
    SCOPED_TRACE(std::string(c.name));
    ++checked;
    const RECT r = InClient(window->Handle(), h);
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, client.right);
    EXPECT_LE(r.bottom, client.bottom);
    if (!c.parent.empty()) {  // inside its frame too
      const RECT frame = InClient(window->Handle(), window->Control(c.parent));
      EXPECT_TRUE(r.left >= frame.left && r.right <= frame.right && r.top >= frame.top &&
                  r.bottom <= frame.bottom);
    }
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    const std::wstring text = ui_win32::Widen(c.text);
    switch (c.kind) {
      case ControlKind::Button: {
        const SIZE size = Extent(h, text);
        EXPECT_LE(size.cx + 6, width);
        EXPECT_LE(size.cy, height);
        break;
      }
      case ControlKind::Label: {
        const SIZE size = Extent(h, text);
        EXPECT_LE(size.cx, width);
        EXPECT_LE(size.cy, height);
        break;
      }
      case ControlKind::Frame:
        EXPECT_LE(Extent(h, text).cx + 16, width);  // the caption on the frame's line
        break;
      case ControlKind::DropDownList:
      case ControlKind::DropDownCombo: {
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(GetComboBoxInfo(h, &info));
        const int field = info.rcItem.right - info.rcItem.left;
        const int count = static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
          const std::wstring entry = ui_win32::Widen(window->ListItem(c.name, i));
          EXPECT_LE(Extent(h, entry).cx, field) << window->ListItem(c.name, i);
        }
        EXPECT_LE(Extent(h, L"Ag").cy, info.rcItem.bottom - info.rcItem.top);
        break;
      }
      case ControlKind::TextBox:
        EXPECT_LE(Extent(h, L"-12.8").cy + 4, height);
        break;
      default:
        break;
    }
  }
  EXPECT_EQ(checked, 16 + 7 + 45);  // frames, controls on the window, controls in the frames
}

TEST_P(Win32LayoutTest, FontsAreTheTablesSongFaceAtTheirSizes) {
  const int dpi = GetParam();
  for (const window::ControlRow& c : window::kMainLayout) {
    HWND h = window->Control(c.name);
    if (h == nullptr) continue;
    LOGFONTW lf{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)), sizeof lf, &lf);
    const double pt = c.fontPt > 0 ? c.fontPt : window::kWindowFontPt;
    EXPECT_EQ(ui_win32::Narrow(lf.lfFaceName), "宋体") << c.name;
    EXPECT_EQ(lf.lfCharSet, GB2312_CHARSET) << c.name;
    EXPECT_EQ(-lf.lfHeight, static_cast<int>(std::lround(pt * dpi / 72.0))) << c.name;
    EXPECT_EQ(lf.lfWeight >= FW_BOLD, c.bold) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Dpi, Win32LayoutTest, ::testing::Values(96, 144),
                         [](const auto& info) { return std::to_string(info.param) + "dpi"; });

}  // namespace
}  // namespace win32test

namespace win32test {
namespace {

// Moved to a monitor of another dpi, the window lays itself out again at that dpi.
class Win32DpiChangeTest : public Win32WindowTest {};

TEST_F(Win32DpiChangeTest, WmDpiChangedLaysTheWindowOutAgain) {
  library.AddPort(1);
  Start(0);  // the window's own dpi: the prefix's 96
  ASSERT_EQ(window->Dpi(), 96);
  RECT suggested{100, 100, 1200, 1000};
  SendMessageW(window->Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(window->Dpi(), 144);
  RECT client{};
  GetClientRect(window->Handle(), &client);
  EXPECT_EQ(client.right, MulDiv(window::kClientWidthDip, 144, 96));
  const RECT button = InClient(window->Handle(), Control("Command8"));
  EXPECT_EQ(button.left, ((240 + 2160) * 144 + 720) / 1440);
  LOGFONTW lf{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control("Command8"), WM_GETFONT, 0, 0)), sizeof lf,
             &lf);
  EXPECT_EQ(-lf.lfHeight, static_cast<int>(std::lround(window::kWindowFontPt * 144 / 72.0)));
}

}  // namespace
}  // namespace win32test
