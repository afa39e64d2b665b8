// ports, names, detect, read, write and the fixed commands.
#include <ostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/Profile.h"
#include "cli/Session.h"
#include "cli/ScriptValues.h"

namespace cli {

namespace {

// A failure that ends the command: the module's or the port's.
bool Fatal(const client::Result& result) {
  return result.outcome == client::Outcome::NoAnswer ||
         result.outcome == client::Outcome::PortLost ||
         result.outcome == client::Outcome::PortError;
}

}  // namespace

int RunPorts(Context& c) {
  if (!c.args.operands.empty()) return UsageError(c, "takes no arguments");
  const auto ports = c.env.Ports();
  if (c.json) {
    std::string json = "{\"ports\": [";
    for (std::size_t i = 0; i < ports.size(); ++i) {
      json += std::string(i ? ", " : "") + "{\"name\": " + Json(ports[i].name) +
              ", \"number\": " + std::to_string(ports[i].number) +
              ", \"device\": " + Json(ports[i].device) + "}";
    }
    c.env.Out() << json << "]}\n";
    return kExitOk;
  }
  if (ports.empty()) c.env.Out() << "(no serial port can be opened)\n";
  for (const auto& port : ports) {
    std::string name = port.name;
    if (name.size() < 8) name.resize(8, ' ');
    c.env.Out() << name << port.device << "\n";
  }
  return kExitOk;
}

int RunNames(Context& c) {
  if (!c.args.operands.empty()) return UsageError(c, "takes no arguments");
  std::string json = "{\"registers\": [";
  bool first = true;
  for (const auto& r : device::kRegisters) {
    const char* access = r.Readable() && (r.Writable() || cli::ParseValue(r, "on").raw)
                             ? "read/write"
                         : r.Readable() ? "read"
                                        : "command";
    if (c.json) {
      json += std::string(first ? "" : ", ") + "{\"name\": " + Json(r.name) +
              ", \"label\": " + Json(r.label) + ", \"access\": " + Json(access) +
              ", \"values\": " + Json(cli::ValueHint(r)) + "}";
      first = false;
      continue;
    }
    std::string accessText = access;
    accessText.resize(11, ' ');
    c.env.Out() << NameAndLabel(r) << accessText << cli::ValueHint(r) << "\n";
  }
  if (c.json) c.env.Out() << json << "]}\n";
  return kExitOk;
}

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
      if (r == nullptr) return UsageError(c, "unknown name \"" + name + "\" (tw17ctl names)");
      if (!r->Readable()) return UsageError(c, name + " cannot be read");
      wanted.push_back(r);
    }
  }
  std::unique_ptr<Session> session;
  if (const auto status = OpenSession(c, session)) return *status;

  int status = kExitOk;
  std::vector<Reading> readings;
  for (const device::Register* r : wanted) {
    readings.push_back(session->Read(*r));
    const Reading& reading = readings.back();
    if (!reading.Ok()) status = kExitFailed;
    if (!c.json) {
      c.env.Out() << NameAndLabel(*r)
                  << (reading.result.Ok() ? reading.shown.text : std::string("-"));
      if (!reading.Ok()) c.env.Out() << "  (" << reading.Problem() << ")";
      c.env.Out() << "\n";
    }
    if (Fatal(reading.result)) break;
  }
  if (c.json) {
    std::string json = "{\"ok\": " + std::string(status == kExitOk ? "true" : "false") +
                       ", \"port\": " + Json(session->Settings().port.name) +
                       ", \"station\": " + std::to_string(session->Settings().station) +
                       ", \"values\": [";
    for (std::size_t i = 0; i < readings.size(); ++i) {
      json += (i ? ", " : "") + ReadingJson(readings[i]);
    }
    c.env.Out() << json << "]}\n";
  } else if (readings.size() < wanted.size()) {
    c.env.Err() << "tw17ctl read: stopped after " << readings.size() << " of " << wanted.size()
                << " at " << session->Where() << ": "
                << client::Explain(readings.back().result) << "\n";
  }
  return status;
}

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
    const std::string value = operand.substr(eq + 1);
    const device::Register* r = device::FindRegister(name);
    if (r == nullptr) {
      errors.push_back("unknown name \"" + name + "\" (tw17ctl names)");
      continue;
    }
    const auto parsed = CheckValue(*r, value);
    if (!parsed.raw) {
      errors.push_back(name + "=" + value + ": " + parsed.error);
      continue;
    }
    items.push_back({r, value, *parsed.raw});
  }
  if (!errors.empty()) {
    for (const auto& e : errors) c.env.Err() << "tw17ctl write: " << e << "\n";
    c.env.Err() << "Nothing was sent. See: tw17ctl names\n";
    return kExitUsage;
  }
  std::unique_ptr<Session> session;
  if (const auto status = OpenSession(c, session)) return *status;

  const bool verify = !c.args.Has("no-verify");
  std::vector<WriteReport> reports;
  bool failed = false;
  for (const Item& item : items) {
    reports.push_back(session->Write(*item.reg, item.raw, verify));
    const WriteReport& report = reports.back();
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
      break;
    }
  }
  if (c.json) {
    std::string json = "{\"ok\": " + std::string(failed ? "false" : "true") + ", \"results\": [";
    for (std::size_t i = 0; i < items.size(); ++i) {
      json += std::string(i ? ", " : "") + "{\"name\": " + Json(items[i].reg->name) +
              ", \"value\": " + Json(items[i].value);
      if (i < reports.size()) {
        json += std::string(", \"written\": ") + (reports[i].written ? "true" : "false") +
                ", \"verified\": " + (reports[i].verified ? "true" : "false");
        if (!reports[i].Problem().empty()) json += ", \"error\": " + Json(reports[i].Problem());
      } else {
        json += ", \"written\": false, \"verified\": false";
      }
      json += "}";
    }
    c.env.Out() << json << "]}\n";
  } else if (failed && reports.size() < items.size()) {
    c.env.Err() << "tw17ctl write: stopped; not written:";
    for (std::size_t i = reports.size(); i < items.size(); ++i) {
      c.env.Err() << " " << items[i].reg->name;
    }
    c.env.Err() << "\n";
  }
  return failed ? kExitFailed : kExitOk;
}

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
  std::unique_ptr<Session> session;
  if (const auto status = OpenSession(c, session)) return *status;
  const client::Result result = session->WriteFixed(*command);
  if (c.json) {
    c.env.Out() << "{\"ok\": " << (result.Ok() ? "true" : "false")
                << ", \"command\": " << Json(command->name);
    if (!result.Ok()) c.env.Out() << ", \"error\": " << Json(client::Explain(result));
    c.env.Out() << "}\n";
  } else if (result.Ok()) {
    c.env.Out() << command->name << " (" << command->label << "): done\n";
  } else {
    c.env.Err() << "tw17ctl " << c.args.command << ": " << client::Explain(result) << " at "
                << session->Where() << "\n";
  }
  return result.Ok() ? kExitOk : kExitFailed;
}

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
  while (!c.env.Interrupted() && c.env.Clock().Ticks() - start < waitMs) {
    ++tries;
    if (sendLine == echoLine) {
      result = session->Client().TryOnce(request, session->Client().TimeoutMs(request));
    } else {
      // The module echoes at its new settings: listen there once the request has left.
      if (!session->SetLine(sendLine, why)) break;
      result = session->Client().Send(request);
      if (result.Ok()) {
        c.env.Pause(static_cast<std::uint32_t>(client::LineTimeUs(request.size(), sendLine) /
                                                   1000 + 2));
        if (!session->SetLine(echoLine, why)) break;
        result = session->Client().Await(request, session->Client().TimeoutMs(request));
      }
    }
    if (result.Ok() || result.outcome == client::Outcome::Exception ||
        result.outcome == client::Outcome::PortLost ||
        result.outcome == client::Outcome::PortError) {
      break;
    }
  }
  const bool ok = result.Ok();
  if (c.json) {
    c.env.Out() << "{\"ok\": " << (ok ? "true" : "false") << ", \"tries\": " << tries;
    if (!ok) c.env.Out() << ", \"error\": " << Json(result.outcome == client::Outcome::Exception
                                                        ? client::Explain(result)
                                                        : "no echo");
    c.env.Out() << "}\n";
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
    const auto info = c.env.ResolvePort(*port, why);
    if (!info) return UsageError(c, why);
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
    if (c.env.Interrupted()) break;
    Connection connection;
    connection.port = port;
    connection.line = *line;
    connection.station = 0;
    connection.client.retries = 0;
    connection.trace = c.args.Has("trace");
    Session session(c.env, connection);
    if (!session.Open(why)) {
      c.env.Err() << why << "\n";
      continue;
    }
    const auto where = Detect(session, *line, &c.env.Err(), [&] { return c.env.Interrupted(); });
    if (where) found.push_back({port, *where});
  }
  if (c.json) {
    std::string json = "{\"found\": [";
    for (std::size_t i = 0; i < found.size(); ++i) {
      json += std::string(i ? ", " : "") + "{\"port\": " + Json(found[i].port.name) +
              ", \"device\": " + Json(found[i].port.device) +
              ", \"rate\": " + std::to_string(found[i].where.line.rate) +
              ", \"line\": " + Json(client::Describe(found[i].where.line)) +
              ", \"station\": " + std::to_string(found[i].where.station) + "}";
    }
    c.env.Out() << json << "]}\n";
  } else {
    if (found.empty()) c.env.Out() << "no module answered\n";
    for (const auto& f : found) {
      c.env.Out() << f.port.name << "  " << client::Describe(f.where.line) << "  station "
                  << int{f.where.station}
                  << (f.port.device.empty() ? "" : "  (" + f.port.device + ")") << "\n";
    }
  }
  return found.empty() ? kExitFailed : kExitOk;
}

}  // namespace cli
