// The simulated TW17's own register map: addresses, guard values, the value lists that some
// registers index, and what each register accepts. Data only; the model walks these tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace sim {

namespace reg {
inline constexpr std::uint16_t kTemperature = 0x0000;           // tenths of a degree, measured
inline constexpr std::uint16_t kStation = 0x0001;               // takes effect at the next boot
inline constexpr std::uint16_t kReserved = 0x0002;              // reads 0; fills the block 0..4
inline constexpr std::uint16_t kBaudIndex = 0x0003;             // index into kBaudRates, next boot
inline constexpr std::uint16_t kSensorCorrection = 0x0004;      // signed tenths
inline constexpr std::uint16_t kModuleTemperature = 0x0005;     // cold junction, tenths, measured
inline constexpr std::uint16_t kColdJunctionCorrection = 0x0006;  // signed tenths
inline constexpr std::uint16_t kSensorType = 0x0007;            // a code of kSensorCodes
inline constexpr std::uint16_t kStopIndex = 0x0008;             // 0 "1.0", 1 "1.5", 2 "2.0"; next boot
inline constexpr std::uint16_t kParityIndex = 0x0009;           // 0 none, 1 odd, 2 even; next boot
inline constexpr std::uint16_t kAutoSend = 0x000E;              // 1 on, 0 off
inline constexpr std::uint16_t kAutoSendInterval = 0x000F;      // tenths of a second, 1..255
inline constexpr std::uint16_t kAutoSendProtocol = 0x0010;      // 0 "协议1", 1 "协议2"
inline constexpr std::uint16_t kHardwareId = 0x0021;            // fixed per module
inline constexpr std::uint16_t kRestart = 0x0025;               // write kRestartGuard to reboot
inline constexpr std::uint16_t kResistance = 0x0050;            // tenths of an ohm, measured
inline constexpr std::uint16_t kReset = 0x0109;                 // write kResetGuard, early only
inline constexpr std::uint16_t kSettingMode = 0x010A;           // 1 in setting mode, 0 not
inline constexpr std::uint16_t kDePin = 0x010B;                 // function of the DE pin, 0..4
inline constexpr std::uint16_t kDeLead = 0x010C;                // microseconds
inline constexpr std::uint16_t kDeLag = 0x010D;                 // microseconds
inline constexpr std::uint16_t kPwmPrescaler = 0x010E;
inline constexpr std::uint16_t kPwmValue = 0x01A4;
inline constexpr std::uint16_t kPwmUpper = 0x021C;              // signed tenths
inline constexpr std::uint16_t kPwmLower = 0x0230;              // signed tenths
}  // namespace reg

inline constexpr std::uint16_t kRestartGuard = 0x55AA;
inline constexpr std::uint16_t kResetGuard = 0xAA55;

// Rates of the baud-index register, in the order of the tool's list.
inline constexpr std::array<std::int32_t, 12> kBaudRates{
    300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 43000, 56000, 57600, 115200};
inline constexpr std::uint16_t kDefaultBaudIndex = 5;  // 9600

// Index of rate in kBaudRates; nullopt for a rate the module cannot run at.
constexpr std::optional<std::uint16_t> BaudIndexOf(std::int32_t rate) {
  for (std::size_t i = 0; i < kBaudRates.size(); ++i) {
    if (kBaudRates[i] == rate) return static_cast<std::uint16_t>(i);
  }
  return std::nullopt;
}

// Sensor type codes the module knows.
inline constexpr std::uint16_t kSensorPt100 = 0x00;
inline constexpr std::uint16_t kSensorPt1000 = 0x01;
inline constexpr std::uint16_t kSensorK = 0x10;
inline constexpr std::uint16_t kSensorRes = 0x1E;
inline constexpr std::array<std::uint16_t, 11> kSensorCodes{
    0x00, 0x01, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x1E};

// What a register takes from a function 06 write.
enum class Access : std::uint8_t {
  ReadOnly,     // measured or fixed; a write is answered with exception 02
  Any,          // any 16-bit value is stored
  Range,        // minValue..maxValue, otherwise exception 03
  SensorCode,   // one of kSensorCodes, otherwise exception 03
  Guard,        // only its guard value, otherwise exception 03; nothing is stored
};

struct RegisterInfo {
  std::uint16_t address;
  Access access;
  std::uint16_t minValue;
  std::uint16_t maxValue;
};

// Every register the module has, in address order. Reading any of them works; a read that
// touches an address not listed is answered with exception 02.
inline constexpr std::array<RegisterInfo, 25> kRegisters{{
    {reg::kTemperature, Access::ReadOnly, 0, 0},
    {reg::kStation, Access::Range, 1, 247},
    {reg::kReserved, Access::ReadOnly, 0, 0},
    {reg::kBaudIndex, Access::Range, 0, 11},
    {reg::kSensorCorrection, Access::Any, 0, 0},
    {reg::kModuleTemperature, Access::ReadOnly, 0, 0},
    {reg::kColdJunctionCorrection, Access::Any, 0, 0},
    {reg::kSensorType, Access::SensorCode, 0, 0},
    {reg::kStopIndex, Access::Range, 0, 2},
    {reg::kParityIndex, Access::Range, 0, 2},
    {reg::kAutoSend, Access::Range, 0, 1},
    {reg::kAutoSendInterval, Access::Range, 1, 255},
    {reg::kAutoSendProtocol, Access::Range, 0, 1},
    {reg::kHardwareId, Access::ReadOnly, 0, 0},
    {reg::kRestart, Access::Guard, kRestartGuard, kRestartGuard},
    {reg::kResistance, Access::ReadOnly, 0, 0},
    {reg::kReset, Access::Guard, kResetGuard, kResetGuard},
    {reg::kSettingMode, Access::Range, 0, 1},
    {reg::kDePin, Access::Range, 0, 4},
    {reg::kDeLead, Access::Any, 0, 0},
    {reg::kDeLag, Access::Any, 0, 0},
    {reg::kPwmPrescaler, Access::Any, 0, 0},
    {reg::kPwmValue, Access::Any, 0, 0},
    {reg::kPwmUpper, Access::Any, 0, 0},
    {reg::kPwmLower, Access::Any, 0, 0},
}};

// Position of address in kRegisters; nullopt when the module has no such register.
constexpr std::optional<std::size_t> RegisterSlot(std::uint16_t address) {
  for (std::size_t i = 0; i < kRegisters.size(); ++i) {
    if (kRegisters[i].address == address) return i;
  }
  return std::nullopt;
}

}  // namespace sim
