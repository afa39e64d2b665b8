// tw17ctl's sub-commands: one table row each (name, synopsis, help, own options, handler),
// one dispatcher. Run is the whole program apart from the real environment (main.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Args.h"
#include "cli/Environment.h"
#include "profile/Profile.h"
#include "cli/Session.h"

namespace cli {

struct Context {
  Environment& env;
  const Args& args;
  bool json = false;
  // Set when a session of the run could not switch automatic sending on again at its end:
  // the run's exit status is then 1, whatever the command reported before.
  bool* leftOff = nullptr;
  // The shell's open session, when the command was typed at its prompt: the command talks over
  // it instead of opening a port of its own.
  Session* shell = nullptr;
};

// The session a command talks over: one of its own, closed at the command's end, or the
// shell's, borrowed for the command.
class SessionRef {
 public:
  void Own(std::unique_ptr<Session> session) {
    owned_ = std::move(session);
    session_ = owned_.get();
  }
  void Borrow(Session& session) {
    owned_.reset();
    session_ = &session;
  }
  Session* operator->() const { return session_; }
  Session& operator*() const { return *session_; }

 private:
  std::unique_ptr<Session> owned_;
  Session* session_ = nullptr;
};

struct Command {
  std::string_view name;
  std::string_view synopsis;  // "read [NAME... | all]"
  std::string_view summary;   // one line for the tool's help
  std::string_view help;      // the command's own help, after its synopsis
  std::span<const OptionDef> options;
  bool talksToModule;         // takes the common line options
  int (*run)(Context& context);
};

std::span<const Command> Commands();

// The program: argv without the program name. Returns the exit status.
int Run(std::span<const std::string> argv, Environment& env);
// One command typed at the shell's prompt (words as after "tw17ctl"), over its session.
int RunAtShell(std::span<const std::string> words, Environment& env, Session& shell);

// Handlers (CmdDevice.cpp, CmdProfile.cpp, CmdLog.cpp).
int RunPorts(Context& c);
int RunNames(Context& c);
int RunDetect(Context& c);
int RunRead(Context& c);
int RunWrite(Context& c);
int RunFixed(Context& c);
int RunReset(Context& c);
int RunSave(Context& c);
int RunApply(Context& c);
int RunProvision(Context& c);
int RunLog(Context& c);
int RunRegister(Context& c);
int RunScan(Context& c);
int RunShell(Context& c);  // Shell.cpp

// How long scan waits for one station at line: the frames' line time and 50 ms.
std::uint32_t ScanTimeoutMs(const client::Line& line);

// A usage error: the message and a pointer to the help (with --json an error object with
// code "usage"), status 2.
int UsageError(Context& c, const std::string& why);
// Several at once (each "tw17ctl COMMAND: why" on stderr, then footer), status 2.
int UsageErrors(Context& c, const std::vector<std::string>& whys, const std::string& footer);
// A failure that ends the command: "tw17ctl COMMAND: why" on stderr, or with --json
// {"ok": false, "error": {"code": code, "message": why}}. Returns status.
int Failure(Context& c, std::string_view code, const std::string& why, int status);

// The profile at path, checked whole; nullopt (with status, its errors said) when it cannot be
// read, has errors or holds no settings. read, when given, gets its text.
std::optional<std::vector<profile::ProfileEntry>> LoadProfile(Context& c, const std::string& path,
                                                     int& status, std::string* read = nullptr);

// What OpenSession did: nothing to say when the session is open; otherwise the exit status
// (kExitUsage for bad options, kExitPort for a port that cannot be opened) and, for a port
// that did not open, why (missing, busy, permission, ...). Reads as the status it holds, so
// `if (const auto failed = OpenSession(c, s)) return *failed;`.
struct OpenOutcome {
  std::optional<int> status;
  serial::OpenCause cause = serial::OpenCause::None;
  explicit operator bool() const { return status.has_value(); }
  int operator*() const { return *status; }
};

// Opens the session the common options name (stationDefault without --station). On failure
// prints why.
OpenOutcome OpenSession(Context& c, std::unique_ptr<Session>& session,
                        std::uint8_t stationDefault = 1);
// The same for a command that may run at the shell's prompt: there it borrows the shell's
// session, and a line option given to the command is a usage error (the shell's start set them).
OpenOutcome OpenSession(Context& c, SessionRef& session, std::uint8_t stationDefault = 1);

}  // namespace cli
