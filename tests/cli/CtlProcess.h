// The real tw17ctl as a child process with its own environment (TW17_SERIAL_PORTS), its
// standard output and error in files; every wait is bounded.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace clitest {

class CtlProcess {
 public:
  // fileLimitBytes > 0: the program's files cannot grow past it, as on a full disk. wrapper: a
  // command tw17ctl runs under ("setpriv", "--reuid=65534", ..., "--"); none by default.
  CtlProcess(std::vector<std::string> args, const std::string& serialPorts,
             long fileLimitBytes = 0, std::vector<std::string> wrapper = {});
  ~CtlProcess();
  CtlProcess(const CtlProcess&) = delete;
  CtlProcess& operator=(const CtlProcess&) = delete;

  // The exit status within waitMs, or nullopt (then it is killed).
  std::optional<int> Wait(int waitMs = 20000);
  std::string Out() const;
  std::string Err() const;
  bool Started() const { return pid_ > 0; }
  // Sends sig (SIGINT: Ctrl-C) while it runs.
  void Signal(int sig);

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

struct CtlResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs tw17ctl to its end (at most waitMs).
CtlResult RunCtl(std::vector<std::string> args, const std::string& serialPorts,
                 int waitMs = 20000, long fileLimitBytes = 0,
                 std::vector<std::string> wrapper = {});

}  // namespace clitest
