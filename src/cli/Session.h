// The common options of every sub-command that talks to a module (--port, --baud, --parity,
// --stop, --station, --timeout, --retries, --trace) and the open line they give: the serial
// port, the transaction client on it, and the register reads and verified writes that the
// sub-commands are made of.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "cli/Args.h"
#include "cli/Environment.h"
#include "client/AutoSendHold.h"
#include "client/RtuClient.h"
#include "client/SerialPort.h"
#include "device/Catalogue.h"
#include "profile/ScriptValues.h"

namespace cli {

struct Connection {
  PortInfo port;
  client::Line line;
  std::uint8_t station = 1;
  client::ClientOptions client;
  bool trace = false;
};

// The line options alone (--baud, --parity, --stop); nullopt with why on a bad value.
std::optional<client::Line> LineFrom(const Args& args, std::string& why);
// Every common option. Without --port the only port present is taken; several are a usage
// error, none a port error. stationDefault applies without --station. On failure status is the
// exit status that goes with why: kExitUsage for the command line and the port variable,
// kExitPort for a port that is not there.
std::optional<Connection> ConnectionFrom(const Args& args, Environment& env, std::string& why,
                                         std::uint8_t stationDefault = 1, int* status = nullptr);

// One register read, decoded.
struct Reading {
  const device::Register* reg = nullptr;
  client::Result result;
  profile::ShownValue shown;
  std::string time;  // when the answer came, UTC ISO 8601
  // Answered with a value that is not the error marker.
  bool Ok() const { return result.Ok() && !shown.error; }
  // What went wrong, for a message; "" when Ok().
  std::string Problem() const;
};

// One register written, and read back when asked and possible.
struct WriteReport {
  const device::Register* reg = nullptr;
  std::uint16_t raw = 0;
  client::Result write;
  std::optional<Reading> readBack;
  bool written = false;   // the module took the write (its echo came)
  bool verified = false;  // the read-back gave the value written
  std::string Problem() const;
};

class Session {
 public:
  Session(Environment& env, Connection connection);
  ~Session();

  // Opens the port; false with why (the port is absent, held, not permitted, no serial device,
  // or refuses its settings). OpenCause() then tells which (None for refused settings).
  bool Open(std::string& why);
  serial::OpenCause OpenCause() const { return openCause_; }
  // The exit status of the last failed Open: kExitUsage for a rate the library cannot set (a
  // bad --baud), kExitPort otherwise.
  int OpenFailureStatus() const { return openStatus_; }
  // The port went (unplugged, a pty closed): closes it and opens it again at the session's
  // line settings; false with why while it is not back. A hold on automatic sending is given
  // up (the module may be another one by then); it is noted as left off.
  bool Reopen(std::string& why);
  // New line settings for the open port.
  bool SetLine(const client::Line& line, std::string& why);

  // once: a single try (no retries), as an idle look for a module does. The first read of a
  // session holds automatic sending off for the rest of it (client/AutoSendHold.h), saying so;
  // the session's end puts it back on.
  Reading Read(const device::Register& r, bool once = false);
  WriteReport Write(const device::Register& r, std::uint16_t raw, bool verify);
  // Holds automatic sending off as the first read does, for reads outside the catalogue (a raw
  // block of one or five registers has an automatic frame's shape). The look's failure when the
  // module answers nothing.
  std::optional<client::Result> HoldAutoSend();
  client::Result WriteFixed(const device::FixedCommand& command);

  client::RtuClient& Client() { return *client_; }
  client::SerialPort& Port() { return port_; }
  const Connection& Settings() const { return connection_; }
  void SetStation(std::uint8_t station) {
    // Another module: the hold on the old one ends.
    if (station != connection_.station && autoSend_) {
      ReleaseAutoSend();
      autoSend_.reset();
    }
    connection_.station = station;
  }
  // "COM1 9600 8N1 station 1"
  std::string Where() const;
  // Where to note that automatic sending could not be switched on again at the end (the run's
  // exit status then says it failed); nullptr: nowhere.
  void ReportLeftOffTo(bool* flag) { leftOffFlag_ = flag; }

 private:
  Environment& env_;
  Connection connection_;
  client::SerialPort port_;
  std::unique_ptr<client::RtuClient> client_;
  std::unique_ptr<client::AutoSendHold> autoSend_;
  void Note(const std::string& line);
  // Puts automatic sending back on if the hold took it off, saying so; a failure is noted.
  void ReleaseAutoSend();
  bool* leftOffFlag_ = nullptr;
  serial::OpenCause openCause_ = serial::OpenCause::None;
  int openStatus_ = kExitOk;
};

// Where the window's detection finds a module on an open session's port: the rates 300 to
// 115200 in turn, at the base line's parity and stop bits, the probe a read of registers 0 to
// 4 at station 0, one try each. Rates the serial library cannot set are skipped. Progress
// lines ("COM1 9600 8N1: no answer") go to progress when it is set. On a find the session is
// left at that line and station; otherwise at the last rate tried.
struct Detected {
  client::Line line;
  std::uint8_t station = 0;
};
std::optional<Detected> Detect(Session& session, const client::Line& base,
                               std::ostream* progress, const std::function<bool()>& interrupted);

// Text for --trace: "[  1234 ms] tx 01 03 00 00 00 01 84 0A"; label, when given, replaces the
// kind ("mbap tx").
std::string TraceLine(const client::TraceEvent& event, std::string_view label = {});


}  // namespace cli
