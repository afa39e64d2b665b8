/*
 * Builds the main window from the table window::kMainLayout and carries traffic between Win32 and
 * the model. User actions arrive in OnMessage, OnCommand or PreTranslate and go on as User...
 * calls or menu commands; the Draw... and Set... methods put state back into the controls. built_
 * holds one entry per table row, index_ maps a row's name to its position, and that position also
 * gives the control's id. The message loop has to offer each message to PreTranslate before
 * dispatching it, or keys and Tab do not work. Controls are created before the model and the model
 * is released before the window is destroyed.
 */
#include "ui_win32/Win32MainWindow.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cmath>
#include <exception>

#include "ui_win32/Win32CurveWindow.h"
#include "ui_win32/Win32Screen.h"
#include "ui_win32/Win32Seams.h"
#include "ui_win32/Win32Text.h"
#include "ui_win32/Win32Windows.h"
#include "window/Keys.h"
#include "window/MonitorFile.h"
#include "window/WebAddress.h"

namespace ui_win32 {
namespace {

using window::ControlKind;
using window::ControlRow;

constexpr wchar_t kClassName[] = L"TW17MainWindow";
// Not WS_CLIPCHILDREN: a group box does not paint its inside, the window's background does.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
// The id of a control is this number plus its position in built_, which OnCommand turns back into
// the position.
constexpr int kFirstId = 1000;
constexpr int kIconResource = 1;

COLORREF FromColourNumber(std::uint32_t colour) {
  // Red sits in the lowest byte: 0xFF8000 means red 0, green 128 and blue 255.
  return RGB(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

int Scale(int dip, int dpi) { return MulDiv(dip, dpi, 96); }

std::wstring ItemText(HWND combo, int index) {
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) return {};
  // The reported length leaves out the terminator, which CB_GETLBTEXT writes as well, so the
  // buffer has one place more and is trimmed afterwards. An index outside the list gives an empty
  // text.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// The key's name as window/Keys.h writes it ("Alt+P", "F5", "Esc", "Return"), "" for a key no
// binding can name. Alt is the key message's own context bit, so a posted message says it too.
std::string KeyName(const MSG& msg) {
  const auto vk = static_cast<UINT>(msg.wParam);
  std::string key;
  // Virtual key codes of letters and digits equal their ASCII characters, so they can serve as the
  // name directly. Letters thus come out as capitals, with or without Shift.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
    key = std::string(1, static_cast<char>(vk));
  } else if (vk >= VK_F1 && vk <= VK_F24) {
    // Counts from one: VK_F1 + 4 gives "F5".
    key = "F" + std::to_string(vk - VK_F1 + 1);
  } else if (vk == VK_ESCAPE) {
    key = "Esc";
  } else if (vk == VK_RETURN) {
    key = "Return";
  } else {
    return {};
  }
  // The order is fixed as Ctrl, Alt, Shift, for example "Ctrl+Shift+F5". A binding written in
  // another order would not match.
  std::string prefix;
  if (GetKeyState(VK_CONTROL) < 0) prefix += "Ctrl+";
  if ((msg.lParam & (1 << 29)) != 0) prefix += "Alt+";
  if (GetKeyState(VK_SHIFT) < 0) prefix += "Shift+";
  return prefix + key;
}

// The combo box a window is or lies in, or null.
HWND ComboOf(HWND hwnd) {
  for (HWND h = hwnd; h != nullptr; h = GetParent(h)) {
    wchar_t cls[32] = {};
    GetClassNameW(h, cls, 32);
    if (_wcsicmp(cls, WC_COMBOBOXW) == 0) return h;
    // Stops at the first window that is not a child, because GetParent would go on from a
    // top-level window to its owner. The climb itself is needed for the edit field inside a combo
    // box.
    if ((GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD) == 0) break;
  }
  return nullptr;
}

}  // namespace

// A dpi above zero fixes the layout at that value, and WM_DPICHANGED is then ignored; otherwise
// the window's own dpi is used and followed.
Win32MainWindow::Win32MainWindow(window::frmMainSeams seams, int dpi)
    : dpi_(dpi > 0 ? dpi : 96), fixedDpi_(dpi > 0) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
  InitCommonControlsEx(&icc);
  RegisterPlainClass(kClassName, kIconResource, true);
  faceBrush_ = GetSysColorBrush(COLOR_BTNFACE);
  const std::wstring caption = Widen(window::kCaptionPrefix) + Widen(window::kWebAddress);
  // The size of 100 x 100 only holds the place. The dpi can be asked only of an existing window,
  // so ApplyLayout sets the real size below.
  hwnd_ = CreateWindowExW(0, kClassName, caption.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                          100, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // The pointer has to be stored before the procedure is switched, because WndProc looks the
  // object up through it.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32MainWindow::WndProc));
  if (!fixedDpi_) dpi_ = WindowDpi(hwnd_);
  if (dpi_ <= 0) dpi_ = 96;

  CreateControls();
  AddSystemMenuEntries();
  ApplyLayout(dpi_);
  // A default is made only for a seam the caller left null. The model gets a bare pointer while
  // the member keeps ownership, so the object must outlive the model.
  if (seams.fileChooser == nullptr) {
    ownFileChooser_ = std::make_unique<Win32FileChooser>();
    seams.fileChooser = ownFileChooser_.get();
  }
  if (seams.localClock == nullptr) {
    ownLocalClock_ = std::make_unique<Win32LocalClock>();
    seams.localClock = ownLocalClock_.get();
  }
  MakeModel(std::move(seams));  // after the controls, released before them
}

Win32MainWindow::~Win32MainWindow() {
  // The tool windows were built on the model, so they go before it is released.
  statsWindow_.reset();
  typedFrameWindow_.reset();
  curveWindow_.reset();
  ReleaseModel();
  // Null when the user has already closed the window. The fonts follow last, since the controls
  // use them until they are destroyed.
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  for (auto& [key, font] : fonts_) DeleteObject(font);
}

void Win32MainWindow::CreateControls() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_,
                             nullptr, instance, nullptr);
  SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 480);

  // Each table row adds one entry, in table order, including a shape that has no window of its
  // own.
  built_.reserve(std::size(window::kMainLayout));
  int id = kFirstId;
  for (const ControlRow& c : window::kMainLayout) {
    Built b;
    b.row = &c;
    b.visible = c.visible;
    // A frame must stand before its contents in the table, as the lookup takes for granted that it
    // is already in index_. Visibility is passed down by hand because the controls are children of
    // the main window and not of the frame, so the system would not hide them with it.
    if (!c.parent.empty()) b.visible = b.visible && built_[index_.find(c.parent)->second].visible;
    const std::wstring text = Widen(c.text);
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (b.visible ? WS_VISIBLE : 0);
    DWORD exStyle = 0;
    const wchar_t* cls = nullptr;
    switch (c.kind) {
      case ControlKind::Frame:
        cls = L"BUTTON";
        style |= BS_GROUPBOX;
        break;
      case ControlKind::Label:
        cls = L"STATIC";
        style |= c.align == window::TextAlign::Center  ? SS_CENTER
                 : c.align == window::TextAlign::Right ? SS_RIGHT
                                                        : SS_LEFT;
        break;
      case ControlKind::Button:
        cls = L"BUTTON";
        style |= BS_PUSHBUTTON | WS_TABSTOP;
        break;
      case ControlKind::TextBox:
        cls = L"EDIT";
        style |= WS_TABSTOP | ES_AUTOHSCROLL |
                 (c.align == window::TextAlign::Center ? ES_CENTER : ES_LEFT);
        exStyle |= WS_EX_CLIENTEDGE;
        break;
      case ControlKind::MonitorBox:
        cls = L"EDIT";
        // ES_WANTRETURN makes Return start a new line in the box instead of pressing a default
        // button.
        style |= WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_LEFT;
        exStyle |= WS_EX_CLIENTEDGE;
        break;
      case ControlKind::DropDownList:
      case ControlKind::DropDownCombo:
        cls = WC_COMBOBOXW;
        style |= WS_TABSTOP | WS_VSCROLL |
                 (c.kind == ControlKind::DropDownList ? CBS_DROPDOWNLIST : CBS_DROPDOWN | CBS_AUTOHSCROLL);
        break;
      case ControlKind::Shape:
        break;  // painted on the client area
    }
    if (cls != nullptr) {
      b.hwnd = CreateWindowExW(exStyle, cls, c.kind == ControlKind::MonitorBox ? L"" : text.c_str(),
                               style, 0, 0, 10, 10, hwnd_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    }
    // There is one indicator colour for the whole window, which Paint uses and SetFillColor
    // changes later.
    if (c.kind == ControlKind::Shape) indicatorColour_ = c.colour;
    if (c.kind == ControlKind::MonitorBox) {
      SendMessageW(b.hwnd, EM_SETLIMITTEXT, 0, 0);  // the default is about 32 K characters
      SetWindowTextW(b.hwnd, text.c_str());
      SetWindowSubclass(b.hwnd, &Win32MainWindow::MonitorProc, 1, reinterpret_cast<DWORD_PTR>(this));
    }
    if (c.kind == ControlKind::DropDownList || c.kind == ControlKind::DropDownCombo) {
      for (std::string_view entry : c.entries) {
        SendMessageW(b.hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(entry).c_str()));
      }
      // Only the editable combo takes a free text. A plain list shows one of its entries, chosen
      // by index.
      if (c.kind == ControlKind::DropDownCombo) SetWindowTextW(b.hwnd, text.c_str());
      SetWindowSubclass(b.hwnd, &Win32MainWindow::ListProc, 1, reinterpret_cast<DWORD_PTR>(this));
    }
    index_.emplace(std::string(c.name), built_.size());
    built_.push_back(std::move(b));
    // Counted for shapes too, although they get no window, so that the id less kFirstId stays the
    // position in built_.
    ++id;
  }
  // Tool tips, one tool per control window; the port list's tool shows its entry's tip.
  for (Built& b : built_) {
    if (b.hwnd == nullptr) continue;
    if (!b.row->tip.empty() || b.row->name == "ComboPort") SetTip(b, Widen(b.row->tip));
  }
  // Frames lie behind what they hold; CLR lies above the monitor box.
  for (const Built& b : built_) {
    if (b.row->kind == ControlKind::Frame) {
      SetWindowPos(b.hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
  // The dialog manager's Tab follows the stacking order: the focusable controls first, in the
  // layout's reading order (which also puts CLR above the monitor box it overlaps).
  HWND previous = HWND_TOP;
  // Each control is put directly behind the one before it, starting from the top, so the stacking
  // order becomes the order of TabOrder.
  for (std::string_view name : window::TabOrder()) {
    HWND h = Control(name);
    SetWindowPos(h, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = h;
  }
}

// Adds the tool on the first call and only replaces its text on later ones, as tipAdded records.
// The text is also kept in the entry, where ToolTipOf reads it.
void Win32MainWindow::SetTip(Built& b, std::wstring text) {
  b.tip = std::move(text);
  TTTOOLINFOW info{};
  info.cbSize = sizeof info;
  // The tool is identified by the control's handle, and TTF_SUBCLASS lets the tooltip watch that
  // control's mouse messages itself, so the message loop need not relay them.
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = hwnd_;
  info.uId = reinterpret_cast<UINT_PTR>(b.hwnd);
  info.lpszText = b.tip.data();
  SendMessageW(tooltip_, b.tipAdded ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0,
               reinterpret_cast<LPARAM>(&info));
  b.tipAdded = true;
}

RECT Win32MainWindow::PlaceOf(const ControlRow& row) const {
  int left = row.left;
  int top = row.top;
  if (!row.parent.empty()) {
    // Positions in the table are relative to the frame. Its row is added as it stands, so this
    // handles one level of nesting.
    const ControlRow& frame = *built_[index_.find(row.parent)->second].row;
    left += frame.left;
    top += frame.top;
  }
  RECT r;
  r.left = window::TwipsToPixels(left, dpi_);
  r.top = window::TwipsToPixels(top, dpi_);
  // The right and bottom edges are converted from the full position and not from the width, so two
  // controls that meet in twips also meet in pixels after rounding.
  r.right = window::TwipsToPixels(left + row.width, dpi_);
  r.bottom = window::TwipsToPixels(top + row.height, dpi_);
  return r;
}

HFONT Win32MainWindow::Font(double pt, bool bold) {
  // 9 pt is 12 pixels at 96 dpi and 18 at 144. The pixel size is the key of the cache, so point
  // sizes that round to the same value share a font.
  const int pixels = static_cast<int>(std::lround(pt * dpi_ / 72.0));
  const auto key = std::make_pair(pixels, bold);
  const auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  LOGFONTW lf{};
  lf.lfHeight = -pixels;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = GB2312_CHARSET;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  const std::wstring face = Widen(window::kFontFamily);
  wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectW(&lf);
  // Fonts stay in the map after a change of dpi and are freed in the destructor; callers must not
  // delete the handle they get.
  fonts_.emplace(key, font);
  return font;
}

SIZE Win32MainWindow::OuterSize() const {
  // The frame as the system draws it now (also when the layout is at another dpi than the
  // window's own), around the client area the table needs.
  RECT outer{};
  RECT client{};
  GetWindowRect(hwnd_, &outer);
  GetClientRect(hwnd_, &client);
  // A client rectangle starts at 0, 0, so its right edge is its width. A window 816 wide with a
  // client area of 800 has 16 pixels of frame, which are added to the scaled client size.
  const int frameWidth = (outer.right - outer.left) - client.right;
  const int frameHeight = (outer.bottom - outer.top) - client.bottom;
  return SIZE{Scale(window::kClientWidthDip, dpi_) + frameWidth,
              Scale(window::kClientHeightDip, dpi_) + frameHeight};
}

void Win32MainWindow::ApplyLayout(int dpi) {
  // Must come first, since OuterSize, PlaceOf, Font and Scale all read dpi_.
  dpi_ = dpi;
  const SIZE outer = OuterSize();
  SetWindowPos(hwnd_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (const Built& b : built_) {
    if (b.hwnd == nullptr) continue;
    const ControlRow& c = *b.row;
    const RECT r = PlaceOf(c);
    const int width = r.right - r.left;
    int height = r.bottom - r.top;
    HFONT font = Font(c.fontPt > 0 ? c.fontPt : window::kWindowFontPt, c.bold);
    // The font is set before the heights below, because a combo box works out its field's height
    // from its font.
    SendMessageW(b.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (IsList(b)) {
      // The closed list is as high as the table says; the window's own height is its drop-down.
      const int field = height;
      // The index -1 addresses the closed field and not the entries of the list. A field 24 pixels
      // high gets an item height of 18, and a very low one still gets 1.
      SendMessageW(b.hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), std::max(1, field - 6));
      height = field + Scale(200, dpi_);
    }
    SetWindowPos(b.hwnd, nullptr, r.left, r.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Erases as well, since the indicator is painted on the window itself and would otherwise remain
  // at its old place.
  InvalidateRect(hwnd_, nullptr, TRUE);
}

LRESULT CALLBACK Win32MainWindow::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages that come before the pointer is stored or after WM_NCDESTROY has cleared hwnd_ get
  // the default handling.
  if (self == nullptr || self->hwnd_ != hwnd) return DefWindowProcW(hwnd, msg, wParam, lParam);
  return self->OnMessage(msg, wParam, lParam);
}

LRESULT Win32MainWindow::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      // Only notifications of controls carry a handle in lParam. The popup menus do not come this
      // way, as they return their choice directly.
      if (lParam != 0) Guarded([&] { OnCommand(LOWORD(wParam), HIWORD(wParam)); });
      return 0;
    case WM_CONTEXTMENU: {  // on the form and the controls without a menu of their own
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (at.x == -1 && at.y == -1) {  // from the keyboard: at the client area's corner
        at = {0, 0};
        ClientToScreen(hwnd_, &at);
      }
      HMENU menu = MainMenu();
      // TPM_RETURNCMD hands back the chosen id instead of sending WM_COMMAND; zero means that the
      // menu was dismissed.
      const UINT id = static_cast<UINT>(
          TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd_, nullptr));
      DestroyMenu(menu);
      if (id != 0) Guarded([&] { MainMenuCommand(id); });
      return 0;
    }
    case WM_INITMENUPOPUP:
      // The high word is set for the window's system menu, whose entries are brought up to date
      // just before it opens.
      if (HIWORD(lParam) != 0) EnableSystemMenuEntries();
      break;
    case WM_SYSCOMMAND:
      for (const window::MenuEntry& entry : window::kMainMenu) {
        // The system uses the low four bits of wParam for itself, so they are masked out, and the
        // ids of SystemMenuId must have them clear. Commands that match no entry go on to
        // DefWindowProcW, which keeps Move and Close working.
        if ((wParam & 0xFFF0) == SystemMenuId(entry.command)) {
          Guarded([&] { Model().Command(entry.command); });
          return 0;
        }
      }
      break;
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      const ControlRow* row = RowOf(reinterpret_cast<HWND>(lParam));
      // The text's background and the returned brush have the same colour, so a label blends into
      // the window. The brush belongs to the system and is not deleted.
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      if (row != nullptr && row->kind == ControlKind::Label && row->colour != window::kNoColour) {
        SetTextColor(dc, FromColourNumber(row->colour));
      }
      return reinterpret_cast<LRESULT>(faceBrush_);
    }
    case WM_PAINT:
      Paint();
      return 0;
    case WM_GETMINMAXINFO: {
      // The window keeps its size even where the screen is smaller (a high dpi on a small
      // screen): the user can move it, not shrink it.
      const SIZE outer = OuterSize();
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMaxTrackSize.x = std::max<LONG>(info->ptMaxTrackSize.x, outer.cx);
      info->ptMaxTrackSize.y = std::max<LONG>(info->ptMaxTrackSize.y, outer.cy);
      return 0;
    }
    case WM_DPICHANGED:
      if (!fixedDpi_) {
        // The new size comes from ApplyLayout. Only the position is taken from the suggested
        // rectangle, so that the client area matches the layout table exactly.
        ApplyLayout(HIWORD(wParam));
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_CLOSE:
      // The curve window is hidden first, which detaches it from the model, and the model unloads
      // while the window and its controls still exist.
      if (curveWindow_) curveWindow_->Hide();
      Guarded([&] { Model().Unload(); });
      DestroyWindow(hwnd_);
      return 0;
    case WM_NCDESTROY: {
      hwnd_ = nullptr;
      // The children are gone by the time the parent gets this message, so their handles are
      // cleared too, and methods that test for null do nothing from now on. The callback runs
      // last, when the object is already in this state.
      for (Built& b : built_) b.hwnd = nullptr;
      if (onDestroyed_) Guarded(onDestroyed_);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

void Win32MainWindow::OnCommand(int id, int code) {
  const int index = id - kFirstId;
  if (index < 0 || index >= static_cast<int>(built_.size())) return;
  const Built& b = built_[static_cast<std::size_t>(index)];
  const std::string name(b.row->name);
  if (b.row->kind == ControlKind::Button && code == BN_CLICKED) {
    UserClicked(name);
  } else if (IsList(b)) {
    if (code == CBN_DROPDOWN) UserDropsDown(name);
    // One pick can send both notifications, so UserPicked has to bear being called twice for the
    // same choice.
    if (code == CBN_SELCHANGE || code == CBN_SELENDOK) UserPicked(name);
    if (code == CBN_KILLFOCUS) UserLeft(name);
  }
}

void Win32MainWindow::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  // The shape has no window, so its place is worked out from the table and it is drawn on the
  // client area itself.
  const auto shape = window::FindControl("autosenden");
  if (shape) {
    const RECT place = PlaceOf(*shape);
    const window::PixelRect circle =
        window::CircleIn({place.left, place.top, place.right, place.bottom});
    HBRUSH brush = CreateSolidBrush(FromColourNumber(indicatorColour_));
    // The outline has the colour of the window's face, so only the filled disc stands out.
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Ellipse(dc, circle.left, circle.top, circle.right, circle.bottom);
    // Brush and pen can be deleted only after the old ones are back in the DC.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
  }
  EndPaint(hwnd_, &ps);
}

// In an editable combo the focus lies in the inner edit field, hence the test for a child besides
// the one for the list itself.
LRESULT CALLBACK Win32MainWindow::ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR, DWORD_PTR) {
  // A closed list without the focus lets the wheel pass by unchanged.
  if (msg == WM_MOUSEWHEEL && GetFocus() != hwnd && !IsChild(hwnd, GetFocus())) return 0;
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK Win32MainWindow::MonitorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                              UINT_PTR, DWORD_PTR data) {
  // A multi-line edit asks the dialog manager for every key, then closes its parent on Esc and
  // keeps Tab. The box takes characters, arrows and Return; Tab and Esc are the window's.
  if (msg == WM_GETDLGCODE) {
    // Takes the two claims out of the edit's own answer and leaves the others, so arrows and
    // characters still reach the box.
    LRESULT code = DefSubclassProc(hwnd, msg, wParam, lParam) & ~(DLGC_WANTALLKEYS | DLGC_WANTTAB);
    const auto* m = reinterpret_cast<const MSG*>(lParam);
    // Return alone is claimed through the message at hand. lParam is null when the question is
    // about no particular key.
    if (m != nullptr && m->message == WM_KEYDOWN && m->wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
    return code;
  }
  if ((msg == WM_KEYDOWN || msg == WM_CHAR) && wParam == VK_ESCAPE) return 0;
  if (msg == WM_KEYDOWN && wParam == VK_TAB) {  // reached without the dialog manager
    // With Shift held the search runs backwards, as the dialog manager's would.
    HWND next = GetNextDlgTabItem(GetParent(hwnd), hwnd, GetKeyState(VK_SHIFT) < 0);
    if (next != nullptr) ::SetFocus(next);
    return 0;
  }
  // The key press for Tab is followed by its character, which the edit would insert into the text.
  if (msg == WM_CHAR && wParam == L'\t') return 0;
  if (msg == WM_CONTEXTMENU) {
    auto* self = reinterpret_cast<Win32MainWindow*>(data);
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (at.x == -1 && at.y == -1) {  // from the keyboard: at the box's corner
      at = {0, 0};
      ClientToScreen(hwnd, &at);
    }
    ::SetFocus(hwnd);
    HMENU menu = self->MonitorMenu();
    // The choice comes back as the return value, zero if there was none, and the menu can be
    // destroyed before the command runs.
    const UINT command = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr));
    DestroyMenu(menu);
    if (command != 0) Guarded([&] { self->MonitorMenuCommand(command); });
    return 0;
  }
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

// Builds the menu afresh for each opening, with entries greyed by the box's state at that moment.
// The caller destroys it.
HMENU Win32MainWindow::MonitorMenu() const {
  HWND box = Control("txtMonitor");
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  window::EditState state;
  // Start and end are equal when there is only a caret.
  state.selection = end > start;
  state.canUndo = SendMessageW(box, EM_CANUNDO, 0, 0) != 0;
  state.canPaste = IsClipboardFormatAvailable(CF_UNICODETEXT) != 0;
  state.hasText = GetWindowTextLengthW(box) > 0;
  HMENU menu = CreatePopupMenu();
  for (const window::MenuEntry& entry : window::kMonitorMenu) {
    if (entry.separatorBefore) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    const bool enabled = window::MonitorEntryEnabled(entry.command, state);
    AppendMenuW(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), window::MenuItemId(entry.command),
                Widen(entry.text).c_str());
  }
  return menu;
}

void Win32MainWindow::MonitorMenuCommand(UINT id) {
  using window::MenuCommand;
  // An id is the command's value plus one, which leaves zero free for "nothing chosen".
  // SaveMonitor has to keep the highest value of this menu's commands, or those after it would be
  // refused here.
  if (id == 0 || id > window::MenuItemId(MenuCommand::SaveMonitor)) return;
  const auto command = static_cast<MenuCommand>(id - 1);
  if (!window::IsEditCommand(command)) {
    Model().SaveMonitor();
    return;
  }
  HWND box = Control("txtMonitor");
  switch (command) {
    case MenuCommand::Undo: SendMessageW(box, EM_UNDO, 0, 0); break;
    case MenuCommand::Cut: SendMessageW(box, WM_CUT, 0, 0); break;
    case MenuCommand::Copy: SendMessageW(box, WM_COPY, 0, 0); break;
    case MenuCommand::Paste: SendMessageW(box, WM_PASTE, 0, 0); break;
    case MenuCommand::Delete: SendMessageW(box, WM_CLEAR, 0, 0); break;
    // From 0 to -1 selects the whole text.
    case MenuCommand::SelectAll: SendMessageW(box, EM_SETSEL, 0, -1); break;
    default: break;
  }
}

namespace {

std::wstring MainEntryText(const window::MenuEntry& entry) {
  std::wstring text = Widen(entry.text);
  // The tab character puts the shortcut into the menu's right-hand column. It is only shown there;
  // the key itself is handled in PreTranslate.
  if (!entry.keys.empty()) text += L"\t" + Widen(entry.keys);
  return text;
}

}  // namespace

// The enabled and checked states are read from the model while the menu is built, so the menu is
// good for one opening. The caller destroys it.
HMENU Win32MainWindow::MainMenu() const {
  HMENU menu = CreatePopupMenu();
  for (const window::MenuEntry& entry : window::kMainMenu) {
    if (entry.separatorBefore) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    const bool enabled = Model().CommandEnabled(entry.command);
    const bool checked = Model().CommandChecked(entry.command);
    AppendMenuW(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED) | (checked ? MF_CHECKED : 0),
                window::MenuItemId(entry.command), MainEntryText(entry).c_str());
  }
  return menu;
}

void Win32MainWindow::MainMenuCommand(UINT id) {
  for (const window::MenuEntry& entry : window::kMainMenu) {
    if (window::MenuItemId(entry.command) == id) Model().Command(entry.command);
  }
}

void Win32MainWindow::AddSystemMenuEntries() {
  // FALSE returns this window's own copy of the system menu, which may be changed without touching
  // other windows.
  HMENU system = GetSystemMenu(hwnd_, FALSE);
  if (system == nullptr) return;
  for (const window::MenuEntry& entry : window::kMainMenu) {
    // The first entry always gets a separator, to set it off from the system's own entries. The
    // single condition avoids a double one when the table asks for it as well.
    if (entry.separatorBefore || &entry == std::begin(window::kMainMenu)) {
      AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
    }
    AppendMenuW(system, MF_STRING, SystemMenuId(entry.command), MainEntryText(entry).c_str());
  }
}

void Win32MainWindow::EnableSystemMenuEntries() {
  HMENU system = GetSystemMenu(hwnd_, FALSE);
  if (system == nullptr) return;
  for (const window::MenuEntry& entry : window::kMainMenu) {
    // The entries stay in the menu for the window's whole life, so only their state is changed,
    // found by the same ids under which they were added.
    EnableMenuItem(system, SystemMenuId(entry.command),
                   MF_BYCOMMAND | (Model().CommandEnabled(entry.command) ? MF_ENABLED : MF_GRAYED));
    CheckMenuItem(system, SystemMenuId(entry.command),
                  MF_BYCOMMAND | (Model().CommandChecked(entry.command) ? MF_CHECKED : MF_UNCHECKED));
  }
}

// Each tool window is created on its first request, at the dpi of that moment, and then kept, so
// later requests show the same window again.
void Win32MainWindow::ShowToolWindow(window::ToolWindow which) {
  switch (which) {
    case window::ToolWindow::Statistics:
      if (!statsWindow_) statsWindow_ = std::make_unique<Win32StatsWindow>(Model(), hwnd_, dpi_);
      statsWindow_->Present();
      break;
    case window::ToolWindow::TypedFrame:
      if (!typedFrameWindow_) {
        typedFrameWindow_ = std::make_unique<Win32TypedFrameWindow>(Model(), hwnd_, dpi_);
      }
      typedFrameWindow_->Present();
      break;
    case window::ToolWindow::TemperatureCurve:
      if (!curveWindow_) {
        // Passes a callback and not the curve itself, so the window asks the model for it at each
        // use and may get null.
        curveWindow_ = std::make_unique<Win32CurveWindow>([this] { return Model().Curve(); }, hwnd_, dpi_);
      }
      curveWindow_->Show();
      break;
  }
}

// Returns true when the message is dealt with and must not be dispatched. The tool windows are
// asked first, then the curve window, and only then does the main window try its key bindings and
// the dialog manager.
bool Win32MainWindow::PreTranslate(MSG& msg) {
  if (statsWindow_ && statsWindow_->PreTranslate(msg)) return true;
  if (typedFrameWindow_ && typedFrameWindow_->PreTranslate(msg)) return true;
  // The curve window's controls take Tab and the arrow keys as a dialog's do.
  if (curveWindow_ && curveWindow_->Handle() != nullptr &&
      (msg.hwnd == curveWindow_->Handle() || IsChild(curveWindow_->Handle(), msg.hwnd))) {
    return IsDialogMessageW(curveWindow_->Handle(), &msg) != 0;
  }
  // Messages for windows outside this one are left to the caller's loop.
  if (hwnd_ == nullptr || (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd))) return false;
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
    HWND combo = ComboOf(msg.hwnd);
    // While a list is open, its keys stay with it; Esc and Return, for example, close the list
    // instead of running a binding.
    const bool listOpen = combo != nullptr && SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0;
    const std::string keys = KeyName(msg);
    if (!keys.empty() && !listOpen) {
      // Stays false unless UserKey reports the key as used, and the message then goes on to the
      // dialog manager.
      bool taken = false;
      Guarded([&] { taken = UserKey(keys, FocusedControl()); });
      if (taken) return true;
    }
  }
  return IsDialogMessageW(hwnd_, &msg) != 0;
}

std::string Win32MainWindow::FocusedControl() const {
  // Climbs from the focused window, as the focus may be in the edit field inside a combo box,
  // which has no row. The result is empty when the focus is outside the window or on the form.
  for (HWND h = GetFocus(); h != nullptr && h != hwnd_; h = GetParent(h)) {
    if (const ControlRow* row = RowOf(h)) return std::string(row->name);
  }
  return {};
}

// The pointer leads into built_, which gets no new entries after CreateControls, so it stays
// valid. An unknown name gives null.
const Win32MainWindow::Built* Win32MainWindow::Find(std::string_view name) const {
  const auto it = index_.find(name);
  return it == index_.end() ? nullptr : &built_[it->second];
}

bool Win32MainWindow::IsList(const Built& b) const {
  return b.row->kind == ControlKind::DropDownList || b.row->kind == ControlKind::DropDownCombo;
}

HWND Win32MainWindow::Control(std::string_view name) const {
  const Built* b = Find(name);
  // Null for an unknown name and also for a shape, which has no window.
  return b == nullptr ? nullptr : b->hwnd;
}

const ControlRow* Win32MainWindow::RowOf(HWND control) const {
  // Needed because a shape's entry holds a null handle and would otherwise match a null control.
  if (control == nullptr) return nullptr;
  for (const Built& b : built_) {
    if (b.hwnd == control) return b.row;
  }
  return nullptr;
}

std::string Win32MainWindow::ToolTipOf(std::string_view name) const {
  const Built* b = Find(name);
  return b == nullptr ? std::string() : Narrow(b->tip);
}

std::string Win32MainWindow::WidgetText(std::string_view control) const {
  const Built* b = Find(control);
  if (b == nullptr || b->hwnd == nullptr) return {};
  return Narrow(WindowText(b->hwnd));
}

void Win32MainWindow::DrawText(std::string_view control, const std::string& text) {
  const Built* b = Find(control);
  // A plain drop-down list has no editable text and is set through DrawIndex instead.
  if (b == nullptr || b->hwnd == nullptr || b->row->kind == ControlKind::DropDownList) return;
  SetWindowTextW(b->hwnd, Widen(text).c_str());
}

int Win32MainWindow::WidgetIndex(std::string_view list) const {
  const Built* b = Find(list);
  if (b == nullptr || !IsList(*b)) return -1;
  const int index = static_cast<int>(SendMessageW(b->hwnd, CB_GETCURSEL, 0, 0));
  // Brings the system's error value for "no selection" to a plain -1.
  return index < 0 ? -1 : index;
}

// An index of -1 clears the selection.
void Win32MainWindow::DrawIndex(std::string_view list, int index) {
  const Built* b = Find(list);
  // The system's list sends no notification for a selection set by a message.
  if (b != nullptr && IsList(*b)) SendMessageW(b->hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void Win32MainWindow::DrawTip(std::string_view control, const std::string& tip) {
  const auto it = index_.find(control);
  if (it != index_.end() && built_[it->second].hwnd != nullptr) SetTip(built_[it->second], Widen(tip));
}

int Win32MainWindow::ListCount(std::string_view control) const {
  const Built* b = Find(control);
  if (b == nullptr || !IsList(*b)) return 0;
  return static_cast<int>(SendMessageW(b->hwnd, CB_GETCOUNT, 0, 0));
}

std::string Win32MainWindow::ListItem(std::string_view control, int index) const {
  const Built* b = Find(control);
  // The bounds are checked here, so any index outside the list gives an empty text.
  if (b == nullptr || !IsList(*b) || index < 0 || index >= ListCount(control)) return {};
  return Narrow(ItemText(b->hwnd, index));
}

bool Win32MainWindow::IsEnabled(std::string_view control) const {
  const Built* b = Find(control);
  return b != nullptr && b->hwnd != nullptr && IsWindowEnabled(b->hwnd);
}

void Win32MainWindow::SetEnabled(std::string_view control, bool enabled) {
  const Built* b = Find(control);
  if (b != nullptr && b->hwnd != nullptr) EnableWindow(b->hwnd, enabled ? TRUE : FALSE);
}

void Win32MainWindow::SetFillColor(std::string_view control, std::uint32_t colour) {
  const Built* b = Find(control);
  if (b == nullptr || b->row->kind != ControlKind::Shape) return;
  indicatorColour_ = colour;
  // Only the indicator's rectangle is invalidated; Paint then draws it in the new colour.
  RECT r = PlaceOf(*b->row);
  InvalidateRect(hwnd_, &r, TRUE);
}

// Adds a line at the end of the monitor box. With follow the view scrolls to it, otherwise the
// user's selection and scroll position are put back.
void Win32MainWindow::DrawAppend(const std::string& text, bool follow) {
  HWND box = Control("txtMonitor");
  if (box == nullptr) return;
  DWORD start = 0;
  DWORD end = 0;
  // The positions are read through pointers because the message's return value holds only 16 bits
  // for each, too few for a long text.
  SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const LRESULT firstVisible = SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0);
  const std::wstring line = Widen(text) + L"\r\n";
  const int length = GetWindowTextLengthW(box);
  // An empty selection at the very end turns the replacement below into an append and spares
  // copying the whole text. FALSE there keeps the line out of the undo buffer.
  SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
  SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
  if (follow) {
    SendMessageW(box, EM_SCROLLCARET, 0, 0);
    return;
  }
  // The user's selection and place stay.
  SendMessageW(box, EM_SETSEL, start, end);
  const LRESULT now = SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0);
  SendMessageW(box, EM_LINESCROLL, 0, firstVisible - now);
}

// Removes the given number of lines from the top of the monitor box and returns them, line ends
// included. Asking for more lines than there are empties the box.
std::string Win32MainWindow::DrawDropFirstLines(int lines) {
  HWND box = Control("txtMonitor");
  if (box == nullptr) return {};
  const std::wstring text = WindowText(box);
  std::size_t cut = 0;
  for (int i = 0; i < lines && cut < text.size(); ++i) {
    const std::size_t lf = text.find(L'\n', cut);
    // The cut falls just behind the line feed. In "a\r\nb\r\nc" one line gives 3, two give 6, and
    // a third, without a line feed, gives 7, the whole length.
    cut = lf == std::wstring::npos ? text.size() : lf + 1;
  }
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  SendMessageW(box, EM_SETSEL, 0, static_cast<LPARAM>(cut));
  SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
  // Moves the old selection along with the text that remains. With a cut of 6, a selection from 10
  // to 15 becomes 4 to 9, and one from 2 to 8 becomes 0 to 2.
  const auto shifted = [cut](DWORD at) { return at > cut ? static_cast<DWORD>(at - cut) : 0u; };
  SendMessageW(box, EM_SETSEL, shifted(start), shifted(end));
  return Narrow(text.substr(0, cut));
}

std::string Win32MainWindow::DecimalSeparator() const {
  wchar_t separator[8] = {};
  // Asks for the user's own regional setting, and falls back to a point if the system returns
  // nothing.
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) <= 0) return ".";
  return Narrow(separator);
}

void Win32MainWindow::DrawEntries(std::string_view list,
                                  const std::vector<window::ListEntry>& entries) {
  const Built* b = Find(list);
  if (b == nullptr || !IsList(*b)) return;
  // This also clears the selection and the text of an editable combo, so a caller that wants to
  // keep them has to set them again afterwards.
  SendMessageW(b->hwnd, CB_RESETCONTENT, 0, 0);
  for (const window::ListEntry& entry : entries) {
    SendMessageW(b->hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(entry.text).c_str()));
  }
}

void Win32MainWindow::SetFocus(std::string_view control) {
  // An unknown name or a shape yields null and leaves the focus where it is.
  if (HWND h = Control(control)) ::SetFocus(h);
}

void Win32MainWindow::Present() {
  // Centred on the first call only, and before the window is visible so that it does not jump.
  // Later calls leave it where the user has moved it.
  if (!presented_) {
    presented_ = true;
    CentreOnWorkArea(hwnd_);
  }
  ::ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
}

}  // namespace ui_win32
