// The TW17 module's holding registers (16-bit addresses), the two guard values and the sensor
// type codes: the numbers the catalogue, the decodings and the client share. The function codes
// are the frame codec's (codec/RtuFrames.h). The simulated module keeps its own copy of the map
// (sim/Registers.h), checked against the catalogue by the agreement test, so that a mistake here
// is not silently shared by both sides of the line.
#pragma once

#include <cstdint>

namespace device::registers {

// Read and write side (both unless marked).
inline constexpr std::uint16_t kTemperature = 0x0000;            // read only, signed tenths
inline constexpr std::uint16_t kStationAddress = 0x0001;
inline constexpr std::uint16_t kBaudRate = 0x0003;               // index into kBaudEntries
inline constexpr std::uint16_t kSensorCorrection = 0x0004;       // signed tenths
inline constexpr std::uint16_t kModuleTemperature = 0x0005;      // read only, signed tenths
inline constexpr std::uint16_t kColdJunctionCorrection = 0x0006; // signed tenths
inline constexpr std::uint16_t kSensorType = 0x0007;             // one of kSensorTypeCodes
inline constexpr std::uint16_t kStopBits = 0x0008;               // index into kStopBitsEntries
inline constexpr std::uint16_t kParity = 0x0009;                 // index into kParityEntries
inline constexpr std::uint16_t kAutoSend = 0x000E;               // 1 on, 0 off
inline constexpr std::uint16_t kAutoSendInterval = 0x000F;       // tenths of a second
inline constexpr std::uint16_t kAutoSendProtocol = 0x0010;       // index into kProtocolEntries
inline constexpr std::uint16_t kHardwareId = 0x0021;             // read only
inline constexpr std::uint16_t kRestart = 0x0025;                // write only, kRestartGuard
inline constexpr std::uint16_t kResistance = 0x0050;             // read only
inline constexpr std::uint16_t kResetCommParams = 0x0109;        // write only, kResetGuard
inline constexpr std::uint16_t kSettingMode = 0x010A;            // write only, 1 enter, 0 leave
inline constexpr std::uint16_t kDePinFunction = 0x010B;          // index into kDePinEntries
inline constexpr std::uint16_t kDeLeadTime = 0x010C;             // microseconds
inline constexpr std::uint16_t kDeLagTime = 0x010D;              // microseconds
inline constexpr std::uint16_t kPwmPrescaler = 0x010E;
inline constexpr std::uint16_t kPwmValue = 0x01A4;
inline constexpr std::uint16_t kPwmUpperTemperature = 0x021C;    // signed tenths
inline constexpr std::uint16_t kPwmLowerTemperature = 0x0230;    // signed tenths

// Written by the restart and reset commands. Distinct, and neither 0 nor 1, so that a stray
// on/off write can never restart the module or reset its line settings.
inline constexpr std::uint16_t kRestartGuard = 0x55AA;
inline constexpr std::uint16_t kResetGuard = 0xAA55;

// The module's marker for a failed temperature measurement (-2048 as a signed register).
inline constexpr std::uint16_t kTemperatureError = 0xF800;

// Sensor type code of each entry index of the sensor type; index 11 has a code but no entry.
inline constexpr int kSensorTypeCount = 12;
inline constexpr std::uint8_t kSensorTypeCodes[kSensorTypeCount] = {
    0x00, 0x01, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x1E, 0x1F};

}  // namespace device::registers
