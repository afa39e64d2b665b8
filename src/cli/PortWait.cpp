/*
 * Reports a lost port and retries it. Constructing a PortWait prints the loss, and TryOnce prints
 * the return, so a caller with its own loop can use the class without WaitForPort.
 */
#include "cli/PortWait.h"

#include <ostream>

namespace cli {

PortWait::PortWait(Environment& env, Session& session, std::string who)
    : env_(env), session_(session), who_(std::move(who)) {
  env_.Err() << "tw17ctl " << who_ << ": " << session_.Settings().port.name << " has gone at "
             << env_.Timestamp() << "; waiting for it to come back (Ctrl-C to stop)\n"
             << std::flush;
}

bool PortWait::TryOnce() {
  std::string why;
  if (!session_.Reopen(why)) return false;
  env_.Err() << "tw17ctl " << who_ << ": " << session_.Settings().port.name << " is back at "
             << env_.Timestamp() << "; going on\n"
             << std::flush;
  return true;
}

bool WaitForPort(Environment& env, Session& session, const std::string& who,
                 const std::function<bool()>& stop) {
  PortWait wait(env, session, who);
  // stop is asked before each try, so a run already over gets false without touching the port.
  while (!stop()) {
    if (wait.TryOnce()) return true;
    if (!env.Pause(kPortRetryMs)) break;
  }
  return false;
}

}  // namespace cli
