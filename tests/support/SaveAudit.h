// The campaigns' check of a profile file a save wrote (tw17ctl save, the window's 保存配置…),
// against the misbehaving far end of support/MisbehavingPeer. Every value the file holds (a
// NAME=VALUE line, a "# NAME: the module holds ... (0xHHHH)" comment, the header's hardware ID)
// must be what the far end holds and must have been answered by it since the save began: a
// value whose read it never answered in that save is not its reply, even where it happens to
// be right. Each register the save must write is there, once.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/MisbehavingPeer.h"

namespace testsupport {

struct SavedFileCheck {
  int wrongValues = 0;              // values that are not what the far end holds
  std::vector<std::string> faults;  // "PATH: what", the wrong values among them
  // A file written while any of these holds is a false success.
  bool Bad() const { return !faults.empty(); }
};

class SaveAudit {
 public:
  // Notes, as a save begins, what peer holds and how many reads of each register it answered.
  explicit SaveAudit(const MisbehavingPeer& peer);

  // text: the file the save wrote at path; required: the registers it must hold.
  SavedFileCheck Check(std::string_view text, const std::string& path,
                       const std::vector<std::uint16_t>& required) const;

 private:
  const MisbehavingPeer& peer_;
  std::map<std::uint16_t, std::uint16_t> holds_;
  std::map<std::uint16_t, std::uint64_t> asked_;
};

}  // namespace testsupport
