/*
 * Reads the connection options, then runs register traffic over one port. Open creates the client
 * only once the port is open, so a null client_ means not open, and Read, Write, HoldAutoSend and
 * WriteFixed check for it. The hold on automatic sending is made on that client and must be
 * dropped before it; the link trace callback uses the client too. Read engages the hold before its
 * normal read, and the destructor, a change of station or a restart command releases it. Detect
 * drives an open session through candidate rates and leaves it set to the module it finds.
 */
#include "cli/Session.h"

#include <cstdio>
#include <ostream>
#include <vector>

#include "cli/Ports.h"
#include "detect/Search.h"
#include "serial/Global.h"

namespace cli {

// Options not given keep the defaults of client::Line, so an empty command line yields a usable
// line.
std::optional<client::Line> LineFrom(const Args& args, std::string& why) {
  client::Line line;
  if (const auto baud = args.Get("baud")) {
    const auto rate = ParseWhole(*baud, 1, 4'000'000);
    if (!rate) {
      why = "--baud " + *baud + ": not a rate";
      return std::nullopt;
    }
    line.rate = static_cast<std::int32_t>(*rate);
  }
  if (const auto parity = args.Get("parity")) {
    if (*parity == "none") line.parity = client::Parity::None;
    else if (*parity == "odd") line.parity = client::Parity::Odd;
    else if (*parity == "even") line.parity = client::Parity::Even;
    else {
      why = "--parity " + *parity + ": none, even or odd";
      return std::nullopt;
    }
  }
  if (const auto stop = args.Get("stop")) {
    if (*stop == "1" || *stop == "2") {
      line.stopBits = *stop == "1" ? 1 : 2;
    } else {
      why = "--stop " + *stop + ": 1 or 2";
      return std::nullopt;
    }
  }
  return line;
}

std::optional<Connection> ConnectionFrom(const Args& args, Environment& env, std::string& why,
                                         std::uint8_t stationDefault, int* status) {
  int ignored = 0;
  // fail always refers to something, so the code below can set it without testing for null. It
  // starts as kExitUsage; the branches for an absent port change it.
  int& fail = status != nullptr ? *status : ignored;
  fail = kExitUsage;
  Connection c;
  const auto line = LineFrom(args, why);
  if (!line) return std::nullopt;
  c.line = *line;
  c.station = stationDefault;
  if (const auto station = args.Get("station")) {
    const auto n = ParseWhole(*station, 0, 247);
    if (!n) {
      why = "--station " + *station + ": a station address 0 to 247 (0 is broadcast)";
      return std::nullopt;
    }
    c.station = static_cast<std::uint8_t>(*n);
  }
  if (const auto timeout = args.Get("timeout")) {
    const auto ms = ParseWhole(*timeout, 1, 600'000);
    if (!ms) {
      why = "--timeout " + *timeout + ": milliseconds, 1 to 600000";
      return std::nullopt;
    }
    c.client.timeoutMs = static_cast<std::uint32_t>(*ms);
  }
  if (const auto retries = args.Get("retries")) {
    const auto n = ParseWhole(*retries, 0, 100);
    if (!n) {
      why = "--retries " + *retries + ": 0 to 100";
      return std::nullopt;
    }
    c.client.retries = static_cast<int>(*n);
  }
  c.trace = args.Has("trace");
  // A mistyped entry of the port variable could make another port the one meant.
  const auto mapProblem = [&env, &why] {
    const auto problems = env.Library().MapProblems();
    for (std::size_t i = 0; i < problems.size(); ++i) {
      why += (i ? "\n" : "") + ExplainMapProblem(problems[i]);
    }
    return !problems.empty();
  };
  if (const auto port = args.Get("port")) {
    const auto info = env.ResolvePort(*port, why, &fail);
    if (!info) return std::nullopt;
    if (mapProblem()) {
      fail = kExitUsage;
      return std::nullopt;
    }
    c.port = *info;
    return c;
  }
  const auto ports = env.Ports();
  // Checked before the ports are counted: a dropped entry could otherwise leave one port, which
  // would be taken without a word.
  if (mapProblem()) return std::nullopt;
  if (ports.size() == 1) {
    c.port = ports.front();
    return c;
  }
  if (ports.empty()) {
    why = "no serial port is present; connect the adapter, or name it with --port";
    fail = kExitPort;
    return std::nullopt;
  }
  why = "several ports are present; name one with --port (";
  for (std::size_t i = 0; i < ports.size(); ++i) why += (i ? ", " : "") + ports[i].name;
  why += ")";
  return std::nullopt;
}

// The transaction is tested first because Read fills shown only for a good answer.
std::string Reading::Problem() const {
  if (!result.Ok()) return client::Explain(result);
  if (shown.error) return "the module reports a sensor error (error marker 0xF800)";
  return "";
}

// The first failure in order is reported: the write, the read-back, then a differing value. A
// write without a read-back gives "" although verified stays false.
std::string WriteReport::Problem() const {
  if (!written) return client::Explain(write);
  if (readBack && !readBack->result.Ok()) return "read-back: " + readBack->Problem();
  if (readBack && !verified) {
    return "read back " + readBack->shown.text + " (0x" + [&] {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04X", readBack->result.Value());
      return std::string(hex);
    }() + "), not the value written";
  }
  return "";
}

// connection_ is declared before port_ and so is already filled when port_ takes the number from
// it; the parameter has been moved from by then.
Session::Session(Environment& env, Connection connection)
    : env_(env), connection_(std::move(connection)), port_(env.Library(), connection_.port.number) {}

Session::~Session() {
  // Done in the body, while the client and port members still exist, and before the trace is
  // cleared, so a link's own frames for the release are still traced.
  if (autoSend_) ReleaseAutoSend();
  // The trace reaches into this session; the library outlives it.
  if (connection_.trace) env_.Library().SetLinkTrace({});
}

void Session::Note(const std::string& line) {
  if (!line.empty()) env_.Err() << "tw17ctl: " << line << "\n";
}

void Session::ReleaseAutoSend() {
  Note(autoSend_->Release());
  // LeftOff is read after Release, which has to make its attempt first. The flag is only ever set
  // here, not cleared, so a later success does not hide an earlier failure.
  if (autoSend_->LeftOff() && leftOffFlag_ != nullptr) *leftOffFlag_ = true;
}

bool Session::Open(std::string& why) {
  openCause_ = serial::OpenCause::None;
  openStatus_ = kExitOk;
  const client::OpenStatus status = port_.Open(connection_.line);
  if (status != client::OpenStatus::Opened) {
    std::string cause = client::Explain(status);
    if (status == client::OpenStatus::NotPresent) {
      // The library's failure record is consulted for NotPresent alone. An unset cause becomes
      // Failed, which leaves None to mean that the settings were refused.
      const serial::OpenFailure failure = env_.Library().LastOpenFailure();
      openCause_ = failure.cause == serial::OpenCause::None ? serial::OpenCause::Failed
                                                            : failure.cause;
      cause = ExplainOpenFailure(failure);
    }
    openStatus_ = status == client::OpenStatus::BadRate ? kExitUsage : kExitPort;
    const PortInfo& port = connection_.port;
    // A port named by its path has the same name and device; this avoids printing the path twice.
    const bool sameName = port.device.empty() || port.device == port.name;
    why = "cannot open " + port.name + (sameName ? "" : " (" + port.device + ")") + ": " + cause;
    return false;
  }
  client_ = std::make_unique<client::RtuClient>(port_, env_.Clock(), connection_.client);
  if (connection_.trace) {
    client_->trace = [this](const client::TraceEvent& event) {
      env_.Err() << TraceLine(event) << '\n' << std::flush;
    };
    // A network link's own framing (MBAP, Telnet) beside the RTU frames, on the same clock.
    env_.Library().SetLinkTrace([this](std::string_view what, std::span<const std::uint8_t> bytes) {
      // The kind is a filler: TraceLine prints what in its place when it is not empty.
      const client::TraceEvent event{client::TraceEvent::Kind::Sent, client_->ElapsedMs(),
                                     client::Bytes(bytes.begin(), bytes.end())};
      env_.Err() << TraceLine(event, what) << '\n' << std::flush;
    });
  }
  return true;
}

// Drops everything built on the old client, in order, then opens afresh. Nothing is sent to
// release the hold, as the port is gone; a hold in force is reported as left off instead. It can
// be called again after a failure: with autoSend_ and client_ already null, it just closes and
// retries.
bool Session::Reopen(std::string& why) {
  if (autoSend_) {
    if (autoSend_->Now() == client::AutoSendHold::State::Held) {
      Note("automatic sending of station " + std::to_string(connection_.station) +
           " was held off when the port went and could not be switched on again; switch it "
           "on with: tw17ctl autosend on");
      if (leftOffFlag_ != nullptr) *leftOffFlag_ = true;
    }
    autoSend_.reset();
  }
  // The callback dereferences client_, so it has to go before the client does.
  if (connection_.trace) env_.Library().SetLinkTrace({});
  client_.reset();
  port_.Close();
  return Open(why);
}

bool Session::SetLine(const client::Line& line, std::string& why) {
  const client::OpenStatus status = port_.SetLine(line);
  if (status != client::OpenStatus::Opened) {
    why = connection_.port.name + ": " + client::Explain(status);
    return false;
  }
  // Stored only after the port took it, so Where and a later Reopen use the last accepted
  // settings.
  connection_.line = line;
  return true;
}

// Settles the hold on automatic sending, then reads the register and decodes it. Early returns
// leave time empty and shown undecoded, so callers must check the result first. The returned
// reading points at r, which must outlive it.
Reading Session::Read(const device::Register& r, bool once) {
  Reading reading;
  reading.reg = &r;
  if (!client_) {
    reading.result.outcome = client::Outcome::PortLost;  // not open again yet
    return reading;
  }
  // Entered while the hold is missing or still Unchecked; once Engage has settled it, later reads
  // skip this block.
  if ((!autoSend_ || autoSend_->Now() == client::AutoSendHold::State::Unchecked)) {
    if (once) {
      // An idle look: only a module that answers is asked about its automatic sending.
      const client::Bytes request = client::ReadRequest(connection_.station, r.address);
      // This answer only proves that a module is there. The register is read again below, after
      // the hold is engaged, unless the look already has its value.
      reading.result = client_->TryOnce(request, client_->TimeoutMs(request));
      if (!reading.result.Ok()) return reading;
    }
    if (autoSend_ == nullptr) {
      autoSend_ = std::make_unique<client::AutoSendHold>(*client_, connection_.station);
    }
    Note(autoSend_->Engage());
    // A module that answers nothing: the look's failure is this read's.
    if (autoSend_->Failure()) {
      reading.result = *autoSend_->Failure();
      return reading;
    }
  }
  if (r.address == device::registers::kAutoSend && autoSend_ && autoSend_->Look()) {
    // Held off for the run: what the module said before the hold is its setting.
    reading.result = *autoSend_->Look();
  } else if (once) {
    const client::Bytes request = client::ReadRequest(connection_.station, r.address);
    reading.result = client_->TryOnce(request, client_->TimeoutMs(request));
  } else {
    reading.result = client_->Read(connection_.station, r.address);
  }
  // Stamped after the transaction, and also when that transaction failed.
  reading.time = env_.UtcTimestamp();
  if (reading.result.Ok()) reading.shown = profile::ShowValue(r, reading.result.Value());
  return reading;
}

// nullopt covers three cases: the port is not open, the hold was settled earlier, or the look just
// made had no failure. A caller that needs to know about an open port must check that separately.
std::optional<client::Result> Session::HoldAutoSend() {
  if (!client_) return std::nullopt;
  if (autoSend_ && autoSend_->Now() != client::AutoSendHold::State::Unchecked) return std::nullopt;
  if (autoSend_ == nullptr) {
    autoSend_ = std::make_unique<client::AutoSendHold>(*client_, connection_.station);
  }
  Note(autoSend_->Engage());
  return autoSend_->Failure();
}

WriteReport Session::Write(const device::Register& r, std::uint16_t raw, bool verify) {
  WriteReport report;
  report.reg = &r;
  report.raw = raw;
  if (!client_) {
    report.write.outcome = client::Outcome::PortLost;
    return report;
  }
  // The write replaces the setting the hold remembers, so the hold must forget it first; otherwise
  // a later release could work from the old one.
  if (r.address == device::registers::kAutoSend && autoSend_) autoSend_->Forget();
  report.write = client_->Write(connection_.station, r.address, raw);
  report.written = report.write.Ok();
  // Station 0 is broadcast, so no single module's value could be compared. In these cases a good
  // write returns with written true, verified false and no readBack.
  if (!report.written || !verify || !r.Readable() || connection_.station == 0) return report;
  report.readBack = Read(r);
  // Raw bits are compared, not the shown text, so rounding in the display cannot hide a
  // difference.
  report.verified = report.readBack->result.Ok() && report.readBack->result.Value() == raw;
  return report;
}

client::Result Session::WriteFixed(const device::FixedCommand& command) {
  if (!client_) {
    client::Result lost;
    lost.outcome = client::Outcome::PortLost;
    return lost;
  }
  if (autoSend_) {
    if (command.address == device::registers::kAutoSend) autoSend_->Forget();
    // The module comes back from a restart with what it holds: put its setting back first.
    if (command.address == device::registers::kRestart) ReleaseAutoSend();
  }
  return client_->Write(connection_.station, command.address, command.value);
}

std::string Session::Where() const {
  return connection_.port.name + " " + client::Describe(connection_.line) + " station " +
         std::to_string(connection_.station);
}

// Tries rates until a module answers, an interrupt comes or the search runs out. The session must
// be open, because Client() dereferences a pointer that Open sets. Each failed try is reported
// through search.Ended before the next rate is asked for, which lets the search act on how it
// ended.
std::optional<Detected> Detect(Session& session, const client::Line& base,
                               std::ostream* progress, const std::function<bool()>& interrupted) {
  const codec::Bytes& probe = detect::ProbeFrame();
  serial::InitCodeTables();
  detect::PortSearch search(session.Port().Library().FixedLine(session.Port().Number()),
                            base.rate);
  if (search.FixedLine() && progress) {
    *progress << session.Settings().port.name << " is a network link whose line rate the "
              << "server sets: only " << base.rate << " baud (--baud) is tried\n";
  }
  while (const auto rate = search.Next()) {
    if (interrupted()) break;
    client::Line line = base;
    line.rate = *rate;
    if (progress) *progress << session.Settings().port.name << " " << client::Describe(line) << ": ";
    // A negative code means the library has no such rate, so the port is not touched for it.
    if (serial::BaudToCode(*rate) < 0) {
      if (progress) *progress << "the serial library cannot set this rate\n";
      search.Ended(detect::TryEnd::RateUnusable);
      continue;
    }
    std::string why;
    if (!session.SetLine(line, why)) {
      // The open port refused this line's settings: another rate may still be taken.
      if (progress) *progress << why << "\n";
      search.Ended(detect::TryEnd::RateUnusable);
      continue;
    }
    // One try without retries, with the timeout worked out for this probe at the line just set.
    const client::Result result = session.Client().TryOnce(probe, session.Client().TimeoutMs(probe));
    if (result.Ok()) {
      if (progress) *progress << "station " << int{result.reply[0]} << " answers\n";
      // The first byte of an RTU reply is the station address, so the probe also tells whom to
      // talk to. SetStation releases a hold on a different station.
      session.SetStation(result.reply[0]);
      return Detected{line, result.reply[0]};
    }
    if (progress) {
      *progress << (result.outcome == client::Outcome::Exception ? "refused the probe"
                                                                 : "no answer")
                << "\n";
    }
    // A lost port is told apart from silence, as other rates cannot help then; a refused probe
    // counts as no answer.
    search.Ended(result.outcome == client::Outcome::PortLost ? detect::TryEnd::PortUnusable
                                                             : detect::TryEnd::NoAnswer);
  }
  return std::nullopt;
}

// Builds the line without a line end, which the callers add. Events without bytes, such as a
// timeout, show just the stamp and kind.
std::string TraceLine(const client::TraceEvent& event, std::string_view label) {
  using K = client::TraceEvent::Kind;
  const char* kind = "";
  switch (event.kind) {
    case K::Sent: kind = "tx"; break;
    case K::Received: kind = "rx"; break;
    case K::Echo: kind = "echo"; break;
    case K::Ignored: kind = "rx ignored"; break;
    case K::Stale: kind = "stale"; break;
    case K::Dropped: kind = "dropped"; break;
    case K::TimedOut: kind = "timeout"; break;
    case K::LateWindow: kind = "waiting out a late reply"; break;
    case K::Late: kind = "rx late"; break;
    case K::Early: kind = "rx early, not an answer"; break;
    case K::Ambiguous: kind = "rx a second answer"; break;
  }
  char stamp[32];
  // The time is padded to seven places, so 1234 gets three leading spaces and the kinds line up
  // until 9999999 ms.
  std::snprintf(stamp, sizeof stamp, "[%7u ms] ", event.atMs);
  std::string line = stamp + (label.empty() ? std::string(kind) : std::string(label));
  if (!event.bytes.empty()) line += " " + codec::GetHEXString(event.bytes);
  return line;
}

}  // namespace cli
