// The real tw17-sim as a child process: started with its standard output on a pipe (the first
// line is the pty's slave path) and its standard error in a log file, stopped with SIGTERM (and
// SIGKILL when it does not end in time) when the object goes. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class SimProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts program with args; waits at most firstLineMs for the slave path. Started() tells
  // whether that worked; Error() why not.
  SimProcess(std::string program, std::vector<std::string> args, int firstLineMs = 5000);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  bool Started() const { return !slavePath_.empty(); }
  const std::string& Error() const { return error_; }
  const std::string& SlavePath() const { return slavePath_; }
  const std::string& LogPath() const { return logPath_; }
  // When the process was spawned: the module powers up after this moment.
  Clock::time_point SpawnedAt() const { return spawnedAt_; }

  // Everything the simulator has written to its standard error so far.
  std::string Log() const;
  // The frames of the log lines "<prefix><hex bytes>" ("rx ", "tx ", "tx auto "), as hex text;
  // lines whose rest is not only hex bytes ("tx dropped (...)") are left out.
  std::vector<std::string> LoggedFrames(const std::string& prefix) const;
  // The hardware ID from the start-up line of the log.
  std::optional<std::uint16_t> HardwareId() const;

  // SIGTERM, then up to waitMs for the exit; the exit status, or nullopt when it had to be
  // killed (or was not running).
  std::optional<int> Stop(int waitMs = 2000);

 private:
  std::string dir_;
  std::string logPath_;
  std::string slavePath_;
  std::string error_;
  pid_t pid_ = -1;
  int stdout_ = -1;
  Clock::time_point spawnedAt_{};
};

}  // namespace e2e
