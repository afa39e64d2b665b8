// The 温度曲线 window as data: its controls in the order a front end puts them in one row above
// the plot, the choices of its two lists, the series' names and colours, its texts.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "window/curve/Drawing.h"

namespace window::curve {

inline constexpr std::string_view kCurveTitle = "温度曲线";
inline constexpr std::string_view kTemperatureName = "实时温度";
inline constexpr std::string_view kModuleTemperatureName = "模块温度";
inline constexpr Colour kTemperatureColour{200, 0, 0};
inline constexpr Colour kModuleTemperatureColour{0, 0, 200};

struct Choice {
  std::string_view text;
  std::int64_t ms;
};
// How often the window reads the temperature: 0.5 s to an hour.
inline constexpr Choice kIntervals[] = {
    {"0.5 秒", 500},       {"1 秒", 1000},        {"2 秒", 2000},         {"5 秒", 5000},
    {"10 秒", 10000},      {"30 秒", 30000},      {"1 分钟", 60000},      {"5 分钟", 300000},
    {"10 分钟", 600000},   {"30 分钟", 1800000},  {"1 小时", 3600000},
};
inline constexpr int kDefaultInterval = 1;
// How much time the plot shows, ending now.
inline constexpr Choice kSpans[] = {
    {"1 分钟", 60000},        {"10 分钟", 600000},      {"1 小时", 3600000},
    {"8 小时", 8 * 3600000},  {"24 小时", 24 * 3600000},
};
inline constexpr int kDefaultSpan = 1;

enum class CurveCommand {
  Interval,           // list: kIntervals
  Span,               // list: kSpans
  ModuleTemperature,  // check: also read and plot 模块温度
  Pause,              // button: "暂停", then "继续"
  Clear,
  ExportCsv,
  ExportPng,
};
enum class CurveControlKind { List, Check, Button };

struct CurveControl {
  CurveCommand command;
  CurveControlKind kind;
  std::string_view caption;  // a list's caption is a label before it
  int widthPx;               // at 96 dpi
};
inline constexpr CurveControl kCurveControls[] = {
    {CurveCommand::Interval, CurveControlKind::List, "采样间隔", 80},
    {CurveCommand::Span, CurveControlKind::List, "时间范围", 80},
    {CurveCommand::ModuleTemperature, CurveControlKind::Check, "模块温度", 84},
    {CurveCommand::Pause, CurveControlKind::Button, "暂停", 64},
    {CurveCommand::Clear, CurveControlKind::Button, "清除", 64},
    {CurveCommand::ExportCsv, CurveControlKind::Button, "导出 CSV…", 92},
    {CurveCommand::ExportPng, CurveControlKind::Button, "导出 PNG…", 92},
};
inline constexpr std::string_view kResumeCaption = "继续";

// The entries of a list control.
constexpr std::span<const Choice> ChoicesOf(CurveCommand list) {
  if (list == CurveCommand::Interval) return kIntervals;
  if (list == CurveCommand::Span) return kSpans;
  return {};
}

// The window's size at 96 dpi, the plot below the row of controls.
inline constexpr int kCurveWidthPx = 760, kCurveHeightPx = 480, kControlRowPx = 32;

// The status line's texts.
inline constexpr std::string_view kPausedStatus = "已暂停";
inline constexpr std::string_view kPortClosedStatus = "串口未打开";
inline constexpr std::string_view kLineBusyStatus = "串口忙: 全部读取、查找模块或配置的保存、载入进行中";
inline constexpr std::string_view kBadStationStatus = "站地址无效";
inline constexpr std::string_view kAutoSendStatus = "数据来源: 模块自动发送";
inline constexpr std::string_view kPollStatus = "数据来源: 读取, 每 ";  // + "1 秒"
inline constexpr std::string_view kModuleWithheldStatus = "; 模块温度未读取: 自动发送可能已开启";

}  // namespace window::curve
