// The main window's and the splash's contents as data: every control with its name (the object
// name, or control id name, in each front end), the frame it sits in, its kind, caption or
// initial text, list entries, tip, place and size in twips, font size in points, weight,
// visibility, alignment and colour. Each front end has one builder that walks the table;
// nothing else places a control. Standard C++ only.
//
// Units: places and sizes are twips, 1440 to an inch: 15 to a pixel at 96 dpi. A place inside a
// frame is measured from the frame's top-left corner, otherwise from the client area's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "device/Catalogue.h"

namespace window {

// The kind decides more than the look: the check in Layout.cpp accepts only a Frame as a parent,
// and TabOrder visits only the kinds that take the focus. A new kind is left out of the Tab order
// until TakesFocus in Keys.cpp lists it, because the switch there has a default.
enum class ControlKind {
  // Its value is 0, so a row that leaves out its kind becomes a Frame. Tab does not stop on it;
  // TabOrder puts the frame's controls in its place.
  Frame,          // a captioned group box holding other controls
  // Takes no focus, so it is absent from TabOrder.
  Label,
  Button,
  // Used for settings to be written and for plain readings such as TC alike. The kind does not
  // tell them apart; SetButtonOf finds in the catalogue whether a set button takes its value from
  // the field.
  TextBox,        // one line
  // Only txtMonitor has this kind. It takes the focus and so is a Tab stop like the one-line
  // fields.
  MonitorBox,     // several lines, vertical scroll bar, user-editable
  // No row of this kind sets an initial text, so what a list shows at first is not decided by the
  // table.
  DropDownList,   // pick an entry only
  // Only protocol has this kind; its row starts it with a prompt as text, which a pick-only list
  // could show only as an entry.
  DropDownCombo,  // entries or typed text
  // The row gives a rectangle, and CircleIn finds the square for the circle. Only autosenden uses
  // it, with 375 by 375 twips, which is 25 by 25 pixels at 96 dpi.
  Shape,          // filled circle
};

// Left is the default for rows that say nothing. The text boxes and the heading Label5 use Center,
// and only labURL on the splash uses Right.
enum class TextAlign { Left, Center, Right };

// Marks a row without a colour of its own. It cannot clash with a real colour, since Rgb leaves
// the top byte 0 for components up to 255; black, which is 0, therefore stays usable.
inline constexpr std::uint32_t kNoColour = 0xFFFFFFFFu;

// Colour number 0x00BBGGRR from red, green and blue components.
constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  // The components are not masked, so each must be 0 to 255: a red of 256 would become a green of
  // 1. Rgb(0, 0, 255) gives 0x00FF0000, pure blue, in the byte order of a Win32 COLORREF.
  return r | (g << 8) | (b << 16);
}

// The division drops any remainder, so it is exact only for multiples of 15, which WholePixels in
// Layout.cpp enforces for the main table: 375 gives 25, while 380 would give 25 as well. For other
// scales use TwipsToPixels, which rounds: 375 twips at 144 dpi are 37.5 pixels and become 38.
constexpr int TwipsToDip(int twips) { return twips / 15; }
// Pixels at a given dpi, rounded to the nearest pixel (1440 twips an inch).
constexpr int TwipsToPixels(int twips, int dpi) { return (twips * dpi + 720) / 1440; }

// A rectangle in pixels, right and bottom exclusive.
struct PixelRect {
  // Width is right minus left and height is bottom minus top, with no 1 to add. The default is an
  // empty rectangle at the origin.
  int left = 0, top = 0, right = 0, bottom = 0;
  // Compares the four edges, so two empty rectangles at different places are not equal.
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The square a shape's circle is drawn in: as large as the place's shorter side, centred in it.
constexpr PixelRect CircleIn(const PixelRect& place) {
  // Right is exclusive, so the plain difference is the number of pixel columns. The place is
  // expected to have right not less than left and bottom not less than top.
  const int width = place.right - place.left;
  const int height = place.bottom - place.top;
  // Taking the shorter side keeps the circle inside the place in both directions. A place with no
  // width or no height gives an empty square.
  const int side = width < height ? width : height;
  // Half of the spare width goes to the left. For a place from (10, 20) to (50, 44), width is 40,
  // height 24 and side 24, so left is 10 + 8 = 18. An odd spare pixel ends up on the right, as the
  // division rounds down.
  const int left = place.left + (width - side) / 2;
  // At least one of the two offsets is 0, because side equals the width or the height. In the
  // example above the height is the shorter, so top stays 20.
  const int top = place.top + (height - side) / 2;
  // Right and bottom are built from the same side, so the result is square whatever was rounded:
  // the example gives (18, 20) to (42, 44).
  return {left, top, left + side, top + side};
}

// One control as a row of constants. The tables name the fields they set, and C++ wants those
// names in the order of declaration, so moving a field here breaks rows that set it. The text and
// entry fields are views that own nothing: they must refer to literals or static arrays, as the
// tables do.
struct ControlRow {
  // Must be unique within the main table, even across frames, because FindControl and the key
  // table look controls up by name alone. A renamed control must also be renamed in kKeyBindings,
  // kWindowButtons and the register catalogue, which hold the names as text that these checks do
  // not compare.
  std::string_view name;
  // Otherwise the exact name of a Frame row earlier in the same table. The tables nest one level
  // only; a frame inside a frame would appear in TabOrder under its own name, without its
  // controls.
  std::string_view parent = {};  // "" = the window's client area
  // The only field without a default here, so set it in each row: an omitted kind is no error of
  // the language but yields the zero value, Frame.
  ControlKind kind;
  std::string_view text = {};    // caption, or initial text
  // Views an array that lives elsewhere, in the catalogue or in the lists below, so lists with the
  // same choices share it: Combt and bt both show kBaudEntries. ComboPort leaves it empty, as the
  // ports present are known only when the program runs.
  std::span<const std::string_view> entries = {};
  // Empty when the control has no tip.
  std::string_view tip = {};
  // Each must be a multiple of 15. A forgotten value stays 0 and passes that check, so a control
  // without a size is not caught by the build. Left and top count from the parent: TC at 240 in
  // Frame3 at 240 stands 480 twips, 32 pixels, from the window's left edge.
  int left = 0, top = 0, width = 0, height = 0;  // twips
  // A fraction is needed for sizes such as 10.5 and 27.75. The value 0 stands for kWindowFontPt,
  // not for the font of the frame around the control: Command8 has none of its own and so gets
  // 14.25 although Frame3 has 10.5.
  double fontPt = 0;        // 0 = the window's font
  // Set for the heading Label5 alone.
  bool bold = false;
  // Speaks for the row itself, not for what holds it. Command17 is visible by its row but sits in
  // the hidden Frame10, while Command1 is hidden inside the visible Frame1. TabOrder leaves out
  // both, the first through its frame and the second through its own row.
  bool visible = true;
  // Concerns the text inside the control's rectangle; left and width stay as given.
  TextAlign align = TextAlign::Left;
  // The kind decides which of the two is meant. Label5 uses it for blue text and autosenden for
  // its dark grey fill; other rows of the main table keep kNoColour.
  std::uint32_t colour = kNoColour;  // text colour of a label, fill colour of a shape
};

// The window.
inline constexpr std::string_view kFontFamily = "宋体";
// The size behind a row's fontPt of 0. At 96 dpi it is 14.25 * 96 / 72 = 19 pixels exactly.
inline constexpr double kWindowFontPt = 14.25;
// Client area in device-independent pixels: large enough that every visible control is whole
// (the monitor box ends at 563).
inline constexpr int kClientWidthDip = 695;
// Must grow with the lowest visible control. The width has the same duty: the rightmost visible
// controls end at (9000 + 1335) / 15 = 689 of 695, and the hidden frames start at 11760 / 15 =
// 784, outside the client area.
inline constexpr int kClientHeightDip = 565;
// Ends in a space so that text can be joined on directly; kProgramTitle in About.h is the same
// title without it.
inline constexpr std::string_view kCaptionPrefix = "TW17 调试软件 ";

// Lines end in CR LF because a Win32 multi-line edit control breaks a line only there. The last
// line is ended too, so text appended later starts on a line of its own.
inline constexpr std::string_view kMonitorStartText =
    "本软件不支持43000波特率\r\n自动查找功能只能接一个设备\r\n";

// The port panel's own lists. Its rate list offers the module's rates, so it shows the
// catalogue's baud entries; the module's lists take their entries from the catalogue too.
inline constexpr std::string_view kPortStopBitEntries[] = {"1", "2"};
// For the list Parity in the port panel, which concerns the PC's side of the line. The module's
// list usart_PS takes kParityEntries from the catalogue, so a change here does not reach it.
inline constexpr std::string_view kPortParityEntries[] = {"None", "Odd", "Even"};

using K = ControlKind;
using A = TextAlign;

// Frames come before the controls they hold; the builder relies on it.
inline constexpr ControlRow kMainLayout[] = {
    // On the window.
    {.name = "Label5", .kind = K::Label, .text = "TW17调试软件", .left = 225, .top = 120,
     .width = 9960, .height = 615, .fontPt = 27.75, .bold = true, .align = A::Center,
     .colour = Rgb(0, 0, 255)},
    {.name = "autosenden", .kind = K::Shape, .left = 6720, .top = 2400, .width = 375,
     .height = 375, .colour = Rgb(64, 64, 64)},
    {.name = "Command13", .kind = K::Button, .text = "进入设置", .left = 5640, .top = 1080,
     .width = 1095, .height = 375, .fontPt = 10.5},
    {.name = "Command12", .kind = K::Button, .text = "退出设置", .left = 5640, .top = 1560,
     .width = 1095, .height = 375, .fontPt = 10.5},
    {.name = "Command25", .kind = K::Button, .text = "复位通信参数",
     .tip = "在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1",
     .left = 7320, .top = 1080, .width = 1335, .height = 495, .fontPt = 9},
    {.name = "Command38", .kind = K::Button, .text = "重启模块", .tip = "远程重启模块",
     .left = 9000, .top = 960, .width = 1335, .height = 615},
    {.name = "txtMonitor", .kind = K::MonitorBox, .text = kMonitorStartText, .left = 240,
     .top = 6840, .width = 10050, .height = 1605, .fontPt = 9},
    // Drawn above the monitor box's top edge, so it follows it.
    {.name = "Command23", .kind = K::Button, .text = "CLR", .left = 8880, .top = 6720,
     .width = 825, .height = 330},

    // Frames.
    {.name = "Frame1", .kind = K::Frame, .text = "通迅口", .left = 240, .top = 840,
     .width = 3930, .height = 1095, .fontPt = 9},
    {.name = "Frame15", .kind = K::Frame, .text = "通迅地址", .left = 4320, .top = 1080,
     .width = 1215, .height = 810, .fontPt = 10.5},
    {.name = "Frame3", .kind = K::Frame, .text = "实时温度", .left = 240, .top = 2040,
     .width = 3135, .height = 855, .fontPt = 10.5},
    {.name = "Frame2", .kind = K::Frame, .text = "自动发送功能", .left = 3600, .top = 2040,
     .width = 3135, .height = 855, .fontPt = 10.5},
    {.name = "Frame24", .kind = K::Frame, .text = "停止位", .left = 7200, .top = 2040,
     .width = 3135, .height = 855, .fontPt = 10.5},
    {.name = "Frame5", .kind = K::Frame, .text = "站地址设置", .left = 240, .top = 3000,
     .width = 3135, .height = 855, .fontPt = 10.5},
    {.name = "Frame13", .kind = K::Frame, .text = "自动发送时间间隔（0.1S）", .left = 3600,
     .top = 3000, .width = 3135, .height = 855, .fontPt = 10.5},
    {.name = "Frame23", .kind = K::Frame, .text = "校验", .left = 7200, .top = 3000,
     .width = 3135, .height = 885, .fontPt = 10.5},
    {.name = "Frame7", .kind = K::Frame, .text = "波特率", .left = 240, .top = 3960,
     .width = 3135, .height = 855, .fontPt = 10.5},
    {.name = "Frame12", .kind = K::Frame, .text = "自动发送协议", .left = 3600, .top = 3960,
     .width = 3135, .height = 855, .fontPt = 10.5},
    {.name = "Frame20", .kind = K::Frame, .text = "电阻值", .left = 7200, .top = 3960,
     .width = 3135, .height = 855, .fontPt = 10.5},
    {.name = "Frame6", .kind = K::Frame, .text = "传感器温度校准(-12.8-12.7)", .left = 240,
     .top = 4920, .width = 3135, .height = 855, .fontPt = 10.5},
    {.name = "Frame11", .kind = K::Frame, .text = "ID", .left = 3600, .top = 4920,
     .width = 3135, .height = 810, .fontPt = 10.5},
    {.name = "Frame8", .kind = K::Frame, .text = "模块温度", .left = 7200, .top = 4920,
     .width = 3135, .height = 855, .fontPt = 10.5},
    {.name = "Frame21", .kind = K::Frame, .text = "冷端温度校准(-12.8-12.7)", .left = 240,
     .top = 5880, .width = 3135, .height = 855, .fontPt = 10.5},
    {.name = "Frame4", .kind = K::Frame, .text = "传感器类型设置", .left = 3600, .top = 5880,
     .width = 3135, .height = 810, .fontPt = 10.5},
    // Hidden frames, beyond the window's right edge.
    {.name = "Frame10", .kind = K::Frame, .text = "DE驱动电平", .left = 15360, .top = 1320,
     .width = 3135, .height = 885, .fontPt = 10.5, .visible = false},
    {.name = "Frame16", .kind = K::Frame, .text = "PWM输出上限温度", .left = 11760, .top = 2280,
     .width = 3135, .height = 855, .fontPt = 10.5, .visible = false},
    {.name = "Frame9", .kind = K::Frame, .text = "DE驱动提前时间（us)", .left = 15360,
     .top = 2280, .width = 3135, .height = 855, .fontPt = 10.5, .visible = false},
    {.name = "Frame17", .kind = K::Frame, .text = "PWM输出下限温度", .left = 11760, .top = 3240,
     .width = 3135, .height = 855, .fontPt = 10.5, .visible = false},
    {.name = "Frame14", .kind = K::Frame, .text = "DE驱动滞后时间（us)", .left = 15360,
     .top = 3240, .width = 3135, .height = 855, .fontPt = 10.5, .visible = false},
    {.name = "Frame18", .kind = K::Frame, .text = "PWM分频", .left = 11760, .top = 4200,
     .width = 3135, .height = 855, .fontPt = 10.5, .visible = false},
    {.name = "Frame19", .kind = K::Frame, .text = "PWM值设置", .left = 15360, .top = 4200,
     .width = 3135, .height = 855, .fontPt = 10.5, .visible = false},

    // Port panel.
    {.name = "ComboPort", .parent = "Frame1", .kind = K::DropDownList, .left = 120, .top = 240,
     .width = 975, .height = 300, .fontPt = 9},
    {.name = "Combt", .parent = "Frame1", .kind = K::DropDownList, .entries = device::kBaudEntries,
     .tip = "不支持43000", .left = 1200, .top = 240, .width = 1215, .height = 330, .fontPt = 10.5},
    {.name = "StopBit", .parent = "Frame1", .kind = K::DropDownList, .entries = kPortStopBitEntries,
     .tip = "不支持1.5位", .left = 2520, .top = 240, .width = 1215, .height = 330, .fontPt = 10.5},
    {.name = "Parity", .parent = "Frame1", .kind = K::DropDownList, .entries = kPortParityEntries,
     .left = 2520, .top = 600, .width = 1215, .height = 330, .fontPt = 10.5},
    {.name = "cmdClosePort", .parent = "Frame1", .kind = K::Button, .text = "关闭", .left = 480,
     .top = 600, .width = 555, .height = 345, .fontPt = 9},
    {.name = "cmdOpenPort", .parent = "Frame1", .kind = K::Button, .text = "打开", .left = 1440,
     .top = 585, .width = 585, .height = 345, .fontPt = 9},
    {.name = "Command1", .parent = "Frame1", .kind = K::Button, .text = "自动查找",
     .tip = "请先关闭串口", .left = 4320, .top = 240, .width = 1335, .height = 735,
     .visible = false},

    {.name = "Slaveaddr", .parent = "Frame15", .kind = K::TextBox, .text = "0",
     .tip = "需要配置的设备的站地址,0为广播地址", .left = 105, .top = 315, .width = 975,
     .height = 375, .align = A::Center},

    {.name = "TC", .parent = "Frame3", .kind = K::TextBox, .left = 240, .top = 360,
     .width = 1695, .height = 375, .align = A::Center},
    {.name = "Command8", .parent = "Frame3", .kind = K::Button, .text = "读取", .left = 2160,
     .top = 360, .width = 855, .height = 375},

    {.name = "Command19", .parent = "Frame2", .kind = K::Button, .text = "打开", .left = 120,
     .top = 360, .width = 855, .height = 375},
    {.name = "Command22", .parent = "Frame2", .kind = K::Button, .text = "关闭", .left = 1080,
     .top = 360, .width = 855, .height = 375},
    {.name = "Command2", .parent = "Frame2", .kind = K::Button, .text = "读取", .left = 2040,
     .top = 360, .width = 855, .height = 375},

    {.name = "Command64", .parent = "Frame24", .kind = K::Button, .text = "设置", .left = 120,
     .top = 360, .width = 735, .height = 375},
    {.name = "usart_stop", .parent = "Frame24", .kind = K::DropDownList,
     .entries = device::kStopBitsEntries, .tip = "PC端不支持1.5，可使用2.0停止位测试", .left = 960,
     .top = 360, .width = 1215, .height = 330, .fontPt = 10.5},
    {.name = "Command65", .parent = "Frame24", .kind = K::Button, .text = "读取", .left = 2280,
     .top = 360, .width = 735, .height = 375},

    {.name = "Command21", .parent = "Frame5", .kind = K::Button, .text = "设置", .left = 120,
     .top = 360, .width = 855, .height = 375},
    {.name = "fhGPRSaddr", .parent = "Frame5", .kind = K::TextBox, .left = 1080, .top = 360,
     .width = 855, .height = 375, .align = A::Center},
    {.name = "Command20", .parent = "Frame5", .kind = K::Button, .text = "读取", .left = 2160,
     .top = 360, .width = 855, .height = 375},

    {.name = "Command27", .parent = "Frame13", .kind = K::Button, .text = "设置", .left = 120,
     .top = 360, .width = 855, .height = 375},
    {.name = "SNEDTIME", .parent = "Frame13", .kind = K::TextBox, .tip = "1~255", .left = 1080,
     .top = 360, .width = 975, .height = 375, .align = A::Center},
    {.name = "Command26", .parent = "Frame13", .kind = K::Button, .text = "读取", .left = 2160,
     .top = 360, .width = 855, .height = 375},

    {.name = "Command60", .parent = "Frame23", .kind = K::Button, .text = "设置", .left = 120,
     .top = 360, .width = 735, .height = 375},
    {.name = "usart_PS", .parent = "Frame23", .kind = K::DropDownList,
     .entries = device::kParityEntries, .left = 960, .top = 360, .width = 1215, .height = 330,
     .fontPt = 10.5},
    {.name = "Command55", .parent = "Frame23", .kind = K::Button, .text = "读取", .left = 2280,
     .top = 360, .width = 735, .height = 375},

    {.name = "Command6", .parent = "Frame7", .kind = K::Button, .text = "设置", .left = 120,
     .top = 360, .width = 735, .height = 375},
    {.name = "bt", .parent = "Frame7", .kind = K::DropDownList, .entries = device::kBaudEntries,
     .tip = "PC端不支持43000", .left = 960, .top = 360, .width = 1215, .height = 330,
     .fontPt = 10.5},
    {.name = "Command7", .parent = "Frame7", .kind = K::Button, .text = "读取", .left = 2280,
     .top = 360, .width = 735, .height = 375},

    {.name = "Command3", .parent = "Frame12", .kind = K::Button, .text = "设置", .left = 120,
     .top = 360, .width = 735, .height = 375},
    {.name = "protocol", .parent = "Frame12", .kind = K::DropDownCombo, .text = "请选择",
     .entries = device::kProtocolEntries, .left = 960, .top = 360, .width = 1215, .height = 330,
     .fontPt = 10.5},
    {.name = "Command24", .parent = "Frame12", .kind = K::Button, .text = "读取", .left = 2280,
     .top = 360, .width = 735, .height = 375},

    {.name = "RESDATA", .parent = "Frame20", .kind = K::TextBox,
     .tip = "热电阻模式下也可以读到电阻值", .left = 240, .top = 360, .width = 1695, .height = 375,
     .align = A::Center},
    {.name = "Command41", .parent = "Frame20", .kind = K::Button, .text = "读取", .left = 2160,
     .top = 360, .width = 855, .height = 375},

    {.name = "Command9", .parent = "Frame6", .kind = K::Button, .text = "设置", .left = 120,
     .top = 360, .width = 855, .height = 375},
    {.name = "tadjust", .parent = "Frame6", .kind = K::TextBox, .tip = "温度值修正", .left = 1080,
     .top = 360, .width = 855, .height = 375, .align = A::Center},
    {.name = "Command10", .parent = "Frame6", .kind = K::Button, .text = "读取", .left = 2160,
     .top = 360, .width = 855, .height = 375},

    {.name = "random_ID", .parent = "Frame11", .kind = K::TextBox, .tip = "硬件随机编号",
     .left = 105, .top = 315, .width = 1695, .height = 375, .align = A::Center},
    {.name = "Command36", .parent = "Frame11", .kind = K::Button, .text = "读取", .left = 2025,
     .top = 315, .width = 855, .height = 375},

    {.name = "Module_T", .parent = "Frame8", .kind = K::TextBox, .tip = "热电偶冷端温度",
     .left = 240, .top = 360, .width = 1695, .height = 375, .align = A::Center},
    {.name = "Command11", .parent = "Frame8", .kind = K::Button, .text = "读取", .left = 2160,
     .top = 360, .width = 855, .height = 375},

    {.name = "Command43", .parent = "Frame21", .kind = K::Button, .text = "设置", .left = 120,
     .top = 360, .width = 855, .height = 375},
    {.name = "ntcjust", .parent = "Frame21", .kind = K::TextBox, .tip = "冷端温度修正",
     .left = 1080, .top = 360, .width = 855, .height = 375, .align = A::Center},
    {.name = "Command42", .parent = "Frame21", .kind = K::Button, .text = "读取", .left = 2160,
     .top = 360, .width = 855, .height = 375},

    {.name = "Command34", .parent = "Frame4", .kind = K::Button, .text = "设置", .left = 120,
     .top = 360, .width = 855, .height = 375},
    {.name = "sensor_type", .parent = "Frame4", .kind = K::DropDownList,
     .entries = device::kSensorEntries, .tip = "RTD型可选PT100/PT1000,TC型可选8种类型", .left = 1080,
     .top = 360, .width = 975, .height = 330, .fontPt = 10.5},
    {.name = "Command35", .parent = "Frame4", .kind = K::Button, .text = "读取", .left = 2160,
     .top = 360, .width = 855, .height = 375},

    // In the hidden frames.
    {.name = "Command17", .parent = "Frame10", .kind = K::Button, .text = "设置", .left = 120,
     .top = 360, .width = 735, .height = 375},
    {.name = "DEP", .parent = "Frame10", .kind = K::DropDownList, .entries = device::kDePinEntries,
     .tip = "DE脚输出功能", .left = 960, .top = 360, .width = 1215, .height = 300, .fontPt = 9},
    {.name = "Command16", .parent = "Frame10", .kind = K::Button, .text = "读取", .left = 2280,
     .top = 360, .width = 735, .height = 375},

    {.name = "Command30", .parent = "Frame16", .kind = K::Button, .text = "设置", .left = 120,
     .top = 360, .width = 855, .height = 375},
    {.name = "DACOUT_Conversion_H", .parent = "Frame16", .kind = K::TextBox,
     .tip = "可输入一位小数", .left = 1080, .top = 360, .width = 855, .height = 375,
     .align = A::Center},
    {.name = "Command29", .parent = "Frame16", .kind = K::Button, .text = "读取", .left = 2160,
     .top = 360, .width = 855, .height = 375},

    {.name = "Command14", .parent = "Frame9", .kind = K::Button, .text = "设置", .left = 120,
     .top = 360, .width = 855, .height = 375},
    {.name = "DEAT", .parent = "Frame9", .kind = K::TextBox, .tip = "1~255", .left = 1080,
     .top = 360, .width = 975, .height = 375, .align = A::Center},
    {.name = "Command15", .parent = "Frame9", .kind = K::Button, .text = "读取", .left = 2160,
     .top = 360, .width = 855, .height = 375},

    {.name = "Command32", .parent = "Frame17", .kind = K::Button, .text = "设置", .left = 120,
     .top = 360, .width = 855, .height = 375},
    {.name = "DACOUT_Conversion_L", .parent = "Frame17", .kind = K::TextBox,
     .tip = "可输入一位小数", .left = 1080, .top = 360, .width = 855, .height = 375,
     .align = A::Center},
    {.name = "Command31", .parent = "Frame17", .kind = K::Button, .text = "读取", .left = 2160,
     .top = 360, .width = 855, .height = 375},

    {.name = "Command28", .parent = "Frame14", .kind = K::Button, .text = "设置", .left = 120,
     .top = 360, .width = 855, .height = 375},
    {.name = "DEDT", .parent = "Frame14", .kind = K::TextBox, .tip = "1~255", .left = 1080,
     .top = 360, .width = 975, .height = 375, .align = A::Center},
    {.name = "Command18", .parent = "Frame14", .kind = K::Button, .text = "读取", .left = 2160,
     .top = 360, .width = 855, .height = 375},

    {.name = "Command33", .parent = "Frame18", .kind = K::Button, .text = "设置", .left = 120,
     .top = 360, .width = 855, .height = 375},
    {.name = "PWM_PSC", .parent = "Frame18", .kind = K::TextBox, .tip = "1~255", .left = 1080,
     .top = 360, .width = 855, .height = 375, .align = A::Center},
    {.name = "Command37", .parent = "Frame18", .kind = K::Button, .text = "读取", .left = 2160,
     .top = 360, .width = 855, .height = 375},

    {.name = "Command39", .parent = "Frame19", .kind = K::Button, .text = "设置", .left = 120,
     .top = 360, .width = 855, .height = 375},
    {.name = "PWM_DATA", .parent = "Frame19", .kind = K::TextBox, .left = 1080, .top = 360,
     .width = 855, .height = 375, .align = A::Center},
    {.name = "Command40", .parent = "Frame19", .kind = K::Button, .text = "读取", .left = 2160,
     .top = 360, .width = 855, .height = 375},
};

// The splash: outer size, the picture, and the band with its two labels (Label1's text is set by
// the splash's load; labURL's text is the web address and sizes itself to it).
inline constexpr int kSplashWidthTwips = 12015;   // 801 px
// Leaves room below the band, which ends at (9630 + 1005) / 15 = 709 pixels. A change of the
// height alone does not move the band, as its top is a fixed number in the table below.
inline constexpr int kSplashHeightTwips = 10680;  // 712 px
// Already in pixels, unlike the two sizes above, so it must not go through the twips conversions.
// It is one pixel less than the splash's width of 801.
inline constexpr int kSplashPictureWidth = 800;   // px
// The band starts at 9630 / 15 = 642 pixels, so a picture drawn at this height from the top edge
// ends just above it. A taller picture needs the band moved down and the splash made higher.
inline constexpr int kSplashPictureHeight = 641;  // px
inline constexpr double kSplashFontPt = 9;
// Kept apart from the main table, so FindControl("Frame1") returns the main window's frame and not
// this one. The compile-time checks do not read this table: keep the frame before its labels and
// the numbers multiples of 15 by hand. The labels' places count from the band, so Label1 is (9630
// + 270) / 15 = 660 pixels from the top.
inline constexpr ControlRow kSplashLayout[] = {
    {.name = "Frame1", .kind = K::Frame, .text = "版权信息", .left = 0, .top = 9630,
     .width = 12030, .height = 1005, .fontPt = kSplashFontPt},
    {.name = "Label1", .parent = "Frame1", .kind = K::Label, .left = 135, .top = 270,
     .width = 7260, .height = 285, .fontPt = kSplashFontPt},
    {.name = "labURL", .parent = "Frame1", .kind = K::Label, .left = 5190, .top = 540,
     .width = 2160, .height = 180, .fontPt = kSplashFontPt, .align = A::Right},
};

// The row of a control, or nullopt.
std::optional<ControlRow> FindControl(std::string_view name);

// The buttons of the port panel and the monitor, handled by the window itself; every other
// button of the table belongs to the module protocol.
inline constexpr std::string_view kWindowButtons[] = {"cmdOpenPort", "cmdClosePort", "Command23",
                                                      "Command1"};
// Compares the exact name, case included, and does not check that the name belongs to a button.
// False is thus also the answer for "txtMonitor" or an unknown name, so it means a button of the
// module protocol only when the caller already knows it has a button from the table.
bool IsWindowButton(std::string_view name);

}  // namespace window
