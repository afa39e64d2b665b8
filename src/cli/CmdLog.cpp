// log: time-stamped values, asked for every --every seconds or taken from the module's
// automatic sending (--listen).
#include <ostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Csv.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/PortWait.h"
#include "cli/Session.h"
#include "profile/ScriptValues.h"

namespace cli {

namespace {

struct Sample {
  std::string time;
  std::vector<std::optional<profile::ShownValue>> values;  // one per name; nullopt: missing
  std::string utc;  // the same moment, UTC ISO 8601
  std::string problem;
  std::string problemCode;
};

// The values of an automatic frame, by register address; empty when it is not one.
std::vector<std::pair<std::uint16_t, std::uint16_t>> AutoSendValues(const client::Bytes& frame) {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> values;
  const device::AutoSendFormat* format = device::AutoSendFormatOf(frame);
  if (format == nullptr) return values;
  for (std::uint16_t i = 0; i < format->count; ++i) {
    const auto value = static_cast<std::uint16_t>((frame[3 + 2 * i] << 8) | frame[4 + 2 * i]);
    values.emplace_back(static_cast<std::uint16_t>(format->first + i), value);
  }
  return values;
}

}  // namespace

int RunLog(Context& c) {
  std::vector<const device::Register*> regs;
  for (const auto& name : c.args.operands) {
    const device::Register* r = device::FindRegister(name);
    if (r == nullptr) return UsageError(c, profile::UnknownName(name));
    if (!r->Readable()) return UsageError(c, name + " cannot be read");
    regs.push_back(r);
  }
  const bool listen = c.args.Has("listen");
  if (regs.empty()) regs.push_back(device::FindRegister("temperature"));
  if (listen) {
    for (const auto* r : regs) {
      bool sent = false;
      for (const auto& f : device::kAutoSendFormats) {
        sent = sent || (r->address >= f.first && r->address < f.first + f.count);
      }
      if (!sent) return UsageError(c, std::string(r->name) + " is not in the automatic frames");
    }
    if (c.args.Has("every")) return UsageError(c, "--every and --listen exclude each other");
  }
  std::uint64_t everyMs = 1000;
  if (const auto every = c.args.Get("every")) {
    const auto ms = ParseSeconds(*every, 100, 86'400'000);
    if (!ms) return UsageError(c, "--every " + *every + ": seconds, 0.1 to 86400");
    everyMs = *ms;
  }
  std::optional<std::uint64_t> durationMs;
  if (const auto duration = c.args.Get("duration")) {
    durationMs = ParseSeconds(*duration, 1, 365ULL * 86'400'000);
    if (!durationMs) return UsageError(c, "--duration " + *duration + ": seconds");
  }
  const std::string csv = c.args.Get("csv").value_or("");
  if (c.args.Has("excel") && csv.empty()) return UsageError(c, "--excel goes with --csv FILE");
  std::string why;
  if (!csv.empty()) {
    // The record is checked before anything is sent: a file with other columns is refused.
    std::vector<std::string> header{"time (UTC)"};
    for (const auto* r : regs) header.push_back(CsvColumn(*r));
    header.push_back("reason");
    if (!PrepareRecord(c.env, csv, CsvRow(header), c.args.Has("excel"), why)) {
      return Failure(c, "file", "cannot log to " + csv + ": " + why, kExitUsage);
    }
  }

  SessionRef opened;
  if (const auto status = OpenSession(c, opened)) return *status;
  Session& session = *opened;
  if (!c.json) {
    c.env.Err() << "Logging at " << session.Where()
                << (listen ? " from the module's automatic sending" : "") << " (Ctrl-C to stop)\n";
  }

  // Milliseconds since the start, summed from tick differences so that a log longer than the
  // 32-bit tick's 49.7 days keeps counting.
  std::uint32_t lastTick = c.env.Clock().Ticks();
  std::uint64_t total = 0;
  const auto elapsed = [&] {
    const std::uint32_t now = c.env.Clock().Ticks();
    total += static_cast<std::uint32_t>(now - lastTick);
    lastTick = now;
    return total;
  };
  const auto over = [&] {
    return c.env.Interrupted() || (durationMs && elapsed() >= *durationMs);
  };
  int failures = 0;
  std::uint64_t samples = 0;
  bool lost = false;
  std::uint64_t nextAt = 0;
  while (!over()) {
    Sample sample;
    sample.values.resize(regs.size());
    if (listen) {
      const std::uint64_t left = durationMs ? *durationMs - elapsed() : 1000;
      client::Outcome failure = client::Outcome::Ok;
      const auto frame = session.Client().NextFrame(static_cast<std::uint32_t>(
                                                        std::min<std::uint64_t>(left, 1000)),
                                                    &failure);
      if (!frame) {
        if (PortGone(failure) && !WaitForPort(c.env, session, "log", over)) break;
        continue;
      }
      const std::uint8_t station = session.Settings().station;
      const auto values = AutoSendValues(*frame);
      if (values.empty() || (station != 0 && (*frame)[0] != station)) continue;
      sample.time = c.env.Timestamp();
      sample.utc = c.env.UtcTimestamp();
      for (std::size_t i = 0; i < regs.size(); ++i) {
        for (const auto& [address, raw] : values) {
          if (address == regs[i]->address) sample.values[i] = profile::ShowValue(*regs[i], raw);
        }
      }
    } else {
      sample.time = c.env.Timestamp();
      sample.utc = c.env.UtcTimestamp();
      for (std::size_t i = 0; i < regs.size(); ++i) {
        const Reading reading = session.Read(*regs[i]);
        if (reading.result.Ok()) sample.values[i] = reading.shown;
        if (!reading.Ok() && sample.problem.empty()) {
          sample.problem = reading.Problem();
          sample.problemCode =
              reading.result.Ok() ? "sensor_error" : std::string(ErrorCode(reading.result));
        }
        if (PortGone(reading.result.outcome)) {
          lost = true;
          break;
        }
      }
    }
    ++samples;
    if (!sample.problem.empty()) ++failures;
    std::string line = sample.time;
    std::vector<std::string> row{sample.utc};
    JsonValue json{{"time", sample.utc}};
    for (std::size_t i = 0; i < regs.size(); ++i) {
      const auto& v = sample.values[i];
      line += "  " + std::string(regs[i]->name) + "=" + (v ? v->text : "-");
      row.push_back(v && !v->error ? CsvValue(*regs[i], *v) : std::string());
      json[std::string(regs[i]->name)] = v ? v->json : JsonValue(nullptr);
    }
    if (!sample.problem.empty()) {
      line += "  (" + sample.problem + ")";
      json["error"] = ErrorObject(sample.problemCode, sample.problem);
    }
    c.env.Out() << (c.json ? JsonLine(json) : line + "\n") << std::flush;
    row.push_back(sample.problem);
    if (!csv.empty() && !c.env.AppendFile(csv, CsvRow(row), why)) {
      return Failure(c, "file", "cannot append to " + csv + ": " + why, kExitFailed);
    }
    if (lost) {
      // The row of the sample it went in is written whole, with the reason; then the log
      // waits for the port and goes on from where it is back.
      lost = false;
      if (!WaitForPort(c.env, session, "log", over)) break;
      nextAt = elapsed();
      continue;
    }
    if (!listen) {
      // Samples keep their pace: the next is due one interval after this one was due.
      nextAt += everyMs;
      const std::uint64_t now = elapsed();
      if (nextAt <= now) nextAt = now;  // behind: no burst to catch up
      std::uint64_t wait = nextAt - now;
      if (durationMs && nextAt >= *durationMs) wait = *durationMs > now ? *durationMs - now : 0;
      if (wait > 0 && !c.env.Pause(static_cast<std::uint32_t>(wait))) break;
    }
  }
  if (!c.json) {
    // After Ctrl-C the terminal's "^C" stands at the end of the last line: start a new one.
    if (c.env.Interrupted()) c.env.Err() << "\n";
    c.env.Err() << samples << (samples == 1 ? " sample" : " samples") << (failures ? ", " + std::to_string(failures) +
                                                            " with a problem"
                                                      : std::string())
                << "\n";
  }
  return failures == 0 && (samples > 0 || !listen) ? kExitOk : kExitFailed;
}

}  // namespace cli
