// provision: modules set up one after another on each fixture's port, the ports served side by
// side (Environment::RunSideBySide), each with a session of its own. What the workers share,
// under one lock: the next station to give, the module count, the output and the record,
// which one writer (Line) fills with whole lines and rows.
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cli/Apply.h"
#include "cli/Commands.h"
#include "cli/Csv.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/PortWait.h"
#include "profile/Profile.h"
#include "cli/Session.h"
#include "cli/Workers.h"
#include "version/Version.h"

namespace cli {

namespace {

// How long a port's worker waits before it looks again for a module.
constexpr std::uint32_t kIdleLookMs = 300;

const device::Register& TemperatureRegister() {
  return *device::FindRegisterAt(device::registers::kTemperature);
}

std::string Names(const std::vector<const device::Register*>& regs) {
  std::string text;
  for (const auto* r : regs) text += (text.empty() ? "" : " ") + std::string(r->name);
  return text.empty() ? "(none)" : text;
}

// What every port's worker shares.
class Line {
 public:
  Line(Context& c, long long firstStation, std::optional<long long> count, std::string record)
      : c_(c), next_(firstStation), count_(count), record_(std::move(record)) {}

  std::mutex& OutputLock() { return outputLock_; }

  // A station for a new module, and a place in the count; nullopt when the run is over (the
  // count is reached, or no station is left: then exhausted()).
  std::optional<long long> Take() {
    const std::lock_guard hold(lock_);
    if (Over()) return std::nullopt;
    long long station = 0;
    if (!freed_.empty()) {
      station = *freed_.begin();
      freed_.erase(freed_.begin());
    } else if (next_ <= 247) {
      station = next_++;
    } else {
      exhausted_ = true;
      return std::nullopt;
    }
    ++started_;
    return station;
  }
  // The module on station is done; a failed one gives its station back to the next module.
  void Done(long long station, bool passed) {
    const std::lock_guard hold(lock_);
    ++done_;
    if (passed) {
      ++passed_;
    } else {
      freed_.insert(station);
    }
  }
  bool Over() const { return exhausted_ || fileFailed_ || (count_ && started_ >= *count_); }
  bool Stopped() {
    const std::lock_guard hold(lock_);
    return Over() || c_.env.Interrupted();
  }

  // One line on stdout and, when a record is kept, its row: both whole, in the same order.
  void Report(const std::string& line, const std::string& row) {
    const std::lock_guard hold(outputLock_);
    c_.env.Out() << line << std::flush;
    std::string why;
    if (!record_.empty() && !c_.env.AppendFile(record_, row, why)) {
      const std::lock_guard state(lock_);
      if (!fileFailed_) fileProblem_ = "cannot append to " + record_ + ": " + why;
      fileFailed_ = true;
    }
  }
  void Note(const std::string& line) {
    const std::lock_guard hold(outputLock_);
    c_.env.Err() << line << std::flush;
  }

  long long DoneCount() const { return done_; }
  long long Passed() const { return passed_; }
  bool Exhausted() const { return exhausted_; }
  const std::string& FileProblem() const { return fileProblem_; }

 private:
  Context& c_;
  std::mutex lock_;
  std::mutex outputLock_;
  long long next_;
  std::set<long long> freed_;
  std::optional<long long> count_;
  long long started_ = 0;
  long long done_ = 0;
  long long passed_ = 0;
  bool exhausted_ = false;
  bool fileFailed_ = false;
  std::string fileProblem_;
  std::string record_;
};

struct Job {
  const std::vector<profile::ProfileEntry>* entries;
  std::string profileName;
  std::string profileText;
  std::string operatorName;
  bool detectOthers = false;
  bool json = false;
};

// One fixture's port: looks for a module at the factory settings, sets up each new one, and
// waits for the port when it goes.
class PortWorker {
 public:
  PortWorker(Line& line, const Job& job, std::unique_ptr<PortEnvironment> env,
             std::unique_ptr<Session> session)
      : line_(line), job_(job), env_(std::move(env)), session_(std::move(session)),
        factory_(session_->Settings()) {}

  Step Next() {
    if (line_.Stopped()) return Step::Done;
    if (wait_) {
      if (!wait_->TryOnce()) return Step::Idle;
      wait_.reset();
      // Plugged in again: a module that failed (the port may have gone under it) is set up
      // anew; one that passed is not set up twice.
      if (!lastPassed_) lastId_.reset();
    }
    std::string why;
    session_->SetLine(factory_.line, why);
    session_->SetStation(factory_.station);
    // An idle look: one try at the factory settings (then, asked to, at every rate).
    Reading id = session_->Read(IdRegister(), true);
    if (!id.result.Ok() && !PortGone(id.result.outcome) && job_.detectOthers &&
        Detect(*session_, factory_.line, nullptr, [this] { return env_->Interrupted(); })) {
      id = session_->Read(IdRegister());
    }
    if (PortGone(id.result.outcome)) {
      wait_.emplace(*env_, *session_, "provision");
      return Step::Idle;
    }
    if (!id.result.Ok()) {
      lastId_.reset();  // no module there (any more)
      return Step::Idle;
    }
    if (lastId_ == id.result.Value()) return Step::Idle;  // the same module, still connected
    const auto station = line_.Take();
    if (!station) return Step::Done;
    lastId_ = id.result.Value();
    Serve(id.result.Value(), *station);
    return Step::Busy;
  }

 private:
  static const device::Register& IdRegister() {
    return *device::FindRegisterAt(device::registers::kHardwareId);
  }

  void Serve(std::uint16_t hardwareId, long long station) {
    std::vector<profile::ProfileEntry> mine = *job_.entries;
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
    ApplyReport report = ApplyProfile(*env_, *session_, mine, true, nullptr);
    // A module whose sensor is broken or does not answer is not provisioned.
    std::optional<Reading> measured;
    if (report.ok) {
      measured = session_->Read(TemperatureRegister());
      if (!measured->Ok()) {
        report.ok = false;
        report.failure = "the temperature after applying: " + measured->Problem();
      }
    }
    const std::string& port = factory_.port.name;
    const std::string result = report.ok ? "ok" : "FAILED";
    const std::string detail =
        report.ok ? "verified at " + report.where
                  : (!report.failure.empty() ? report.failure : report.mismatches.front()) +
                        "; written: " + Names(report.written);
    const std::string temperature =
        measured && measured->result.Ok() && !measured->shown.error ? measured->shown.text : "";
    std::string text;
    if (job_.json) {
      JsonValue row{{"time", env_->UtcTimestamp()}, {"port", port},
                    {"hardware_id", hardwareId},    {"station", station},
                    {"ok", report.ok},              {"detail", detail}};
      if (measured) row["temperature"] = ReadingJson(*measured);
      if (!report.ok) row["error"] = ErrorObject("failed", detail);
      text = JsonLine(row);
    } else {
      text = port + "  hardware ID " + std::to_string(hardwareId) + "  station " +
             std::to_string(station) + "  " + result +
             (report.ok ? "  " + temperature + " °C" : ": " + detail) + "\n";
    }
    const std::string row =
        CsvRow({env_->UtcTimestamp(), port, std::to_string(hardwareId), std::to_string(station),
                result, detail, temperature, CsvText(job_.profileName),
                Crc32Text(job_.profileText), std::string(version::Version()),
                CsvText(job_.operatorName)});
    line_.Report(text, row);
    line_.Done(station, report.ok);
    lastPassed_ = report.ok;
  }

  Line& line_;
  const Job& job_;
  std::unique_ptr<PortEnvironment> env_;
  std::unique_ptr<Session> session_;
  Connection factory_;
  std::optional<std::uint16_t> lastId_;
  bool lastPassed_ = false;
  std::optional<PortWait> wait_;
};

}  // namespace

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
  Job job;
  job.profileName = c.args.operands[0];
  const auto entries = LoadProfile(c, job.profileName, status, &job.profileText);
  if (!entries) return status;
  job.entries = &*entries;
  const std::string record = c.args.Get("record").value_or("");
  job.detectOthers = c.args.Has("detect");
  job.operatorName = c.args.Get("operator").value_or("");
  job.json = c.json;
  if ((c.args.Has("excel") || c.args.Has("operator")) && record.empty()) {
    return UsageError(c, "--excel and --operator go with --record FILE");
  }
  std::vector<std::string> portNames = c.args.All("port");
  for (std::size_t i = 0; i < portNames.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (portNames[i] == portNames[j]) return UsageError(c, "--port " + portNames[i] + " is given twice");
    }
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

  // One session per port, all at the factory settings the line options give, each in an
  // environment of its own (its own serial library when its worker has a thread of its own).
  Line line(c, *firstStation, count, record);
  std::vector<std::unique_ptr<PortWorker>> workers;
  if (portNames.empty()) portNames.push_back("");
  std::string where;
  for (const auto& name : portNames) {
    Args one = c.args;
    one.options.erase("port");
    if (!name.empty()) one.options["port"] = {name};
    auto env = std::make_unique<PortEnvironment>(c.env, line.OutputLock());
    Context oneContext{*env, one, c.json, c.leftOff};
    std::unique_ptr<Session> session;
    if (const auto failed = OpenSession(oneContext, session)) return *failed;
    where += (where.empty() ? "" : ", ") + session->Where();
    workers.push_back(std::make_unique<PortWorker>(line, job, std::move(env), std::move(session)));
  }
  if (!c.json) line.Note("Waiting for modules at " + where + " (Ctrl-C to stop)\n");

  std::vector<std::function<Step()>> steps;
  for (auto& worker : workers) steps.push_back([&worker] { return worker->Next(); });
  c.env.RunSideBySide(steps, kIdleLookMs);
  workers.clear();  // each session ends (automatic sending put back) before the summary

  if (!line.FileProblem().empty()) return Failure(c, "file", line.FileProblem(), kExitFailed);
  if (line.Exhausted()) c.env.Err() << "tw17ctl provision: no station address left after 247\n";
  const long long passed = line.Passed();
  const long long failed = line.DoneCount() - passed;
  if (!c.json) {
    if (c.env.Interrupted()) c.env.Err() << "\n";  // past the terminal's "^C"
    c.env.Err() << "Provisioned " << passed << (passed == 1 ? " module" : " modules");
    if (failed > 0) c.env.Err() << "; " << failed << (failed == 1 ? " module" : " modules") << " FAILED";
    c.env.Err() << "\n";
  }
  return failed > 0 || line.Exhausted() ? kExitFailed : kExitOk;
}

}  // namespace cli
