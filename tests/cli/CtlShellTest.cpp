// The real tw17ctl shell against the real tw17-sim, in real time (every wait bounded): typed at
// a terminal (a pty: the line edited, the history, Ctrl-C at the prompt and in a command,
// Ctrl-D), and fed from a pipe with no terminal at all, as a script or CI gives it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "SimProcess.h"

namespace clitest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// tw17ctl shell with its input and output on a pty (a terminal) or on pipes (no terminal);
// standard error goes with the output, as a person at the terminal sees it.
class ShellProcess {
 public:
  enum class Input { Terminal, Pipe };

  ShellProcess(Input input, const std::string& serialPorts, std::vector<std::string> args = {}) {
    args.insert(args.begin(), {TW17CTL_PROGRAM, "shell"});
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    if (input == Input::Terminal) {
      pid_ = forkpty(&in_, nullptr, nullptr, nullptr);
      out_ = in_;
    } else {
      if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
      pid_ = fork();
      in_ = toChild[1];
      out_ = fromChild[0];
    }
    if (pid_ == 0) {
      if (input == Input::Pipe) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        dup2(fromChild[1], STDERR_FILENO);
        for (const int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
      }
      setenv("TW17_SERIAL_PORTS", serialPorts.c_str(), 1);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (input == Input::Pipe) {
      close(toChild[0]);
      close(fromChild[1]);
    }
  }
  ~ShellProcess() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    CloseInput();
    if (out_ >= 0) close(out_);
  }
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;

  bool Started() const { return pid_ > 0 && out_ >= 0; }
  // At a terminal the prompt is drawn just before the line editor takes the terminal out of
  // line mode; keys typed in between are the line discipline's, not the editor's (a Ctrl-D
  // there can vanish). A person types after that moment: so does the test (at most waitMs).
  bool WaitForEditor(int waitMs = 10000) {
    const auto until = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      termios mode{};
      if (tcgetattr(in_, &mode) == 0 && (mode.c_lflag & ICANON) == 0) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0) return false;
      ReadSome(std::min<int>(5, static_cast<int>(left.count())));
    }
  }
  void Type(const std::string& keys) { ASSERT_EQ(write(in_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
  void CloseInput() {
    if (in_ >= 0 && in_ != out_) close(in_);
    if (in_ != out_) in_ = -1;
  }
  void Signal(int sig) { kill(pid_, sig); }

  // Reads the output until text has appeared count times in all of it (at most waitMs).
  bool WaitFor(const std::string& text, int count = 1, int waitMs = 10000) {
    const auto until = Clock::now() + std::chrono::milliseconds(waitMs);
    while (CountOf(output_, text) < count) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
    return true;
  }
  // The exit status within waitMs (the output read to its end), or nullopt.
  std::optional<int> Wait(int waitMs = 10000) {
    const auto until = Clock::now() + std::chrono::milliseconds(waitMs);
    while (!status_ && Clock::now() < until) {
      int raw = 0;
      if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        break;
      }
      ReadSome(50);
    }
    while (ReadSome(0)) {
    }
    return status_;
  }
  const std::string& Output() const { return output_; }

 private:
  // One read of what is there within waitMs; false at a time-out or the output's end.
  bool ReadSome(int waitMs) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string output_;
  std::optional<int> status_;
};

const std::string kPrompt = "tw17ctl COM1 9600 8N1 station 1> ";
const std::string kStation = "站地址设置                   1";
const std::string kUp = "\x1b[A", kLeft = "\x1b[D";

TEST(CtlShell, AtATerminalTheLineIsEditedKeptInTheHistoryAndCtrlCEndsOnlyTheCommand) {
  e2e::SimProcess sim(TW17_SIM_PROGRAM, {});
  ASSERT_TRUE(sim.Started()) << sim.Error();
  ShellProcess shell(ShellProcess::Input::Terminal, "1=" + sim.SlavePath());
  ASSERT_TRUE(shell.Started());
  ASSERT_TRUE(shell.WaitFor("help lists the commands, quit ends it")) << shell.Output();
  ASSERT_TRUE(shell.WaitFor(kPrompt)) << shell.Output();
  // Typed with a slip, mended with Left and Backspace.
  ASSERT_TRUE(shell.WaitForEditor()) << shell.Output();
  shell.Type("read statxion" + kLeft + kLeft + kLeft + "\x7f\r");
  ASSERT_TRUE(shell.WaitFor(kStation)) << shell.Output();
  ASSERT_TRUE(shell.WaitFor(kPrompt, 2)) << shell.Output();
  // Up brings the line back.
  ASSERT_TRUE(shell.WaitForEditor()) << shell.Output();
  shell.Type(kUp + "\r");
  ASSERT_TRUE(shell.WaitFor(kStation, 2)) << shell.Output();
  ASSERT_TRUE(shell.WaitFor(kPrompt, 3)) << shell.Output();
  // Ctrl-C drops the line being typed: it is not run, and the prompt comes again.
  ASSERT_TRUE(shell.WaitForEditor()) << shell.Output();
  shell.Type("write station=9\x03");
  ASSERT_TRUE(shell.WaitFor(kPrompt, 4)) << shell.Output();
  // Ctrl-C ends a log; the shell goes on.
  ASSERT_TRUE(shell.WaitForEditor()) << shell.Output();
  shell.Type("log\r");
  ASSERT_TRUE(shell.WaitFor("temperature=", 2)) << shell.Output();
  shell.Type("\x03");  // a command runs with the terminal in line mode: Ctrl-C is a signal
  ASSERT_TRUE(shell.WaitFor(kPrompt, 5)) << shell.Output();
  ASSERT_TRUE(shell.WaitForEditor()) << shell.Output();
  shell.Type("read station\r");
  ASSERT_TRUE(shell.WaitFor(kStation, 3)) << shell.Output();
  ASSERT_TRUE(shell.WaitFor(kPrompt, 6)) << shell.Output();
  ASSERT_TRUE(shell.WaitForEditor()) << shell.Output();
  shell.Type("\x04");  // Ctrl-D on an empty line ends it
  EXPECT_EQ(shell.Wait(), 0) << shell.Output();
  EXPECT_THAT(shell.Output(), Not(HasSubstr("站地址设置                   9")));
  // One open of the port: the module saw reads of station 1 only, never a write.
  for (const auto& frame : sim.LoggedFrames("rx ")) EXPECT_EQ(frame.substr(0, 5), "01 03") << frame;
}

TEST(CtlShell, FromAPipeTheLinesRunAsTheyComeWithoutAPromptAndTheEndOfInputEndsIt) {
  e2e::SimProcess sim(TW17_SIM_PROGRAM, {});
  ASSERT_TRUE(sim.Started()) << sim.Error();
  ShellProcess shell(ShellProcess::Input::Pipe, "1=" + sim.SlavePath(), {"--retries", "0"});
  ASSERT_TRUE(shell.Started());
  shell.Type("read station\n");
  ASSERT_TRUE(shell.WaitFor(kStation)) << shell.Output();
  // A line that comes later, in two pieces, a line end from Windows, and a bad one.
  shell.Type("write sensor_type=J");
  shell.Type(" sensor_correction=-0.5\r\nread nosuch\n");
  ASSERT_TRUE(shell.WaitFor("unknown name \"nosuch\"")) << shell.Output();
  EXPECT_THAT(shell.Output(), HasSubstr("J  written, verified"));
  EXPECT_THAT(shell.Output(), HasSubstr("-0.5  written, verified"));
  shell.Type("read sensor_type");  // the last line, without its end
  shell.CloseInput();
  EXPECT_EQ(shell.Wait(), 2) << shell.Output();  // the highest status: the unknown name
  EXPECT_THAT(shell.Output(), HasSubstr("传感器类型设置               J\n"));
  EXPECT_THAT(shell.Output(), Not(HasSubstr("tw17ctl COM1")));  // no prompt, no banner
}

TEST(CtlShell, ASigtermWhileWaitingForAPipedLineEndsTheShell) {
  e2e::SimProcess sim(TW17_SIM_PROGRAM, {});
  ASSERT_TRUE(sim.Started()) << sim.Error();
  ShellProcess shell(ShellProcess::Input::Pipe, "1=" + sim.SlavePath());
  ASSERT_TRUE(shell.Started());
  shell.Type("read station\n");
  ASSERT_TRUE(shell.WaitFor(kStation)) << shell.Output();
  shell.Signal(SIGTERM);  // the pipe stays open: only the signal can end the wait
  EXPECT_EQ(shell.Wait(), 0) << shell.Output();
}

}  // namespace
}  // namespace clitest
