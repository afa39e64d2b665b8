// A port that went away in a long run (log, provision): an adapter unplugged, a pty closed.
// The run says so on stderr with the time, tries to open the port again every kPortRetryMs,
// says when it is back, and goes on. Ctrl-C while waiting ends the run as at any other time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/Environment.h"
#include "cli/Session.h"

namespace cli {

inline constexpr std::uint32_t kPortRetryMs = 1000;

class PortWait {
 public:
  // Says "tw17ctl WHO: COM1 has gone at TIME; waiting for it to come back (Ctrl-C to stop)".
  PortWait(Environment& env, Session& session, std::string who);
  // One try to open the port again; true once it is back ("... is back at TIME; going on").
  bool TryOnce();

 private:
  Environment& env_;
  Session& session_;
  std::string who_;
};

// Waits, trying every kPortRetryMs, until the port is back (true) or stop says the run is over
// (Ctrl-C, its duration; false).
bool WaitForPort(Environment& env, Session& session, const std::string& who,
                 const std::function<bool()>& stop);

// The outcome of a transaction on a port that is gone, or closed after it went.
inline bool PortGone(client::Outcome outcome) {
  return outcome == client::Outcome::PortLost || outcome == client::Outcome::PortError;
}

}  // namespace cli
