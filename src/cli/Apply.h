// Applying a profile to the module on an open session: the core of `apply` and `provision`.
// Module settings first, line settings last; optionally a restart, after which the module is
// found again at its new line settings and station; then every value is read back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/Environment.h"
#include "profile/Profile.h"
#include "cli/Session.h"

namespace cli {

struct ApplyReport {
  bool ok = false;
  std::optional<std::uint16_t> hardwareId;  // of the module, read before anything is written
  std::vector<const device::Register*> written;
  std::vector<const device::Register*> notWritten;  // after a failure
  std::vector<std::string> mismatches;             // "name: read back X"
  std::string failure;  // what stopped the run; "" when it ran to the end
  bool restarted = false;
  std::string where;  // where the module was verified
};

// Progress lines go to progress when it is set (one per setting written).
ApplyReport ApplyProfile(Environment& env, Session& session,
                         const std::vector<profile::ProfileEntry>& entries, bool restart,
                         std::ostream* progress);

// The line settings and station the module has after a restart with entries applied.
client::Line LineAfter(const std::vector<profile::ProfileEntry>& entries, const client::Line& now);
std::uint8_t StationAfter(const std::vector<profile::ProfileEntry>& entries, std::uint8_t now);

// How long a restarted module is given to answer again, in ms.
inline constexpr std::uint32_t kFindAgainMs = 10'000;

}  // namespace cli
