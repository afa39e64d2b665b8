// The simulated module keeps its own register map, as a real module's firmware would; the tool
// and the simulator must still agree on every register of the catalogue, or the end-to-end
// tests would prove nothing.
#include <gtest/gtest.h>

#include <string>

#include "device/Catalogue.h"
#include "sim/Registers.h"

namespace {

bool WrittenByFixedCommand(std::uint16_t address) {
  for (const device::FixedCommand& f : device::kFixedCommands) {
    if (f.address == address) return true;
  }
  return false;
}

TEST(RegisterAgreement, EveryCatalogueRegisterIsTheSimulatorsAndTakesWhatTheToolWrites) {
  for (const device::Register& r : device::kRegisters) {
    SCOPED_TRACE(std::string(r.name));
    const auto slot = sim::RegisterSlot(r.address);
    ASSERT_TRUE(slot.has_value()) << "the simulator lacks register " << r.address;
    const sim::RegisterInfo& info = sim::kRegisters[*slot];
    // What the tool writes the module takes; what the tool only reads is measured or fixed.
    const bool written = r.HasSetButton() || WrittenByFixedCommand(r.address);
    EXPECT_EQ(info.access == sim::Access::ReadOnly, !written);
    // A list register takes exactly the indexes of its entries.
    if (r.IsList() && r.write.encoding != device::WriteEncoding::SensorTypeCode) {
      EXPECT_EQ(info.access, sim::Access::Range);
      EXPECT_EQ(info.minValue, 0);
      EXPECT_EQ(info.maxValue, r.entries.size() - 1);
    }
    // A stated range must be one the module takes whole.
    if (r.limit.range && info.access == sim::Access::Range) {
      EXPECT_LE(info.minValue, r.limit.min);
      EXPECT_GE(info.maxValue, r.limit.max);
    }
  }
}

TEST(RegisterAgreement, FixedCommandsWriteWhatTheSimulatorTakes) {
  for (const device::FixedCommand& f : device::kFixedCommands) {
    SCOPED_TRACE(std::string(f.name));
    const auto slot = sim::RegisterSlot(f.address);
    ASSERT_TRUE(slot.has_value());
    const sim::RegisterInfo& info = sim::kRegisters[*slot];
    ASSERT_NE(info.access, sim::Access::ReadOnly);
    if (info.access == sim::Access::Guard || info.access == sim::Access::Range) {
      EXPECT_LE(info.minValue, f.value);
      EXPECT_GE(info.maxValue, f.value);
    }
  }
  EXPECT_EQ(device::registers::kRestartGuard, sim::kRestartGuard);
  EXPECT_EQ(device::registers::kResetGuard, sim::kResetGuard);
}

TEST(RegisterAgreement, BaudEntriesAreTheSimulatorsRates) {
  ASSERT_EQ(std::size(device::kBaudEntries), sim::kBaudRates.size());
  for (std::size_t i = 0; i < sim::kBaudRates.size(); ++i) {
    EXPECT_EQ(std::string(device::kBaudEntries[i]), std::to_string(sim::kBaudRates[i])) << i;
  }
  EXPECT_EQ(device::kFallbackBaudIndex, sim::kDefaultBaudIndex);
}

TEST(RegisterAgreement, SensorCodesOfTheListAreTheModulesCodes) {
  // The tool's table has one more code (0x1F, no list entry); the listed ones must match.
  ASSERT_EQ(std::size(device::kSensorEntries), sim::kSensorCodes.size());
  for (std::size_t i = 0; i < sim::kSensorCodes.size(); ++i) {
    EXPECT_EQ(device::registers::kSensorTypeCodes[i], sim::kSensorCodes[i]) << i;
  }
}

}  // namespace
