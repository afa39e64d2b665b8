/*
 * Starts a program with posix_spawnp and collects its results through a temporary directory. The
 * constructor builds the directory, arguments, environment and optional file size limit, then
 * spawns. Wait polls for the exit, Out and Err read the output files back, and the destructor
 * kills a child not yet reaped before it removes the files. pid_ carries the state between them:
 * it is above zero only while there is a child to signal or reap.
 */
#include "CtlProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace clitest {

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

CtlProcess::CtlProcess(std::vector<std::string> args, const std::string& serialPorts,
                       long fileLimitBytes, std::vector<std::string> wrapper) {
  char dirTemplate[] = "/tmp/tw17ctl-e2e-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) return;
  dir_ = dirTemplate;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir_ + "/out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir_ + "/err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> argvStrings = wrapper;
  argvStrings.push_back(TW17CTL_PROGRAM);
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  // These pointers lead into argvStrings, so that vector must not change or go away before the
  // spawn.
  std::vector<char*> argv;
  for (std::string& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    // 18 is the length of the compared prefix, "=" included. An inherited entry is dropped so that
    // the child finds one value, the one added below.
    if (std::strncmp(*e, "TW17_SERIAL_PORTS=", 18) != 0) envStrings.emplace_back(*e);
  }
  envStrings.push_back("TW17_SERIAL_PORTS=" + serialPorts);
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The child inherits the limit and the ignored SIGXFSZ (a write past it then fails with
  // EFBIG instead of killing it); the parent's own limit is given back at once.
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  struct sigaction oldAction {};
  if (fileLimitBytes > 0) {
    rlimit limited = before;
    // Only the soft limit is lowered; with the hard limit untouched, the parent may raise its own
    // back afterwards.
    limited.rlim_cur = static_cast<rlim_t>(fileLimitBytes);
    setrlimit(RLIMIT_FSIZE, &limited);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &oldAction);
  }
  // The first argument is the wrapper's command when there is one, otherwise the program itself.
  if (posix_spawnp(&pid_, argvStrings.front().c_str(), &actions, nullptr, argv.data(),
                   envp.data()) != 0) {
    pid_ = -1;
  }
  if (fileLimitBytes > 0) {
    setrlimit(RLIMIT_FSIZE, &before);
    sigaction(SIGXFSZ, &oldAction, nullptr);
  }
  posix_spawn_file_actions_destroy(&actions);
}

CtlProcess::~CtlProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (!dir_.empty()) {
    // rmdir removes only an empty directory, so both files go first.
    unlink((dir_ + "/out").c_str());
    unlink((dir_ + "/err").c_str());
    rmdir(dir_.c_str());
  }
}

std::optional<int> CtlProcess::Wait(int waitMs) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (true) {
    int status = 0;
    // Checked before the deadline, so even a waitMs of 0 notices a child that has already ended.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Once reaped, the number may belong to another process; clearing it keeps Signal and the
      // destructor away from it, and a second Wait gives nullopt.
      pid_ = -1;
      // Death by a signal is reported as a shell does: SIGKILL, 9, gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    poll(nullptr, 0, 5);
  }
}

void CtlProcess::Signal(int sig) {
  if (pid_ > 0) kill(pid_, sig);
}

std::string CtlProcess::Out() const { return Slurp(dir_ + "/out"); }
std::string CtlProcess::Err() const { return Slurp(dir_ + "/err"); }

CtlResult RunCtl(std::vector<std::string> args, const std::string& serialPorts, int waitMs,
                 long fileLimitBytes, std::vector<std::string> wrapper) {
  CtlProcess process(std::move(args), serialPorts, fileLimitBytes, std::move(wrapper));
  CtlResult result;
  // -1 stands for no exit in time; the output read next is then what was written so far, and the
  // child is killed on return.
  result.status = process.Wait(waitMs).value_or(-1);
  result.out = process.Out();
  result.err = process.Err();
  return result;
}

}  // namespace clitest
