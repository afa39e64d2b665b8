// ports, names, detect, read, write and the fixed commands.
#include <ostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/Ports.h"
#include "cli/Output.h"
#include "profile/Profile.h"
#include "cli/Session.h"
#include "profile/ScriptValues.h"

namespace cli {

namespace {

// A failure that ends the command: the module's or the port's.
bool Fatal(const client::Result& result) {
  // An exception reply is not in this list: the module did answer, so callers carry on with the
  // next register after it.
  return result.outcome == client::Outcome::NoAnswer ||
         result.outcome == client::Outcome::PortLost ||
         result.outcome == client::Outcome::PortError;
}

// What a restart brings into force, in the order a user names a line.
constexpr std::uint16_t kRestartSettings[] = {
    device::registers::kStationAddress, device::registers::kBaudRate, device::registers::kParity,
    device::registers::kStopBits};

// "station 5, baud 19200, parity EVEN, stop_bits 1 (as the module reports them)"; a register
// that did not answer says why instead of a value.
std::string SettingsText(const std::vector<Reading>& readings) {
  std::string text;
  for (const Reading& reading : readings) {
    text += (text.empty() ? "" : ", ") + std::string(reading.reg->name) + " " +
            (reading.Ok() ? reading.shown.text : "unknown (" + reading.Problem() + ")");
  }
  return text + " (as the module reports them)";
}

}  // namespace

int RunPorts(Context& c) {
  if (!c.args.operands.empty()) return UsageError(c, "takes no arguments");
  const auto ports = c.env.Ports();
  if (c.json) {
    JsonValue list = JsonValue::array();
    for (const auto& port : ports) {
      list.push_back({{"name", port.name}, {"number", port.number}, {"device", port.device},
                      {"description", port.description}});
    }
    c.env.Out() << JsonLine({{"ok", true}, {"ports", list}});
    return kExitOk;
  }
  if (ports.empty()) c.env.Out() << "(no serial port is present)\n";
  for (const auto& port : ports) {
    std::string name = port.name;
    // Pads short names to a column of 8. The size test matters because resize would cut a longer
    // name.
    if (name.size() < 8) name.resize(8, ' ');
    // A description that only repeats the device path is left out.
    const bool more = !port.description.empty() && port.description != port.device;
    c.env.Out() << name << port.device << (more ? "  " + port.description : "") << "\n";
  }
  // Mapping problems go to the error stream after the list, so the ports are still shown; any one
  // of them changes the exit code. The JSON form has returned before this point.
  const auto problems = c.env.Library().MapProblems();
  for (const auto& problem : problems) {
    c.env.Err() << "tw17ctl ports: " << ExplainMapProblem(problem) << "\n";
  }
  return problems.empty() ? kExitOk : kExitUsage;
}

int RunNames(Context& c) {
  if (!c.args.operands.empty()) return UsageError(c, "takes no arguments");
  JsonValue list = JsonValue::array();
  for (const auto& r : device::kRegisters) {
    // Access is worked out, not stored: a readable register counts as writable when it has a set
    // button or when "on" parses as a value for it. A register that cannot be read is listed as a
    // command.
    const char* access = r.Readable() && (r.HasSetButton() || profile::ParseValue(r, "on").raw)
                             ? "read/write"
                         : r.Readable() ? "read"
                                        : "command";
    if (c.json) {
      JsonValue entry = RegisterJson(r);
      entry["access"] = access;
      entry["values"] = profile::ValueHint(r);
      list.push_back(entry);
      continue;
    }
    std::string accessText = access;
    // "read/write" has 10 characters, so 11 leaves one space before the value hint.
    accessText.resize(11, ' ');
    c.env.Out() << NameAndLabel(r) << accessText << profile::ValueHint(r) << "\n";
  }
  if (c.json) c.env.Out() << JsonLine({{"ok", true}, {"registers", list}});
  return kExitOk;
}

// Resolves every name before the session is opened, so a misspelt or unreadable register is
// refused without any traffic. No operands means the same as "all": each readable register, in
// table order.
int RunRead(Context& c) {
  std::vector<const device::Register*> wanted;
  const bool all = c.args.operands.empty() ||
                   (c.args.operands.size() == 1 && c.args.operands[0] == "all");
  if (all) {
    for (const auto& r : device::kRegisters) {
      if (r.Readable()) wanted.push_back(&r);
    }
  } else {
    for (const auto& name : c.args.operands) {
      const device::Register* r = device::FindRegister(name);
      if (r == nullptr) return UsageError(c, profile::UnknownName(name));
      if (!r->Readable()) return UsageError(c, name + " cannot be read");
      wanted.push_back(r);
    }
  }
  SessionRef session;
  if (const auto status = OpenSession(c, session)) return *status;

  int status = kExitOk;
  std::vector<Reading> readings;
  for (const device::Register* r : wanted) {
    readings.push_back(session->Read(*r));
    const Reading& reading = readings.back();
    // A reading can fail although the exchange succeeded. The value is then still shown, with the
    // problem in brackets; "-" appears only when the exchange itself failed. Either way the exit
    // code becomes kExitFailed and the loop goes on, unless the failure is fatal.
    if (!reading.Ok()) status = kExitFailed;
    if (!c.json) {
      c.env.Out() << NameAndLabel(*r)
                  << (reading.result.Ok() ? reading.shown.text : std::string("-"));
      if (!reading.Ok()) c.env.Out() << "  (" << reading.Problem() << ")";
      c.env.Out() << "\n";
    }
    // The failed reading is already in the list when the loop stops, so it counts as one of the
    // readings below.
    if (Fatal(reading.result)) break;
  }
  if (c.json) {
    JsonValue values = JsonValue::array();
    for (const auto& reading : readings) values.push_back(ReadingJson(reading));
    JsonValue json{{"ok", status == kExitOk},
                   {"port", session->Settings().port.name},
                   {"station", session->Settings().station},
                   {"values", values}};
    // Fewer readings than wanted can only come from the break above. If the third of five
    // registers gets no answer, this says "stopped after 3 of 5", and the last reading holds the
    // cause. A fatal failure on the very last register adds no top-level error; ok is still false.
    if (readings.size() < wanted.size()) {
      json["error"] = ErrorObject(ErrorCode(readings.back().result),
                                  "stopped after " + std::to_string(readings.size()) + " of " +
                                      std::to_string(wanted.size()) + ": " +
                                      client::Explain(readings.back().result));
    }
    c.env.Out() << JsonLine(json);
  } else if (readings.size() < wanted.size()) {
    c.env.Err() << "tw17ctl read: stopped after " << readings.size() << " of " << wanted.size()
                << " at " << session->Where() << ": "
                << client::Explain(readings.back().result) << "\n";
  }
  return status;
}

// Works in two passes: all operands are parsed and checked first, then written in the order given.
// A mistake in the last operand therefore keeps the first from being sent, and the module is not
// left half configured by a typing error.
int RunWrite(Context& c) {
  if (c.args.operands.empty()) return UsageError(c, "give at least one NAME=VALUE");
  struct Item {
    const device::Register* reg;
    std::string value;
    std::uint16_t raw;
  };
  std::vector<Item> items;
  std::vector<std::string> errors;
  for (const auto& operand : c.args.operands) {
    const auto eq = operand.find('=');
    if (eq == std::string::npos) {
      errors.push_back("\"" + operand + "\" is not NAME=VALUE");
      continue;
    }
    const std::string name = operand.substr(0, eq);
    // Only the first '=' separates, so any later one belongs to the value.
    const std::string value = operand.substr(eq + 1);
    const device::Register* r = device::FindRegister(name);
    if (r == nullptr) {
      errors.push_back(profile::UnknownName(name));
      continue;
    }
    const auto parsed = profile::CheckValue(*r, value);
    if (!parsed.raw) {
      errors.push_back(name + "=" + value + ": " + parsed.error);
      continue;
    }
    // The user's own text is kept for the progress line, next to the raw number that goes to the
    // module.
    items.push_back({r, value, *parsed.raw});
  }
  if (!errors.empty()) return UsageErrors(c, errors, "Nothing was sent. See: tw17ctl names");
  SessionRef session;
  if (const auto status = OpenSession(c, session)) return *status;

  const bool verify = !c.args.Has("no-verify");
  std::vector<WriteReport> reports;
  bool failed = false;
  for (const Item& item : items) {
    reports.push_back(session->Write(*item.reg, item.raw, verify));
    const WriteReport& report = reports.back();
    // Without a read-back the write alone decides; with one, the value must also have been
    // verified.
    const bool ok = report.written && (!report.readBack || report.verified);
    if (!c.json) {
      c.env.Out() << NameAndLabel(*item.reg) << item.value << "  ";
      if (ok) {
        c.env.Out() << (report.verified ? "written, verified" : "written") << "\n";
      } else {
        c.env.Out() << "FAILED: " << report.Problem() << "\n";
      }
    }
    if (!ok) {
      failed = true;
      // Later items may depend on earlier ones having taken effect, so nothing more is sent after
      // a failure. From here on reports can be shorter than items.
      break;
    }
  }
  if (c.json) {
    JsonValue results = JsonValue::array();
    for (std::size_t i = 0; i < items.size(); ++i) {
      JsonValue one = RegisterJson(*items[i].reg);
      one["value"] = profile::ShowValue(*items[i].reg, items[i].raw).json;
      one["raw"] = items[i].raw;
      // reports[i] belongs to items[i], and items past the end of reports were never sent. With
      // four items and a failure on the second, reports has two entries and the last two items get
      // "not_sent". Each use of reports[i] below must stay behind this test.
      const bool sent = i < reports.size();
      one["written"] = sent && reports[i].written;
      one["verified"] = sent && reports[i].verified;
      if (sent && reports[i].readBack) one["time"] = reports[i].readBack->time;
      if (sent && !reports[i].Problem().empty()) {
        // The code names the first stage that failed: the write, then the read-back exchange, then
        // the comparison of the values.
        one["error"] = ErrorObject(!reports[i].written ? ErrorCode(reports[i].write)
                                   : reports[i].readBack && !reports[i].readBack->result.Ok()
                                       ? ErrorCode(reports[i].readBack->result)
                                       : "verify_failed",
                                   reports[i].Problem());
      } else if (!sent) {
        one["error"] = ErrorObject("not_sent", "not written: the run stopped before it");
      }
      results.push_back(one);
    }
    c.env.Out() << JsonLine({{"ok", !failed}, {"results", results}});
  } else if (failed && reports.size() < items.size()) {
    c.env.Err() << "tw17ctl write: stopped; not written:";
    for (std::size_t i = reports.size(); i < items.size(); ++i) {
      c.env.Err() << " " << items[i].reg->name;
    }
    c.env.Err() << "\n";
  }
  return failed ? kExitFailed : kExitOk;
}

// Serves every command that writes one fixed value to one address. The on/off commands are joined
// with their operand to form the table name, so "autosend on" looks up "autosend-on".
int RunFixed(Context& c) {
  std::string name(c.args.command);
  if (name == "setting-mode" || name == "autosend") {
    if (c.args.operands.size() != 1 ||
        (c.args.operands[0] != "on" && c.args.operands[0] != "off")) {
      return UsageError(c, "give on or off");
    }
    name += "-" + c.args.operands[0];
  } else if (!c.args.operands.empty()) {
    return UsageError(c, "takes no arguments");
  }
  const device::FixedCommand* command = device::FindFixedCommand(name);
  if (command == nullptr) return UsageError(c, "no such command");
  SessionRef session;
  if (const auto status = OpenSession(c, session)) return *status;
  // A restart brings the module up at the line settings it holds: read them first, so the user
  // knows where to find it, from its own replies. A module that answers none is not restarted.
  std::vector<Reading> comesBackAt;
  // With station 0 nothing is read beforehand: the restart is sent straight away and the output
  // names no settings.
  if (command->address == device::registers::kRestart && session->Settings().station != 0) {
    for (const std::uint16_t address : kRestartSettings) {
      // The lookup result is dereferenced unchecked, so each address in kRestartSettings must have
      // an entry in the register table.
      comesBackAt.push_back(session->Read(*device::FindRegisterAt(address)));
      const Reading& reading = comesBackAt.back();
      // Only a fatal failure calls off the restart. A register refused with an exception stays in
      // the list and is shown as unknown with its reason.
      if (Fatal(reading.result)) {
        return Failure(c, ErrorCode(reading.result),
                       "cannot read " + std::string(reading.reg->name) + " at " +
                           session->Where() + ": " + reading.Problem() +
                           "; the module was not restarted",
                       kExitFailed);
      }
    }
  }
  const client::Result result = session->WriteFixed(*command);
  if (c.json) {
    JsonValue json{{"ok", result.Ok()}, {"command", command->name}};
    if (!comesBackAt.empty()) {
      JsonValue settings = JsonValue::array();
      for (const auto& reading : comesBackAt) settings.push_back(ReadingJson(reading));
      json["comes_back_at"] = settings;
    }
    if (!result.Ok()) json["error"] = ErrorObject(ErrorCode(result), client::Explain(result));
    c.env.Out() << JsonLine(json);
  } else if (result.Ok()) {
    c.env.Out() << command->name << " (" << command->label << "): done";
    if (!comesBackAt.empty()) c.env.Out() << "; the module comes back at " << SettingsText(comesBackAt);
    c.env.Out() << "\n";
  } else {
    c.env.Err() << "tw17ctl " << c.args.command << ": " << client::Explain(result) << " at "
                << session->Where() << "\n";
  }
  return result.Ok() ? kExitOk : kExitFailed;
}

// Sends the same request over and over until the module echoes it, since the moment of power-up is
// not known. The loop also ends on an exception reply, a port failure, Ctrl-C or the end of the
// waiting time.
int RunReset(Context& c) {
  if (!c.args.operands.empty()) return UsageError(c, "takes no arguments");
  std::uint64_t waitMs = 30'000;
  if (const auto wait = c.args.Get("wait")) {
    const auto ms = ParseSeconds(*wait, 100, 3'600'000);
    if (!ms) return UsageError(c, "--wait " + *wait + ": seconds, 0.1 to 3600");
    waitMs = *ms;
  }
  const device::FixedCommand* command = device::FindFixedCommand("reset");
  std::unique_ptr<Session> session;
  if (const auto status = OpenSession(c, session, 0)) return *status;
  const client::Line sendLine = session->Settings().line;
  const client::Line echoLine{};  // the module echoes at 9600 8N1, its new settings
  const client::Bytes request =
      client::WriteRequest(session->Settings().station, command->address, command->value);
  if (!c.json) {
    c.env.Err() << "Sending the reset at " << session->Where()
                << "; switch the module on now (waiting up to " << waitMs / 1000.0 << " s)\n";
  }
  const std::uint32_t start = c.env.Clock().Ticks();
  int tries = 0;
  client::Result result;
  std::string why;
  // The unsigned difference stays right when the 32-bit tick wraps: from 0xFFFFFFF0 to 0x10 it
  // gives 32 ms. The time is checked only between tries, so the last try may run past the limit.
  while (!c.env.Interrupted() && c.env.Clock().Ticks() - start < waitMs) {
    ++tries;
    // When the port already has the echo settings, one call can send and wait. Otherwise each try
    // has to set the sending line again, because the try before left the port at the echo line.
    if (sendLine == echoLine) {
      result = session->Client().TryOnce(request, session->Client().TimeoutMs(request));
    } else {
      // The module echoes at its new settings: listen there once the request has left.
      if (!session->SetLine(sendLine, why)) break;
      result = session->Client().Send(request);
      if (result.Ok()) {
        // Changing the line while bytes are still going out would garble the request, so this
        // waits for its time on the wire. The division rounds down and the 2 ms make up for it:
        // 4166 us gives 4 + 2 = 6 ms.
        c.env.Pause(static_cast<std::uint32_t>(client::LineTimeUs(request.size(), sendLine) /
                                                   1000 + 2));
        if (!session->SetLine(echoLine, why)) break;
        result = session->Client().Await(request, session->Client().TimeoutMs(request));
      }
    }
    // Silence is the expected result until the module has power, so it leads to another try. An
    // exception shows that the module is on and has refused, and a port failure would only repeat.
    if (result.Ok() || result.outcome == client::Outcome::Exception ||
        result.outcome == client::Outcome::PortLost ||
        result.outcome == client::Outcome::PortError) {
      break;
    }
  }
  const bool ok = result.Ok();
  if (c.json) {
    JsonValue json{{"ok", ok}, {"tries", tries}};
    if (!ok) {
      json["error"] = result.outcome == client::Outcome::Exception
                          ? ErrorObject("exception", client::Explain(result))
                          : ErrorObject("no_answer", "no echo");
    }
    c.env.Out() << JsonLine(json);
  } else if (ok) {
    c.env.Out() << "reset (复位通信参数): done; the module is at station 1, 9600 8N1\n";
  } else if (result.outcome == client::Outcome::Exception) {
    c.env.Err() << "tw17ctl reset: " << client::Explain(result)
                << "; the module takes the reset only within two seconds of power-up\n";
  } else {
    c.env.Err() << "tw17ctl reset: no echo after " << tries << " tries"
                << (why.empty() ? "" : " (" + why + ")")
                << "; was the module switched on after the command started?\n";
  }
  return ok ? kExitOk : kExitFailed;
}

int RunDetect(Context& c) {
  if (!c.args.operands.empty()) return UsageError(c, "takes no arguments");
  std::string why;
  const auto line = LineFrom(c.args, why);
  if (!line) return UsageError(c, why);
  std::vector<PortInfo> ports;
  if (const auto port = c.args.Get("port")) {
    // ResolvePort can replace this status. A usage status is reported as a usage error; any other
    // is printed as a plain failure and becomes the exit code.
    int status = kExitUsage;
    const auto info = c.env.ResolvePort(*port, why, &status);
    if (!info) {
      if (status == kExitUsage) return UsageError(c, why);
      c.env.Err() << "tw17ctl detect: " << why << "\n";
      return status;
    }
    ports.push_back(*info);
  } else {
    ports = c.env.Ports();
  }
  struct Found {
    PortInfo port;
    Detected where;
  };
  std::vector<Found> found;
  for (const auto& port : ports) {
    // Ctrl-C ends the search, but modules found up to then are still reported.
    if (c.env.Interrupted()) break;
    Connection connection;
    connection.port = port;
    connection.line = *line;
    connection.station = 0;
    // A search mostly meets silence, so an unanswered probe is not repeated.
    connection.client.retries = 0;
    connection.trace = c.args.Has("trace");
    // The session lives for one pass of the loop, so each port has its own and it is destroyed
    // before the next port is tried.
    Session session(c.env, connection);
    // A port that does not open is reported and skipped; it does not affect the exit code, which
    // depends only on whether a module was found.
    if (!session.Open(why)) {
      c.env.Err() << why << "\n";
      continue;
    }
    // The callback lets Detect notice Ctrl-C during its own search. Each port adds at most one
    // entry to the list.
    const auto where = Detect(session, *line, &c.env.Err(), [&] { return c.env.Interrupted(); });
    if (where) found.push_back({port, *where});
  }
  if (c.json) {
    JsonValue list = JsonValue::array();
    for (const auto& f : found) {
      list.push_back({{"port", f.port.name},
                      {"device", f.port.device},
                      {"rate", f.where.line.rate},
                      {"line", client::Describe(f.where.line)},
                      {"station", f.where.station}});
    }
    JsonValue json{{"ok", !found.empty()}, {"found", list}};
    if (found.empty()) json["error"] = ErrorObject("no_answer", "no module answered");
    c.env.Out() << JsonLine(json);
  } else {
    if (found.empty()) c.env.Out() << "no module answered\n";
    for (const auto& f : found) {
      // The station is turned into an int because a stream would print an 8-bit number as a
      // character.
      c.env.Out() << f.port.name << "  " << client::Describe(f.where.line) << "  station "
                  << int{f.where.station}
                  << (f.port.device.empty() ? "" : "  (" + f.port.device + ")") << "\n";
    }
  }
  return found.empty() ? kExitFailed : kExitOk;
}

}  // namespace cli
