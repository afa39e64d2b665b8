// The simulated module keeps its own register map, as a real module's firmware would; the tool
// and the simulator must still agree on every address and guard value, or the end-to-end tests
// would prove nothing.
#include <gtest/gtest.h>

#include "device/RegisterMap.h"
#include "sim/Registers.h"

namespace {

namespace dev = device::registers;

TEST(RegisterAgreement, ToolAndSimulatorUseTheSameAddressesAndGuards) {
  const std::pair<std::uint16_t, std::uint16_t> pairs[] = {
      {dev::kTemperature, sim::reg::kTemperature},
      {dev::kStationAddress, sim::reg::kStation},
      {dev::kBaudRate, sim::reg::kBaudIndex},
      {dev::kSensorCorrection, sim::reg::kSensorCorrection},
      {dev::kModuleTemperature, sim::reg::kModuleTemperature},
      {dev::kColdJunctionCorrection, sim::reg::kColdJunctionCorrection},
      {dev::kSensorType, sim::reg::kSensorType},
      {dev::kStopBits, sim::reg::kStopIndex},
      {dev::kParity, sim::reg::kParityIndex},
      {dev::kAutoSend, sim::reg::kAutoSend},
      {dev::kAutoSendInterval, sim::reg::kAutoSendInterval},
      {dev::kAutoSendProtocol, sim::reg::kAutoSendProtocol},
      {dev::kHardwareId, sim::reg::kHardwareId},
      {dev::kRestart, sim::reg::kRestart},
      {dev::kResistance, sim::reg::kResistance},
      {dev::kResetCommParams, sim::reg::kReset},
      {dev::kSettingMode, sim::reg::kSettingMode},
      {dev::kDePinFunction, sim::reg::kDePin},
      {dev::kDeLeadTime, sim::reg::kDeLead},
      {dev::kDeLagTime, sim::reg::kDeLag},
      {dev::kPwmPrescaler, sim::reg::kPwmPrescaler},
      {dev::kPwmValue, sim::reg::kPwmValue},
      {dev::kPwmUpperTemperature, sim::reg::kPwmUpper},
      {dev::kPwmLowerTemperature, sim::reg::kPwmLower},
      {dev::kRestartGuard, sim::kRestartGuard},
      {dev::kResetGuard, sim::kResetGuard},
  };
  for (const auto& [tool, module] : pairs) EXPECT_EQ(tool, module);
}

TEST(RegisterAgreement, SensorCodesOfTheListAreTheModulesCodes) {
  // The tool's table has one more code (0x1F, no list entry); the first eleven must match.
  ASSERT_EQ(dev::kSensorTypeCount, static_cast<int>(sim::kSensorCodes.size()) + 1);
  for (std::size_t i = 0; i < sim::kSensorCodes.size(); ++i) {
    EXPECT_EQ(dev::kSensorTypeCodes[i], sim::kSensorCodes[i]) << i;
  }
}

}  // namespace
