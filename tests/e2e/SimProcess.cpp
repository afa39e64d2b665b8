/*
 * Runs the simulator as a child process and gives tests its address, log and exit status. The
 * constructor makes a private folder for the log, spawns the program with stderr going there and
 * stdout into a pipe, and waits for the first output line, which becomes the slave path. A failure
 * on the way leaves a text in error_. The log queries reread the file on each call, so they see
 * what has been written so far.
 */
#include "SimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

extern char** environ;

namespace e2e {
namespace {

int MsLeft(SimProcess::Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - SimProcess::Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reaps pid within waitMs, looking every 10 ms; the wait status, or nullopt.
std::optional<int> ReapWithin(pid_t pid, int waitMs) {
  const auto deadline = SimProcess::Clock::now() + std::chrono::milliseconds(waitMs);
  while (true) {
    int status = 0;
    // WNOHANG returns 0 while the child still runs. The check comes before the deadline test, so
    // even waitMs 0 looks once.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (MsLeft(deadline) == 0) return std::nullopt;
    poll(nullptr, 0, 10);
  }
}

}  // namespace

SimProcess::SimProcess(std::string program, std::vector<std::string> args, int firstLineMs) {
  char dirTemplate[] = "/tmp/tw17-e2e-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) {
    error_ = std::string("mkdtemp: ") + std::strerror(errno);
    return;
  }
  dir_ = dirTemplate;
  logPath_ = dir_ + "/tw17-sim.log";

  int out[2];
  // Close-on-exec keeps both pipe ends out of the program; the copy that dup2 makes on its stdout
  // lacks the flag and stays open.
  if (pipe2(out, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into argvStrings, which must not change or go away before the spawn.
  for (std::string& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Taken before the spawn, so time measured from here is never less than the child's age.
  spawnedAt_ = Clock::now();
  const int spawnError =
      posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, read would never report end of file if the child died
  // early.
  close(out[1]);
  stdout_ = out[0];
  if (spawnError != 0) {
    pid_ = -1;
    error_ = "cannot start " + program + ": " + std::strerror(spawnError);
    return;
  }

  std::string line;
  const auto deadline = Clock::now() + std::chrono::milliseconds(firstLineMs);
  while (line.find('\n') == std::string::npos) {
    const int left = MsLeft(deadline);
    if (left == 0) {
      error_ = "no slave path from tw17-sim within " + std::to_string(firstLineMs) + " ms";
      return;
    }
    pollfd p{stdout_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check above.
    if (poll(&p, 1, left) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(stdout_, buffer, sizeof buffer);
    if (n <= 0) {
      error_ = "tw17-sim ended before printing its slave path; its log:\n" + Log();
      return;
    }
    line.append(buffer, static_cast<std::size_t>(n));
  }
  slavePath_ = line.substr(0, line.find('\n'));
}

SimProcess::~SimProcess() {
  // The child is stopped before its log is removed, and the log before the folder, since rmdir
  // takes only an empty one.
  Stop();
  if (stdout_ >= 0) close(stdout_);
  if (!logPath_.empty()) unlink(logPath_.c_str());
  if (!dir_.empty()) rmdir(dir_.c_str());
}

std::optional<int> SimProcess::Stop(int waitMs) {
  if (pid_ <= 0) return std::nullopt;
  const pid_t pid = pid_;
  // Cleared before the signal, so a second call, such as the destructor's, returns at once and
  // cannot hit a reused pid.
  pid_ = -1;
  kill(pid, SIGTERM);
  if (const auto status = ReapWithin(pid, waitMs)) {
    // Only a normal exit yields a code; death by a signal gives nullopt, as does the SIGKILL path
    // below.
    return WIFEXITED(*status) ? std::optional<int>(WEXITSTATUS(*status)) : std::nullopt;
  }
  kill(pid, SIGKILL);
  ReapWithin(pid, 2000);
  return std::nullopt;
}

std::string SimProcess::Log() const {
  std::ifstream in(logPath_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> SimProcess::LoggedFrames(const std::string& prefix) const {
  static const std::regex kHexBytes("[0-9A-F]{2}( [0-9A-F]{2})*");
  std::vector<std::string> frames;
  std::istringstream in(Log());
  for (std::string line; std::getline(in, line);) {
    // The prefix must start the line. With "rx ", the line "rx 01 03" yields "01 03"; a line with
    // anything but uppercase hex pairs after it is skipped.
    if (line.rfind(prefix, 0) != 0) continue;
    std::string rest = line.substr(prefix.size());
    if (std::regex_match(rest, kHexBytes)) frames.push_back(std::move(rest));
  }
  return frames;
}

std::optional<std::uint16_t> SimProcess::HardwareId() const {
  const std::string log = Log();
  constexpr std::string_view kKey = "hardware ID ";
  const auto at = log.find(kKey);
  if (at == std::string::npos) return std::nullopt;
  const char* begin = log.data() + at + kKey.size();
  std::uint16_t id = 0;
  // Parsing stops at the first non-digit. A number above 65535 does not fit and gives nullopt.
  const auto [end, ec] = std::from_chars(begin, log.data() + log.size(), id);
  if (ec != std::errc() || end == begin) return std::nullopt;
  return id;
}

}  // namespace e2e
