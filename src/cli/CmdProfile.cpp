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
#include "cli/Profile.h"
#include "cli/Session.h"
#include "cli/ScriptValues.h"
#include "version/Version.h"

namespace cli {

namespace {

std::optional<std::vector<ProfileEntry>> LoadProfile(Context& c, const std::string& path,
                                                     int& status, std::string* read = nullptr) {
  std::string text;
  std::string why;
  if (!c.env.ReadFile(path, text, why)) {
    status = Failure(c, "usage", "cannot read " + path + ": " + why, kExitUsage);
    return std::nullopt;
  }
  if (read) *read = text;
  std::vector<std::string> errors;
  auto entries = ParseProfile(text, path, errors);
  if (!entries) {
    status = UsageErrors(c, errors, "tw17ctl " + c.args.command +
                                        ": the profile has errors; nothing was sent");
    return std::nullopt;
  }
  if (entries->empty()) {
    status = Failure(c, "usage", path + " holds no settings", kExitUsage);
    return std::nullopt;
  }
  return entries;
}

const device::Register& TemperatureRegister() {
  return *device::FindRegisterAt(device::registers::kTemperature);
}

std::string Names(const std::vector<const device::Register*>& regs) {
  std::string text;
  for (const auto* r : regs) text += (text.empty() ? "" : " ") + std::string(r->name);
  return text.empty() ? "(none)" : text;
}

JsonValue NamesJson(const std::vector<const device::Register*>& regs) {
  JsonValue list = JsonValue::array();
  for (const auto* r : regs) list.push_back(r->name);
  return list;
}

JsonValue ReportJson(const ApplyReport& r) {
  JsonValue json{{"ok", r.ok}};
  if (r.hardwareId) json["hardware_id"] = *r.hardwareId;
  json["written"] = NamesJson(r.written);
  json["not_written"] = NamesJson(r.notWritten);
  json["restarted"] = r.restarted;
  if (!r.where.empty()) json["verified_at"] = r.where;
  json["mismatches"] = r.mismatches;
  if (!r.failure.empty()) {
    json["error"] = ErrorObject("failed", r.failure);
  } else if (!r.ok) {
    json["error"] = ErrorObject("verify_failed", std::to_string(r.mismatches.size()) +
                                                     " settings did not verify");
  }
  return json;
}

}  // namespace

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
  std::unique_ptr<Session> session;
  if (const auto status = OpenSession(c, session)) return *status;

  const Reading id = session->Read(*device::FindRegisterAt(device::registers::kHardwareId));
  if (!id.result.Ok()) {
    return Failure(c, ErrorCode(id.result),
                   "no module answers at " + session->Where() + ": " + id.Problem() +
                       "; nothing was saved",
                   kExitFailed);
  }
  std::string text = "# TW17 profile saved by tw17ctl on " + c.env.Timestamp() + " from " +
                     session->Where() + ", hardware ID " + std::to_string(id.result.Value()) +
                     "\n# NAME=VALUE; tw17ctl apply writes the line settings (station, baud, "
                     "parity, stop_bits) last.\n";
  for (const auto& r : device::kRegisters) {
    if (!IsProfileSetting(r)) continue;
    const Reading reading = session->Read(r);
    if (!reading.result.Ok()) {
      return Failure(c, ErrorCode(reading.result),
                     std::string(r.name) + ": " + reading.Problem() + "; nothing was saved",
                     kExitFailed);
    }
    text += SavedLine(r, reading.result.Value());
  }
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

  if (c.args.Has("dry-run")) {
    std::string why;
    const auto connection = ConnectionFrom(c.args, c.env, why);
    std::uint8_t station = 1;
    if (const auto s = c.args.Get("station")) {
      const auto n = ParseWhole(*s, 0, 247);
      if (!n) return UsageError(c, "--station " + *s + ": a station address 0 to 247");
      station = static_cast<std::uint8_t>(*n);
    } else if (connection) {
      station = connection->station;
    }
    for (const auto& e : WriteOrder(*entries)) {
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

  std::unique_ptr<Session> session;
  if (const auto open = OpenSession(c, session)) return *open;
  if (!c.json) c.env.Out() << "Applying " << c.args.operands[0] << " at " << session->Where() << "\n";
  const ApplyReport report =
      ApplyProfile(c.env, *session, *entries, c.args.Has("restart"), c.json ? nullptr : &c.env.Out());
  if (c.json) {
    c.env.Out() << JsonLine(ReportJson(report));
    return report.ok ? kExitOk : kExitFailed;
  }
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
  bool lineChanged = false;
  for (const auto& e : *entries) lineChanged = lineChanged || IsLineSetting(*e.reg);
  if (lineChanged && !report.restarted) {
    c.env.Out() << "Station and line settings take effect when the module restarts "
                   "(tw17ctl restart, or apply --restart).\n";
  }
  return kExitOk;
}

int RunProvision(Context& c) {
  if (c.args.operands.size() != 1) return UsageError(c, "give one FILE");
  const auto first = c.args.Get("first-station");
  if (!first) return UsageError(c, "--first-station N is required");
  const auto firstStation = ParseWhole(*first, 1, 247);
  if (!firstStation) return UsageError(c, "--first-station " + *first + ": 1 to 247");
  std::optional<long long> count;
  if (const auto n = c.args.Get("count")) {
    count = ParseWhole(*n, 1, 247);
    if (!count) return UsageError(c, "--count " + *n + ": 1 to 247");
  }
  int status = kExitOk;
  std::string profileText;
  const std::string profileName = c.args.operands[0];
  auto entries = LoadProfile(c, profileName, status, &profileText);
  if (!entries) return status;
  const std::string record = c.args.Get("record").value_or("");
  const bool detectOthers = c.args.Has("detect");
  const std::string operatorName = c.args.Get("operator").value_or("");
  if ((c.args.Has("excel") || c.args.Has("operator")) && record.empty()) {
    return UsageError(c, "--excel and --operator go with --record FILE");
  }
  if (!record.empty()) {
    // Checked before anything is sent: a record with other columns is refused.
    std::string why;
    const std::string header = CsvRow({"time (UTC)", "port", "hardware_id", "station", "result",
                                       "reason", CsvColumn(TemperatureRegister()), "profile",
                                       "profile_crc32", "tool_version", "operator"});
    if (!PrepareRecord(c.env, record, header, c.args.Has("excel"), why)) {
      return Failure(c, "file", "cannot record to " + record + ": " + why, kExitUsage);
    }
  }

  // One session per port, all at the factory settings the line options give.
  std::vector<std::unique_ptr<Session>> sessions;
  std::vector<std::string> portNames = c.args.All("port");
  if (portNames.empty()) portNames.push_back("");
  for (const auto& name : portNames) {
    Args one = c.args;
    one.options.erase("port");
    if (!name.empty()) one.options["port"] = {name};
    Context oneContext{c.env, one, c.json, c.leftOff};
    std::unique_ptr<Session> session;
    if (const auto failed = OpenSession(oneContext, session)) return *failed;
    sessions.push_back(std::move(session));
  }
  if (!c.json) {
    c.env.Err() << "Waiting for modules at ";
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      c.env.Err() << (i ? ", " : "") << sessions[i]->Where();
    }
    c.env.Err() << " (Ctrl-C to stop)\n";
  }

  const device::Register& idRegister = *device::FindRegisterAt(device::registers::kHardwareId);
  std::vector<std::optional<std::uint16_t>> lastId(sessions.size());
  std::vector<Connection> factory;
  for (const auto& s : sessions) factory.push_back(s->Settings());
  long long station = *firstStation;
  long long done = 0;
  long long passed = 0;
  bool anyFailed = false;
  while (!c.env.Interrupted() && (!count || done < *count)) {
    bool servedOne = false;
    for (std::size_t i = 0; i < sessions.size() && !c.env.Interrupted(); ++i) {
      if (count && done >= *count) break;
      Session& session = *sessions[i];
      std::string why;
      session.SetLine(factory[i].line, why);
      session.SetStation(factory[i].station);
      // An idle look: one try at the factory settings (then, asked to, at every rate).
      Reading id = session.Read(idRegister, true);
      if (!id.result.Ok() && id.result.outcome != client::Outcome::PortLost && detectOthers &&
          Detect(session, factory[i].line, nullptr, [&] { return c.env.Interrupted(); })) {
        id = session.Read(idRegister);
      }
      if (id.result.outcome == client::Outcome::PortLost) {
        c.env.Err() << "tw17ctl provision: " << factory[i].port.name << " has gone\n";
        return kExitFailed;
      }
      if (!id.result.Ok()) {
        lastId[i].reset();  // no module there (any more)
        continue;
      }
      if (lastId[i] == id.result.Value()) continue;  // the same module, still connected
      lastId[i] = id.result.Value();
      if (station > 247) {
        c.env.Err() << "tw17ctl provision: no station address left after 247\n";
        return kExitFailed;
      }
      std::vector<ProfileEntry> mine = *entries;
      bool hasStation = false;
      for (auto& e : mine) {
        if (e.reg->address == device::registers::kStationAddress) {
          e.raw = static_cast<std::uint16_t>(station);
          e.value = std::to_string(station);
          hasStation = true;
        }
      }
      if (!hasStation) {
        mine.push_back({0, device::FindRegisterAt(device::registers::kStationAddress),
                        std::to_string(station), static_cast<std::uint16_t>(station)});
      }
      ApplyReport report = ApplyProfile(c.env, session, mine, true, nullptr);
      servedOne = true;
      ++done;
      // A module whose sensor is broken or does not answer is not provisioned.
      std::optional<Reading> measured;
      if (report.ok) {
        measured = session.Read(TemperatureRegister());
        if (!measured->Ok()) {
          report.ok = false;
          report.failure = "the temperature after applying: " + measured->Problem();
        }
      }
      const std::string result = report.ok ? "ok" : "FAILED";
      const std::string detail =
          report.ok ? "verified at " + report.where
                    : (!report.failure.empty() ? report.failure : report.mismatches.front()) +
                          "; written: " + Names(report.written);
      const std::string temperature =
          measured && measured->result.Ok() && !measured->shown.error ? measured->shown.text : "";
      if (c.json) {
        JsonValue row{{"time", c.env.UtcTimestamp()},
                      {"port", factory[i].port.name},
                      {"hardware_id", id.result.Value()},
                      {"station", station},
                      {"ok", report.ok},
                      {"detail", detail}};
        if (measured) row["temperature"] = ReadingJson(*measured);
        if (!report.ok) row["error"] = ErrorObject("failed", detail);
        c.env.Out() << JsonLine(row);
      } else {
        c.env.Out() << factory[i].port.name << "  hardware ID " << id.result.Value()
                    << "  station " << station << "  " << result
                    << (report.ok ? "  " + temperature + " °C" : ": " + detail) << "\n";
      }
      c.env.Out() << std::flush;
      if (!record.empty()) {
        const std::string row =
            CsvRow({c.env.UtcTimestamp(), factory[i].port.name, std::to_string(id.result.Value()),
                    std::to_string(station), result, detail, temperature, CsvText(profileName),
                    Crc32Text(profileText), std::string(version::Version()),
                    CsvText(operatorName)});
        if (!c.env.AppendFile(record, row, why)) {
          return Failure(c, "file", "cannot append to " + record + ": " + why, kExitFailed);
        }
      }
      if (report.ok) {
        ++station;
        ++passed;
      } else {
        anyFailed = true;
      }
    }
    if (!servedOne && !c.env.Pause(300)) break;
  }
  if (!c.json) {
    if (c.env.Interrupted()) c.env.Err() << "\n";  // past the terminal's "^C"
    const long long failed = done - passed;
    c.env.Err() << "Provisioned " << passed << (passed == 1 ? " module" : " modules");
    if (failed > 0) c.env.Err() << "; " << failed << (failed == 1 ? " module" : " modules") << " FAILED";
    c.env.Err() << "\n";
  }
  return anyFailed ? kExitFailed : kExitOk;
}

}  // namespace cli
