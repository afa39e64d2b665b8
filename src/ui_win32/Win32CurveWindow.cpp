/*
 * Shows the curve's controls and plot and passes what the user does to the model, which it asks
 * for through a callback at each use. A control's notification runs through WndProc, OnMessage and
 * OnCommand to the model; in the other direction Redraw copies the model's state into the controls
 * and invalidates the plot. Painting and PNG export both take their pixels from PictureBitmap,
 * which has PaintCurve draw the model's commands, so the file shows what the window shows. Closing
 * only hides the window, and hwnd_ turns null once the system has destroyed it.
 */
#include "ui_win32/Win32CurveWindow.h"

#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cwchar>
#include <exception>

#include "ui_win32/Win32Text.h"
#include "ui_win32/Win32Windows.h"
#include "window/Layout.h"

namespace ui_win32 {

using namespace window::curve;

namespace {

constexpr wchar_t kClassName[] = L"TW17CurveWindow";
// A control's id is this number plus its position in kCurveControls. OnCommand subtracts it again
// to find the entry in controls_.
constexpr int kFirstId = 2000;
constexpr int kIconResource = 1;

COLORREF ToGdi(Colour c) { return RGB(c.red, c.green, c.blue); }

// Converts a length at 96 dpi to pixels, rounded to the nearest: 22 at 144 dpi gives 33.
int Scale(int dip, int dpi) { return MulDiv(dip, dpi, 96); }

// The encoder of a MIME type, as GDI+ lists them.
bool EncoderOf(const wchar_t* mime, CLSID& clsid) {
  UINT count = 0, bytes = 0;
  // The byte count covers more than count structures, because the strings they point to lie in the
  // same buffer. The buffer therefore has to live until the last MimeType has been compared; only
  // the CLSID is copied out.
  if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) return false;
  std::vector<unsigned char> buffer(bytes);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  if (Gdiplus::GetImageEncoders(count, bytes, codecs) != Gdiplus::Ok) return false;
  for (UINT i = 0; i < count; ++i) {
    if (std::wcscmp(codecs[i].MimeType, mime) == 0) {
      clsid = codecs[i].Clsid;
      return true;
    }
  }
  return false;
}

}  // namespace

// Draws the commands in list order, so a later one covers an earlier one. The font is put back at
// the end, but the background mode and text colour stay changed; PictureBitmap passes a DC that it
// deletes afterwards.
void PaintCurve(HDC dc, HFONT font, const std::vector<DrawCommand>& commands) {
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  for (const DrawCommand& c : commands) {
    switch (c.kind) {
      case DrawKind::FillRect: {
        // The second point lies just outside the filled area, since FillRect leaves out the right
        // and bottom edges.
        const RECT r{c.points[0].x, c.points[0].y, c.points[1].x, c.points[1].y};
        HBRUSH brush = CreateSolidBrush(ToGdi(c.colour));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        break;
      }
      case DrawKind::Line:
      case DrawKind::Polyline: {
        // Polyline needs at least two points, so a curve of a single point is set as one pixel and
        // still shows.
        if (c.points.size() == 1) {
          SetPixel(dc, c.points[0].x, c.points[0].y, ToGdi(c.colour));
          break;
        }
        // CreatePen draws dots only at width 1 and makes wider pens solid, which is why a dotted
        // line ignores penWidth.
        HPEN pen = CreatePen(c.dotted ? PS_DOT : PS_SOLID, c.dotted ? 1 : c.penWidth, ToGdi(c.colour));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        std::vector<POINT> points;
        points.reserve(c.points.size());
        for (const Point& p : c.points) points.push_back({p.x, p.y});
        Polyline(dc, points.data(), static_cast<int>(points.size()));
        SelectObject(dc, oldPen);
        DeleteObject(pen);
        break;
      }
      case DrawKind::Text: {
        // Tall enough for a line of the font at any dpi: the text is placed by its alignment.
        constexpr int kWide = 2000, kTall = 8 * kTextHeight;
        const Point p = c.points.front();
        // The rectangle is laid around the anchor so that DrawTextW's own alignment lands on it.
        // Centred at p.x = 500 it spans -500 to 1500, whose middle is 500; right-aligned it ends
        // at p.x.
        const int x = c.hAlign == HAlign::Left ? p.x : c.hAlign == HAlign::Centre ? p.x - kWide / 2 : p.x - kWide;
        const int y = c.vAlign == VAlign::Top ? p.y : c.vAlign == VAlign::Middle ? p.y - kTall / 2 : p.y - kTall;
        RECT r{x, y, x + kWide, y + kTall};
        // DT_SINGLELINE is required for the vertical centre and bottom flags to work, and
        // DT_NOPREFIX keeps an ampersand in the text from becoming an underline.
        UINT format = DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX;
        format |= c.hAlign == HAlign::Left ? DT_LEFT : c.hAlign == HAlign::Centre ? DT_CENTER : DT_RIGHT;
        format |= c.vAlign == VAlign::Top ? DT_TOP : c.vAlign == VAlign::Middle ? DT_VCENTER : DT_BOTTOM;
        SetTextColor(dc, ToGdi(c.colour));
        const std::wstring text = Widen(c.text);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
        break;
      }
    }
  }
  SelectObject(dc, oldFont);
}

// The order of the steps matters: the font and the window must exist before CreateControls
// measures and places the controls, and Redraw needs the finished controls to fill in the model's
// state. A dpi of zero or less counts as 96.
Win32CurveWindow::Win32CurveWindow(std::function<TemperatureCurve*()> model, HWND owner, int dpi)
    : model_(std::move(model)), dpi_(dpi > 0 ? dpi : 96) {
  RegisterPlainClass(kClassName, kIconResource);
  LOGFONTW lf{};
  // Nine points in pixels, negative for character height: -12 at 96 dpi, -18 at 144.
  lf.lfHeight = -MulDiv(9, dpi_, 72);
  lf.lfCharSet = GB2312_CHARSET;
  const std::wstring face = Widen(window::kFontFamily);
  // Copies at most LF_FACESIZE - 1 characters. The zeroed structure supplies the terminator when
  // the name fills the field.
  wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  font_ = CreateFontIndirectW(&lf);
  const std::wstring title = Widen(kCurveTitle);
  RECT outer{0, 0, Scale(kCurveWidthPx, dpi_), Scale(kCurveHeightPx, dpi_)};
  constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  // Grows the wanted client size by the frame. Left and top become negative, so the window's size
  // has to be taken as the differences.
  AdjustWindowRect(&outer, kStyle, FALSE);
  hwnd_ = CreateWindowExW(0, kClassName, title.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                          outer.right - outer.left, outer.bottom - outer.top, owner, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  // The pointer is stored before the procedure is switched, so WndProc finds the object from its
  // first message on. Messages sent during creation do not reach this object.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32CurveWindow::WndProc));
  CreateControls();
  Redraw();
}

Win32CurveWindow::~Win32CurveWindow() {
  if (hwnd_ != nullptr) {
    // With the pointer cleared, WndProc hands the messages of the destruction to DefWindowProcW
    // and touches no member of the dying object.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  // Deleted after the window, because the child controls use this font until they are destroyed.
  DeleteObject(font_);
}

void Win32CurveWindow::CreateControls() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  HDC dc = GetDC(hwnd_);
  // The DC serves only to measure the list labels. Without the controls' font in it the widths
  // would be those of the default font and the labels would not fit.
  HGDIOBJ old = SelectObject(dc, font_);
  int x = Scale(8, dpi_);
  const int y = Scale(6, dpi_);
  const int height = Scale(22, dpi_);
  int id = kFirstId;
  for (const CurveControl& c : kCurveControls) {
    const std::wstring caption = Widen(c.caption);
    const int width = Scale(c.widthPx, dpi_);
    HWND control = nullptr;
    switch (c.kind) {
      case CurveControlKind::List: {
        SIZE text{};
        GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
        HWND label = CreateWindowExW(0, L"STATIC", caption.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE,
                                     x, y, text.cx + 4, height, hwnd_, nullptr, instance, nullptr);
        SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        x += text.cx + Scale(6, dpi_);
        // The height given to a combo box includes its drop-down part, hence the extra 240 units
        // beyond the closed field.
        control = CreateWindowExW(0, WC_COMBOBOXW, nullptr,
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                                  x, y, width, height + Scale(240, dpi_), hwnd_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        // The entries must keep the order of ChoicesOf, because OnCommand and Redraw exchange bare
        // list positions with the model.
        for (const Choice& choice : ChoicesOf(c.command)) {
          const std::wstring entry = Widen(choice.text);
          SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
        }
        break;
      }
      case CurveControlKind::Check:
        control = CreateWindowExW(0, L"BUTTON", caption.c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, x, y, width,
                                  height, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                  instance, nullptr);
        break;
      case CurveControlKind::Button:
        control = CreateWindowExW(0, L"BUTTON", caption.c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, x, y, width,
                                  height, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                  instance, nullptr);
        break;
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    // One entry for each table row, labels of lists left out, so that the position here equals the
    // id less kFirstId. The row is a pointer into kCurveControls, which has to outlive the window.
    controls_.push_back({&c, control});
    x += width + Scale(6, dpi_);
    ++id;
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
}

void Win32CurveWindow::Show() {
  if (hwnd_ == nullptr) return;
  // The view attaches only on the change from hidden to visible. Calling Show on a visible window
  // just brings it to the front.
  if (!IsWindowVisible(hwnd_)) {
    ShowWindow(hwnd_, SW_SHOW);
    Guarded([&] {
      if (TemperatureCurve* m = Model()) m->Attach(this);
    });
  }
  SetForegroundWindow(hwnd_);
}

void Win32CurveWindow::Hide() {
  // Covers a window already destroyed with its owner as well as a second Hide, so the model is
  // detached once for each time the window was shown.
  if (hwnd_ == nullptr || !IsWindowVisible(hwnd_)) return;
  ShowWindow(hwnd_, SW_HIDE);
  Guarded([&] {
    if (TemperatureCurve* m = Model()) m->Attach(nullptr);
  });
}

RECT Win32CurveWindow::PlotRect() const {
  RECT client{};
  GetClientRect(hwnd_, &client);
  // The plot is the client area below the control row. In a window lower than that row the bottom
  // is raised to the top, which gives a height of zero rather than a negative one.
  client.top = Scale(kControlRowPx, dpi_);
  if (client.bottom < client.top) client.bottom = client.top;
  return client;
}

LRESULT CALLBACK Win32CurveWindow::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Win32CurveWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Before the pointer is set, after the destructor has cleared it, and after WM_NCDESTROY has
  // cleared hwnd_, messages get the system's default handling.
  if (self == nullptr || self->hwnd_ != hwnd) return DefWindowProcW(hwnd, msg, wParam, lParam);
  return self->OnMessage(msg, wParam, lParam);
}

LRESULT Win32CurveWindow::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      // A notification from a control carries its handle in lParam; menus and accelerators send
      // zero and are ignored.
      if (lParam != 0) Guarded([&] { OnCommand(LOWORD(wParam), HIWORD(wParam)); });
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND: {
      // Only the control row: the plot is painted whole, so it does not flicker.
      RECT row{};
      GetClientRect(hwnd_, &row);
      row.bottom = PlotRect().top;
      FillRect(reinterpret_cast<HDC>(wParam), &row, GetSysColorBrush(COLOR_BTNFACE));
      // Tells the system that erasing is done, although the plot area has been left as it was.
      return 1;
    }
    case WM_SIZE:
      // The picture is laid out for the plot's size, so a new size changes all of it and not just
      // the strip that came into view.
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    case WM_CLOSE:
      Hide();
      return 0;
    case WM_NCDESTROY:
      // This arrives as well when the owner window is destroyed and takes this one with it. The
      // null handle then stops Show, Hide, Redraw and the destructor from using a dead window.
      hwnd_ = nullptr;
      controls_.clear();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

void Win32CurveWindow::OnCommand(int id, int code) {
  // Id 2003 means entry 3. Ids outside the table, such as those the dialog manager uses for Return
  // and Esc, are dropped here.
  const int index = id - kFirstId;
  if (index < 0 || static_cast<std::size_t>(index) >= controls_.size()) return;
  TemperatureCurve* m = Model();
  if (m == nullptr) return;
  const Control& c = controls_[static_cast<std::size_t>(index)];
  if (c.row->kind == CurveControlKind::List) {
    if (code == CBN_SELCHANGE) {
      m->Choose(c.row->command, static_cast<int>(SendMessageW(c.hwnd, CB_GETCURSEL, 0, 0)));
    }
  } else if (code == BN_CLICKED) {
    m->Command(c.row->command);
  }
}

void Win32CurveWindow::Redraw() {
  TemperatureCurve* m = Model();
  if (m == nullptr || hwnd_ == nullptr) return;
  for (const Control& c : controls_) {
    switch (c.row->kind) {
      case CurveControlKind::List: {
        const int chosen = m->Chosen(c.row->command);
        // Set only when it differs, which avoids a needless repaint. Neither CB_SETCURSEL nor
        // BM_SETCHECK sends a notification back, so Redraw cannot set off OnCommand.
        if (SendMessageW(c.hwnd, CB_GETCURSEL, 0, 0) != chosen) SendMessageW(c.hwnd, CB_SETCURSEL, chosen, 0);
        break;
      }
      case CurveControlKind::Check:
        SendMessageW(c.hwnd, BM_SETCHECK, m->Checked(c.row->command) ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
      case CurveControlKind::Button: {
        const std::wstring caption = Widen(m->Caption(c.row->command));
        wchar_t shown[64] = {};
        GetWindowTextW(c.hwnd, shown, 64);
        // Rewriting an unchanged caption would make the button repaint and flicker on each Redraw.
        if (caption != shown) SetWindowTextW(c.hwnd, caption.c_str());
        break;
      }
    }
  }
  const RECT plot = PlotRect();
  // Only marks the plot as out of date. Several calls before the next WM_PAINT end in a single
  // painting.
  InvalidateRect(hwnd_, &plot, FALSE);
}

HBITMAP Win32CurveWindow::PictureBitmap() const {
  const RECT plot = PlotRect();
  // A DIB section cannot have a side of zero, so a collapsed plot still yields a bitmap one pixel
  // high.
  const int width = std::max<LONG>(1, plot.right - plot.left);
  const int height = std::max<LONG>(1, plot.bottom - plot.top);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  // A fixed 24-bit format makes the picture independent of the screen's colour depth, and GDI+ can
  // read it as it stands.
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (bitmap == nullptr) {
    DeleteDC(dc);
    return nullptr;
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  const RECT all{0, 0, width, height};
  // Gives the picture a defined ground. When the callback returns no model, the white bitmap is
  // the result.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (TemperatureCurve* m = Model()) PaintCurve(dc, font_, m->Picture(width, height, dpi_));
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

void Win32CurveWindow::Paint() {
  PAINTSTRUCT ps;
  // Needed even if no picture can be made: BeginPaint validates the area, and without it the
  // system would send WM_PAINT again and again.
  HDC dc = BeginPaint(hwnd_, &ps);
  const RECT plot = PlotRect();
  if (HBITMAP picture = PictureBitmap()) {
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, picture);
    BitBlt(dc, plot.left, plot.top, plot.right - plot.left, plot.bottom - plot.top, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(picture);
  }
  EndPaint(hwnd_, &ps);
}

// Returns the PNG bytes, or nothing with the reason in why. The caller must pass why empty: the
// steps below read a text in it as a failure and would skip fetching the bytes.
std::optional<std::string> Win32CurveWindow::EncodePicture(std::string& why) {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  // GDI+ is started and shut down within each call, so nothing made from it may live on past the
  // shutdown at the end.
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) {
    why = "GDI+ 不可用";
    return std::nullopt;
  }
  std::optional<std::string> png;
  HBITMAP picture = PictureBitmap();
  IStream* stream = nullptr;
  CLSID encoder{};
  if (picture == nullptr) {
    why = "内存不足";
  } else if (!EncoderOf(L"image/png", encoder)) {
    why = "没有 PNG 编码器";
  } else if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK) {
    why = "内存不足";
  } else {
    {
      // The inner block ends the Bitmap's life before the stream is read, before the picture under
      // it is deleted and before GDI+ shuts down.
      Gdiplus::Bitmap bitmap(picture, nullptr);
      if (bitmap.Save(stream, &encoder, nullptr) != Gdiplus::Ok) why = "PNG 编码失败";
    }
    STATSTG stat{};
    if (why.empty() && stream->Stat(&stat, STATFLAG_NONAME) == S_OK) {
      std::string bytes(static_cast<std::size_t>(stat.cbSize.QuadPart), '\0');
      LARGE_INTEGER start{};
      ULONG got = 0;
      // Saving leaves the stream's position behind the data, so reading has to go back to the
      // start.
      stream->Seek(start, STREAM_SEEK_SET, nullptr);
      // A short read counts as a failure, so a truncated PNG is not passed on.
      if (stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got) == S_OK &&
          got == bytes.size()) {
        png = std::move(bytes);
      } else {
        why = "PNG 编码失败";
      }
    }
    // The stream was created as owner of its memory, so this release frees that too.
    stream->Release();
  }
  if (picture != nullptr) DeleteObject(picture);
  Gdiplus::GdiplusShutdown(token);
  // Catches the path that set no reason, a Stat call that failed, so that an empty result comes
  // with a text.
  if (!png && why.empty()) why = "PNG 编码失败";
  return png;
}

}  // namespace ui_win32
