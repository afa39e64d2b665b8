// save, apply and provision.
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Apply.h"
#include "cli/Commands.h"
#include "cli/Csv.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "profile/Profile.h"
#include "cli/Session.h"
#include "profile/ScriptValues.h"
#include "version/Version.h"

namespace cli {

namespace {

// Joins register names with single spaces. An empty list gives "(none)", so the written and
// not-written lines of a stopped apply are never left blank.
std::string Names(const std::vector<const device::Register*>& regs) {
  std::string text;
  for (const auto* r : regs) text += (text.empty() ? "" : " ") + std::string(r->name);
  return text.empty() ? "(none)" : text;
}

// Keeps the order of the list, and an empty list becomes an empty array, unlike the "(none)" of
// the text form.
JsonValue NamesJson(const std::vector<const device::Register*>& regs) {
  JsonValue list = JsonValue::array();
  for (const auto* r : regs) list.push_back(r->name);
  return list;
}

// Fields that may not apply (hardware_id, verified_at, error) are left out rather than sent as
// null, while written, not_written, restarted and mismatches are there on success and failure
// alike.
JsonValue ReportJson(const ApplyReport& r) {
  JsonValue json{{"ok", r.ok}};
  if (r.hardwareId) json["hardware_id"] = *r.hardwareId;
  json["written"] = NamesJson(r.written);
  json["not_written"] = NamesJson(r.notWritten);
  json["restarted"] = r.restarted;
  if (!r.where.empty()) json["verified_at"] = r.where;
  json["mismatches"] = r.mismatches;
  // A failure text wins over mismatches: error is "failed" when the run stopped, and
  // "verify_failed" only when there is no failure text but ok is still false. Three mismatches
  // then read "3 settings did not verify".
  if (!r.failure.empty()) {
    json["error"] = ErrorObject("failed", r.failure);
  } else if (!r.ok) {
    json["error"] = ErrorObject("verify_failed", std::to_string(r.mismatches.size()) +
                                                     " settings did not verify");
  }
  return json;
}

}  // namespace

// Gives the entries, or nullopt with status set to the exit code after the problem has been
// reported, so callers just return status. On success status is left as it was and the list has at
// least one entry.
std::optional<std::vector<profile::ProfileEntry>> LoadProfile(Context& c, const std::string& path,
                                                     int& status, std::string* read) {
  std::string text;
  std::string why;
  if (!c.env.ReadFile(path, text, why)) {
    status = Failure(c, "usage", "cannot read " + path + ": " + why, kExitUsage);
    return std::nullopt;
  }
  // The text is handed out exactly as read and before parsing, for a caller that needs the file's
  // content as well as its entries. Pass null when it is not needed.
  if (read) *read = text;
  std::vector<std::string> errors;
  auto entries = profile::ParseProfile(text, path, errors);
  if (!entries) {
    status = UsageErrors(c, errors, "tw17ctl " + c.args.command +
                                        ": the profile has errors; nothing was sent");
    return std::nullopt;
  }
  // A profile that parses but sets nothing is refused, so an apply cannot report success without
  // having written anything.
  if (entries->empty()) {
    status = Failure(c, "usage", path + " holds no settings", kExitUsage);
    return std::nullopt;
  }
  return entries;
}

// The whole profile is built in memory and written in one go at the end. A read that fails half
// way returns before WriteFile, so an existing file keeps its old content.
int RunSave(Context& c) {
  if (c.args.operands.size() != 1) return UsageError(c, "give one FILE");
  const std::string path = c.args.operands[0];
  // The file is checked before the module is read: a save that cannot be written is found out
  // in a moment, not after some twenty reads.
  std::string why;
  if (!c.env.CanWriteFile(path, why)) {
    return Failure(c, "file", "cannot write " + path + ": " + why + "; nothing was read",
                   kExitUsage);
  }
  if (c.env.FileExists(path) && !c.args.Has("force")) {
    return UsageError(c, path + " exists; give --force to replace it");
  }
  SessionRef session;
  if (const auto status = OpenSession(c, session)) return *status;

  // This first read shows that a module answers before the longer loop starts, and its value goes
  // into the header and the final message.
  const Reading id = session->Read(*device::FindRegisterAt(device::registers::kHardwareId));
  if (!id.result.Ok()) {
    return Failure(c, ErrorCode(id.result),
                   "no module answers at " + session->Where() + ": " + id.Problem() +
                       "; nothing was saved",
                   kExitFailed);
  }
  std::string text =
      profile::ProfileHeader("tw17ctl", c.env.Timestamp(), session->Where(), id.result.Value());
  // Settings are saved in the order of kRegisters, and registers that are not profile settings are
  // passed over. One failed read ends the save, so a file never holds only part of the settings.
  for (const auto& r : device::kRegisters) {
    if (!profile::IsProfileSetting(r)) continue;
    const Reading reading = session->Read(r);
    if (!reading.result.Ok()) {
      return Failure(c, ErrorCode(reading.result),
                     std::string(r.name) + ": " + reading.Problem() + "; nothing was saved",
                     kExitFailed);
    }
    text += profile::SavedLine(r, reading.result.Value());
  }
  // The early check does not guarantee this write, so its result is tested too. By now the module
  // has been read, hence kExitFailed instead of the usage code.
  if (!c.env.WriteFile(path, text, why)) {
    return Failure(c, "file", "cannot write " + path + ": " + why, kExitFailed);
  }
  if (c.json) {
    c.env.Out() << JsonLine({{"ok", true}, {"file", path}, {"hardware_id", id.result.Value()}});
  } else {
    c.env.Out() << "saved the settings of hardware ID " << id.result.Value() << " to " << path
                << "\n";
  }
  return kExitOk;
}

// The profile is loaded and checked in full before a connection is opened, so a file with errors
// never reaches the module.
int RunApply(Context& c) {
  if (c.args.operands.size() != 1) return UsageError(c, "give one FILE");
  int status = kExitOk;
  const auto entries = LoadProfile(c, c.args.operands[0], status);
  if (!entries) return status;
  // --station says where the module is reached now; the profile's station is what it gets.
  const auto station = c.args.Get("station");
  for (const auto& e : *entries) {
    if (station && !c.json && e.reg->address == device::registers::kStationAddress &&
        e.value != *station) {
      c.env.Err() << "Note: the module is reached at --station " << *station
                  << "; the profile gives it station " << e.value << " (line " << e.line
                  << "), at its next restart\n";
    }
  }

  // A dry run returns before OpenSession: it prints the frames as hex and needs no module.
  if (c.args.Has("dry-run")) {
    std::string why;
    const auto connection = ConnectionFrom(c.args, c.env, why);
    // The station in the printed frames comes from --station if given, else from the connection
    // settings, else it is 1. A connection that cannot be worked out is therefore no error here.
    std::uint8_t station = 1;
    if (const auto s = c.args.Get("station")) {
      const auto n = ParseWhole(*s, 0, 247);
      if (!n) return UsageError(c, "--station " + *s + ": a station address 0 to 247");
      station = static_cast<std::uint8_t>(*n);
    } else if (connection) {
      station = connection->station;
    }
    // Frames are listed in the order WriteOrder gives, which need not be the order of the lines in
    // the file.
    for (const auto& e : profile::WriteOrder(*entries)) {
      c.env.Out() << codec::GetHEXString(client::WriteRequest(station, e.reg->address, e.raw))
                  << "    " << e.reg->name << "=" << e.value << "\n";
    }
    if (c.args.Has("restart")) {
      const auto* restart = device::FindFixedCommand("restart");
      c.env.Out() << codec::GetHEXString(
                         client::WriteRequest(station, restart->address, restart->value))
                  << "    restart\n";
    }
    c.env.Out() << "(dry run: nothing was sent)\n";
    return kExitOk;
  }

  SessionRef session;
  if (const auto open = OpenSession(c, session)) return *open;
  if (!c.json) c.env.Out() << "Applying " << c.args.operands[0] << " at " << session->Where() << "\n";
  // With --json the progress stream is null and the "Applying" line is skipped, so stdout carries
  // just the one JSON line.
  const ApplyReport report =
      ApplyProfile(c.env, *session, *entries, c.args.Has("restart"), c.json ? nullptr : &c.env.Out());
  if (c.json) {
    c.env.Out() << JsonLine(ReportJson(report));
    return report.ok ? kExitOk : kExitFailed;
  }
  // A stop part way lists both groups of registers, because those already written are not put back
  // here. Mismatches are a separate case, handled below, where no failure text was set.
  if (!report.failure.empty()) {
    c.env.Err() << "tw17ctl apply: stopped: " << report.failure << "\n"
                << "  written:     " << Names(report.written) << "\n"
                << "  not written: " << Names(report.notWritten) << "\n";
    return kExitFailed;
  }
  if (report.restarted) c.env.Out() << "Restarted; found again at " << report.where << "\n";
  for (const auto& m : report.mismatches) c.env.Out() << "  MISMATCH " << m << "\n";
  if (!report.ok) {
    c.env.Err() << "tw17ctl apply: " << report.mismatches.size() << " settings did not verify\n";
    return kExitFailed;
  }
  c.env.Out() << "Verified " << entries->size()
              << (entries->size() == 1 ? " setting.\n" : " settings.\n");
  // This looks at whether the profile names a station or line setting, not at whether its value
  // differs from before. The reminder is dropped when this run has already restarted the module.
  bool lineChanged = false;
  for (const auto& e : *entries) lineChanged = lineChanged || profile::IsLineSetting(*e.reg);
  if (lineChanged && !report.restarted) {
    c.env.Out() << "Station and line settings take effect when the module restarts "
                   "(tw17ctl restart, or apply --restart).\n";
  }
  return kExitOk;
}

}  // namespace cli
