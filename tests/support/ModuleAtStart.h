// What tw17-sim's module shows as it starts (station 1, 9600 8N1, a K thermocouple, no
// corrections, auto-send off every 1.0 s with protocol 1), for the end-to-end tests of both
// programs (tests/e2e against the Qt window, tests/ui_win32 against tw17.exe under Wine).
#pragma once

#include <string_view>

namespace e2e {

// What the simulated module measures (with no correction), in degrees and tenths of an ohm:
// 25.0 and 26.2 degrees with a slow drift of at most 1.5 and 0.5 and a tenth of noise; a K
// thermocouple loop of 5.2 ohm and a 150 ohm resistor for "RES", each with a tenth of noise.
inline constexpr double kTemperatureLo = 23.4, kTemperatureHi = 26.6;
inline constexpr double kModuleTemperatureLo = 25.6, kModuleTemperatureHi = 26.8;
inline constexpr int kLoopResistanceLo = 51, kLoopResistanceHi = 53;
inline constexpr int kResResistanceLo = 1499, kResResistanceHi = 1501;

inline constexpr std::string_view kReceivedLine = "接收: \r\n";
inline constexpr std::string_view kSentLine = "发送: \r\n";

// Each visible read button, the field it fills and what the field shows: an exact text, or a
// number within [lo, hi] (tenths for temperatures), the module's hardware ID, or the auto-send
// indicator's colour.
struct ExpectedRead {
  enum Kind { Exact, Tenths, Whole, HardwareId, Indicator };
  std::string_view button;
  std::string_view field;
  Kind kind;
  std::string_view text = {};
  double lo = 0, hi = 0;
};

inline constexpr ExpectedRead kExpectedReads[] = {
    {"Command8", "TC", ExpectedRead::Tenths, {}, kTemperatureLo, kTemperatureHi},
    {"Command11", "Module_T", ExpectedRead::Tenths, {}, kModuleTemperatureLo, kModuleTemperatureHi},
    {"Command41", "RESDATA", ExpectedRead::Whole, {}, kLoopResistanceLo, kLoopResistanceHi},
    {"Command20", "fhGPRSaddr", ExpectedRead::Exact, "1"},
    {"Command7", "bt", ExpectedRead::Exact, "9600"},
    {"Command10", "tadjust", ExpectedRead::Exact, "0"},
    {"Command42", "ntcjust", ExpectedRead::Exact, "0"},
    {"Command35", "sensor_type", ExpectedRead::Exact, "K"},
    {"Command65", "usart_stop", ExpectedRead::Exact, "1.0"},
    {"Command55", "usart_PS", ExpectedRead::Exact, "NONE"},
    {"Command26", "SNEDTIME", ExpectedRead::Exact, "10"},
    {"Command24", "protocol", ExpectedRead::Exact, "协议1"},
    {"Command36", "random_ID", ExpectedRead::HardwareId},
    {"Command2", "autosenden", ExpectedRead::Indicator},  // auto-send off: black
};

}  // namespace e2e
