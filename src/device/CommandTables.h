// The read side and the write side of the register map as the window's buttons use them: one
// row per button. device::Protocol walks these tables; nothing else holds per-button behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "device/Decoding.h"
#include "device/RegisterMap.h"

namespace device {

// What a read button puts into its target before it sends.
enum class Clear {
  Nothing,
  EmptyText,    // ""
  SpaceText,    // " "
  NoSelection,  // list index -1
};

struct ReadCommand {
  std::string_view button;
  std::uint16_t reg;
  int kind;  // ReplyKind the button sets
  Clear clear;
  Decoding decoding;
  std::string_view target;
};

enum class ValueSource { Fixed, FieldText, ListSelection };

enum class WriteEncoding {
  Fixed,           // the row's fixed value
  ListIndex,       // 00, selected index
  SensorTypeCode,  // 00, ListIndex_to_type of the selected index
  SplitListIndex,  // split number of the selected index
  SplitNumber,     // split number of the field's number, 0..65535
  Tenths,          // field's number x 10, 16-bit two's complement
  SignedInteger,   // field's number, 16-bit two's complement
};

struct WriteCommand {
  std::string_view button;
  std::uint16_t reg;
  ValueSource source;
  std::string_view control;  // field or list the value comes from; empty for fixed values
  std::uint16_t fixedValue;
  WriteEncoding encoding;
  int kind;  // ReplyKind the button sets
  bool selectionRequired;
};

// ReplyKind of the reset of the communication parameters, whose echo is confirmed.
inline constexpr int kResetConfirmKind = 4;

inline constexpr ReadCommand kReadCommands[] = {
    {"Command8", registers::kTemperature, 2, Clear::EmptyText, Decoding::SignedTenthsErrorMarker,
     "TC"},
    {"Command20", registers::kStationAddress, 9, Clear::SpaceText, Decoding::Unsigned16,
     "fhGPRSaddr"},
    {"Command7", registers::kBaudRate, 10, Clear::NoSelection, Decoding::LowByteListIndex, "bt"},
    {"Command10", registers::kSensorCorrection, 31, Clear::EmptyText, Decoding::SignedTenths,
     "tadjust"},
    {"Command11", registers::kModuleTemperature, 3, Clear::EmptyText,
     Decoding::SignedTenthsErrorMarker, "Module_T"},
    {"Command42", registers::kColdJunctionCorrection, 18, Clear::Nothing, Decoding::SignedTenths,
     "ntcjust"},
    {"Command35", registers::kSensorType, 36, Clear::NoSelection, Decoding::SensorType,
     "sensor_type"},
    {"Command65", registers::kStopBits, 50, Clear::NoSelection, Decoding::LowByteListIndex,
     "usart_stop"},
    {"Command55", registers::kParity, 51, Clear::NoSelection, Decoding::LowByteListIndex,
     "usart_PS"},
    {"Command2", registers::kAutoSend, 5, Clear::Nothing, Decoding::AutoSendColour, "autosenden"},
    {"Command26", registers::kAutoSendInterval, 7, Clear::EmptyText, Decoding::LowByteText,
     "SNEDTIME"},
    {"Command24", registers::kAutoSendProtocol, 6, Clear::Nothing, Decoding::LowByteListIndex,
     "protocol"},
    {"Command36", registers::kHardwareId, 8, Clear::SpaceText, Decoding::Unsigned16, "random_ID"},
    {"Command41", registers::kResistance, 19, Clear::EmptyText, Decoding::Unsigned16, "RESDATA"},
    {"Command16", registers::kDePinFunction, 11, Clear::NoSelection, Decoding::LowByteListIndex,
     "DEP"},
    {"Command15", registers::kDeLeadTime, 12, Clear::SpaceText, Decoding::LowByteText, "DEAT"},
    {"Command18", registers::kDeLagTime, 13, Clear::SpaceText, Decoding::LowByteText, "DEDT"},
    {"Command37", registers::kPwmPrescaler, 16, Clear::EmptyText, Decoding::LowByteText, "PWM_PSC"},
    {"Command40", registers::kPwmValue, 17, Clear::EmptyText, Decoding::Unsigned16, "PWM_DATA"},
    {"Command29", registers::kPwmUpperTemperature, 14, Clear::EmptyText, Decoding::SignedTenths,
     "DACOUT_Conversion_H"},
    {"Command31", registers::kPwmLowerTemperature, 15, Clear::EmptyText, Decoding::SignedTenths,
     "DACOUT_Conversion_L"},
};

inline constexpr WriteCommand kWriteCommands[] = {
    // Set buttons with a field.
    {"Command21", registers::kStationAddress, ValueSource::FieldText, "fhGPRSaddr", 0,
     WriteEncoding::SplitNumber, 0, false},
    {"Command9", registers::kSensorCorrection, ValueSource::FieldText, "tadjust", 0,
     WriteEncoding::Tenths, 0, false},
    {"Command43", registers::kColdJunctionCorrection, ValueSource::FieldText, "ntcjust", 0,
     WriteEncoding::Tenths, 0, false},
    {"Command27", registers::kAutoSendInterval, ValueSource::FieldText, "SNEDTIME", 0,
     WriteEncoding::SplitNumber, 0, false},
    {"Command14", registers::kDeLeadTime, ValueSource::FieldText, "DEAT", 0,
     WriteEncoding::SplitNumber, 0, false},
    {"Command28", registers::kDeLagTime, ValueSource::FieldText, "DEDT", 0,
     WriteEncoding::SplitNumber, 0, false},
    {"Command33", registers::kPwmPrescaler, ValueSource::FieldText, "PWM_PSC", 0,
     WriteEncoding::SplitNumber, 0, false},
    {"Command39", registers::kPwmValue, ValueSource::FieldText, "PWM_DATA", 0,
     WriteEncoding::SignedInteger, 0, false},
    {"Command30", registers::kPwmUpperTemperature, ValueSource::FieldText, "DACOUT_Conversion_H", 0,
     WriteEncoding::Tenths, 0, false},
    {"Command32", registers::kPwmLowerTemperature, ValueSource::FieldText, "DACOUT_Conversion_L", 0,
     WriteEncoding::Tenths, 0, false},
    // Set buttons with a list; each needs a selection.
    {"Command6", registers::kBaudRate, ValueSource::ListSelection, "bt", 0,
     WriteEncoding::ListIndex, 0, true},
    {"Command34", registers::kSensorType, ValueSource::ListSelection, "sensor_type", 0,
     WriteEncoding::SensorTypeCode, 0, true},
    {"Command64", registers::kStopBits, ValueSource::ListSelection, "usart_stop", 0,
     WriteEncoding::ListIndex, 0, true},
    {"Command60", registers::kParity, ValueSource::ListSelection, "usart_PS", 0,
     WriteEncoding::ListIndex, 0, true},
    {"Command17", registers::kDePinFunction, ValueSource::ListSelection, "DEP", 0,
     WriteEncoding::ListIndex, 0, true},
    // No selection would write 00 FF, which the module would take as protocol 255.
    {"Command3", registers::kAutoSendProtocol, ValueSource::ListSelection, "protocol", 0,
     WriteEncoding::SplitListIndex, 0, true},
    // Fixed commands.
    {"Command13", registers::kSettingMode, ValueSource::Fixed, "", 0x0001, WriteEncoding::Fixed, 0,
     false},
    {"Command12", registers::kSettingMode, ValueSource::Fixed, "", 0x0000, WriteEncoding::Fixed, 0,
     false},
    {"Command19", registers::kAutoSend, ValueSource::Fixed, "", 0x0001, WriteEncoding::Fixed, 0,
     false},
    {"Command22", registers::kAutoSend, ValueSource::Fixed, "", 0x0000, WriteEncoding::Fixed, 0,
     false},
    {"Command38", registers::kRestart, ValueSource::Fixed, "", registers::kRestartGuard,
     WriteEncoding::Fixed, 0, false},
    {"Command25", registers::kResetCommParams, ValueSource::Fixed, "", registers::kResetGuard,
     WriteEncoding::Fixed, kResetConfirmKind, false},
};

inline constexpr std::size_t kReadCommandCount = std::size(kReadCommands);
inline constexpr std::size_t kWriteCommandCount = std::size(kWriteCommands);

}  // namespace device
