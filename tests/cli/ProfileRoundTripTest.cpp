// save then apply through tw17ctl over the whole catalogue.
#include "CliRig.h"
#include "RegisterBank.h"
#include "profile/Profile.h"

#include <gtest/gtest.h>

namespace {

// Values a module may hold in each register: the limits' edges and just past them, a factory
// zero, the error marker's bits, high bytes a low-byte read leaves out, list indexes without an
// entry, every bit set.
constexpr std::uint16_t kHeldValues[] = {0,      1,      2,      5,      0x0A,   0x10,
                                         0x1E,   0x1F,   0x7F,   0x80,   0xF7,   0xF8,
                                         0xFF,   0x0100, 0x0105, 0x7FFF, 0x8000, 0xF800,
                                         0xFF7F, 0xFF80, 0xFFFB, 0xFFFF};

}  // namespace

namespace clitest {
namespace {

// save then apply over the whole catalogue: whatever the module holds, the profile save writes
// applies with exit status 0 and leaves every register as it was.
TEST_F(CliTest, EveryProfileSaveWritesAppliesBackUnchanged) {
  RegisterBank bank(library, 1);
  library.AddPort(1);  // listed
  std::vector<const device::Register*> settings;
  for (const auto& r : device::kRegisters) {
    if (profile::IsProfileSetting(r)) settings.push_back(&r);
  }
  bank.Set(1, device::registers::kHardwareId, 4711);
  int commented = 0;
  for (std::size_t round = 0; round < std::size(kHeldValues); ++round) {
    // Each register gets another of the held values in each round.
    for (std::size_t i = 0; i < settings.size(); ++i) {
      bank.Set(1, settings[i]->address, kHeldValues[(round + i) % std::size(kHeldValues)]);
    }
    bank.Set(1, device::registers::kStationAddress, 1);  // else the module were out of reach
    const auto before = bank.Of(1);
    env.files.erase("p.txt");
    const RunResult save = Run({"save", "p.txt"});
    ASSERT_EQ(save.status, 0) << save.err;
    const std::string profile = env.files["p.txt"];
    SCOPED_TRACE(profile);
    for (std::size_t at = profile.find("\n# "); at != std::string::npos;
         at = profile.find("\n# ", at + 1)) {
      ++commented;
    }
    const RunResult apply = Run({"apply", "p.txt"});
    ASSERT_EQ(apply.status, 0) << apply.err;
    EXPECT_EQ(bank.Of(1), before);
  }
  EXPECT_GT(commented, 20);  // the odd values were met, and kept out of the profile
}

}  // namespace
}  // namespace clitest
