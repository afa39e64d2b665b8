#include "cli/Apply.h"

#include <ostream>

#include "cli/Output.h"

namespace cli {

namespace {

constexpr std::uint32_t kRebootPauseMs = 600;

const device::Register& HardwareIdRegister() {
  return *device::FindRegisterAt(device::registers::kHardwareId);
}

const profile::ProfileEntry* EntryAt(const std::vector<profile::ProfileEntry>& entries, std::uint16_t address) {
  for (const auto& e : entries) {
    if (e.reg->address == address) return &e;
  }
  return nullptr;
}

}  // namespace

client::Line LineAfter(const std::vector<profile::ProfileEntry>& entries, const client::Line& now) {
  client::Line line = now;
  if (const auto* baud = EntryAt(entries, device::registers::kBaudRate)) {
    line.rate = std::stoi(std::string(device::kBaudEntries[baud->raw]));
  }
  if (const auto* parity = EntryAt(entries, device::registers::kParity)) {
    line.parity = parity->raw == 1 ? client::Parity::Odd
                  : parity->raw == 2 ? client::Parity::Even
                                     : client::Parity::None;
  }
  if (const auto* stop = EntryAt(entries, device::registers::kStopBits)) {
    line.stopBits = stop->raw == 0 ? 1 : 2;
  }
  return line;
}

std::uint8_t StationAfter(const std::vector<profile::ProfileEntry>& entries, std::uint8_t now) {
  const auto* station = EntryAt(entries, device::registers::kStationAddress);
  return station ? static_cast<std::uint8_t>(station->raw) : now;
}

ApplyReport ApplyProfile(Environment& env, Session& session,
                         const std::vector<profile::ProfileEntry>& entries, bool restart,
                         std::ostream* progress) {
  ApplyReport report;
  const std::vector<profile::ProfileEntry> ordered = profile::WriteOrder(entries);
  const Reading id = session.Read(HardwareIdRegister());
  if (!id.result.Ok()) {
    report.failure = "no module answers at " + session.Where() + ": " + id.Problem();
    for (const auto& e : ordered) report.notWritten.push_back(e.reg);
    return report;
  }
  report.hardwareId = id.result.Value();

  for (std::size_t i = 0; i < ordered.size(); ++i) {
    const profile::ProfileEntry& e = ordered[i];
    const WriteReport w = session.Write(*e.reg, e.raw, false);
    if (!w.written) {
      report.failure = std::string(e.reg->name) + "=" + e.value + ": " + w.Problem();
      for (std::size_t j = i; j < ordered.size(); ++j) report.notWritten.push_back(ordered[j].reg);
      if (progress) *progress << "  " << NameAndLabel(*e.reg) << e.value << "  FAILED\n";
      return report;
    }
    report.written.push_back(e.reg);
    if (progress) *progress << "  " << NameAndLabel(*e.reg) << e.value << "  written\n";
  }

  if (restart) {
    const client::Result r = session.WriteFixed(*device::FindFixedCommand("restart"));
    if (!r.Ok()) {
      report.failure = "restart: " + client::Explain(r);
      return report;
    }
    report.restarted = true;
    std::string why;
    if (!session.SetLine(LineAfter(entries, session.Settings().line), why)) {
      report.failure = why;
      return report;
    }
    session.SetStation(StationAfter(entries, session.Settings().station));
    // Give the module its reboot (it hears nothing for about half a second), then ask again
    // and again: a request it could not hear would cost a time-out and its late-reply window.
    env.Pause(kRebootPauseMs);
    const std::uint32_t start = env.Clock().Ticks();
    Reading again;
    while (true) {
      again = session.Read(HardwareIdRegister());
      if (again.result.Ok() || again.result.outcome == client::Outcome::PortLost ||
          env.Interrupted() || env.Clock().Ticks() - start >= kFindAgainMs) {
        break;
      }
    }
    if (!again.result.Ok()) {
      report.failure = "after the restart no module answers at " + session.Where() + ": " +
                       again.Problem();
      return report;
    }
    if (again.result.Value() != *report.hardwareId) {
      report.failure = "after the restart another module (hardware ID " +
                       std::to_string(again.result.Value()) + ") answers at " + session.Where();
      return report;
    }
  }
  report.where = session.Where();

  for (const auto& e : ordered) {
    if (!e.reg->Readable()) continue;
    const Reading back = session.Read(*e.reg);
    if (!back.result.Ok()) {
      report.failure = "verifying " + std::string(e.reg->name) + ": " + back.Problem();
      return report;
    }
    if (back.result.Value() != e.raw) {
      report.mismatches.push_back(std::string(e.reg->name) + ": wrote " + e.value +
                                  ", read back " + back.shown.text);
    }
  }
  report.ok = report.mismatches.empty();
  return report;
}

}  // namespace cli
