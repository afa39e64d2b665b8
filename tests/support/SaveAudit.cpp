/*
 * Compares the text of a saved profile with a snapshot of the peer's registers. The constructor
 * takes that snapshot, so it must run before the save starts. Check then gathers one raw value per
 * register from the header, the comments and the NAME=VALUE lines, and tests each against the
 * snapshot and against the peer's present count of answered reads. The peer is kept by reference
 * and must outlive the audit.
 */
#include "support/SaveAudit.h"

#include <cstdio>
#include <sstream>

#include "device/Catalogue.h"
#include "profile/Profile.h"

namespace testsupport {

SaveAudit::SaveAudit(const MisbehavingPeer& peer) : peer_(peer) {
  for (const device::Register& r : device::kRegisters) {
    holds_[r.address] = peer.Holds(r.address);
    asked_[r.address] = peer.ReadsAnswered(r.address);
  }
}

SavedFileCheck SaveAudit::Check(std::string_view text, const std::string& path,
                                const std::vector<std::uint16_t>& required) const {
  SavedFileCheck check;
  const auto fault = [&](const std::string& what) { check.faults.push_back(path + ": " + what); };
  std::map<std::uint16_t, std::uint16_t> saved;
  const auto take = [&](std::uint16_t address, std::uint16_t raw) {
    // A register given twice is a fault, and the later value is the one compared below.
    if (saved.count(address)) fault(std::string(device::FindRegisterAt(address)->name) + " twice");
    saved[address] = raw;
  };
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("# TW17 profile saved by")) {
      const auto at = line.find("hardware ID ");
      if (at != std::string::npos) {
        // "hardware ID " is 12 characters long, so stoul starts right at the number, read as
        // decimal.
        take(device::registers::kHardwareId, static_cast<std::uint16_t>(std::stoul(line.substr(at + 12))));
      }
      continue;
    }
    // "# NAME: the module holds TEXT (0xHHHH)...": a setting no profile line writes back.
    if (line.starts_with("# ")) {
      const auto colon = line.find(": the module holds ");
      const auto hex = line.find("(0x");
      if (colon == std::string::npos || hex == std::string::npos) continue;
      // In "# NAME: the module holds" the colon is at index 6, so substr(2, 4) gives NAME.
      const device::Register* r = device::FindRegister(line.substr(2, colon - 2));
      if (r == nullptr) {
        fault("a comment on an unknown register: " + line);
        continue;
      }
      take(r->address, static_cast<std::uint16_t>(std::stoul(line.substr(hex + 3, 4), nullptr, 16)));
    }
  }
  // The NAME=VALUE lines as apply and 载入配置… take them.
  std::vector<std::string> errors;
  const auto entries = profile::ParseProfile(text, path, errors);
  if (!entries) {
    fault("not a profile: " + (errors.empty() ? std::string() : errors.front()));
    // Without entries the value and missing-register checks are skipped; faults found so far are
    // still returned.
    return check;
  }
  for (const profile::ProfileEntry& e : *entries) take(e.reg->address, e.raw);
  for (const std::uint16_t address : required) {
    if (!saved.count(address)) fault(std::string(device::FindRegisterAt(address)->name) + " missing");
  }
  for (const auto& [address, raw] : saved) {
    const std::string name(device::FindRegisterAt(address)->name);
    const std::uint16_t holds = holds_.at(address);
    if (raw != holds) {
      ++check.wrongValues;
      char what[96];
      std::snprintf(what, sizeof what, "%s 0x%04X, the module holds 0x%04X", name.c_str(), raw, holds);
      fault(what);
    }
    // Equal counts mean no answer since the constructor ran; even a matching value is then a
    // fault.
    if (peer_.ReadsAnswered(address) == asked_.at(address)) {
      fault(name + " saved, its read never answered in this save");
    }
  }
  return check;
}

}  // namespace testsupport
