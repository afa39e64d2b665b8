// The real tw17-sim on a pseudo-terminal, in real time. Every wait is a bounded poll(); nothing
// sleeps.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

std::uint16_t ReferenceCrc(const Bytes& data) {
  std::uint32_t reg = 0xFFFF;
  for (std::uint8_t b : data) {
    reg ^= b;
    for (int i = 0; i < 8; ++i) reg = (reg & 1U) != 0 ? (reg >> 1) ^ 0xA001U : reg >> 1;
  }
  return static_cast<std::uint16_t>(reg);
}

bool CrcOk(const Bytes& frame) {
  if (frame.size() < 3) return false;
  const std::uint16_t crc = ReferenceCrc(Bytes(frame.begin(), frame.end() - 2));
  return frame[frame.size() - 2] == (crc & 0xFF) && frame.back() == (crc >> 8);
}

// Reads from fd until `want` bytes came or waitMs passed; returns what came.
Bytes ReadFor(int fd, std::size_t want, int waitMs) {
  Bytes got;
  const std::int64_t deadline = NowMs() + waitMs;
  while (got.size() < want) {
    const auto left = static_cast<int>(deadline - NowMs());
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    std::uint8_t buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) got.insert(got.end(), buffer, buffer + n);
    if (n == 0) break;
  }
  return got;
}

class SimProgram {
 public:
  explicit SimProgram(std::vector<std::string> args) {
    char dirTemplate[] = "/tmp/tw17-sim-test-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (dir == nullptr) {
      // Not started: every test asserts Started() first.
      ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
      return;
    }
    dir_ = dir;
    link_ = dir_ + "/ttyTW17";
    log_ = dir_ + "/stderr.log";
    args.insert(args.begin(), {TW17_SIM_PROGRAM, "--link", link_});

    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, TW17_SIM_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    stdout_ = out[0];
  }

  ~SimProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) close(stdout_);
    if (dir_.empty()) return;
    unlink(link_.c_str());
    unlink(log_.c_str());
    rmdir(dir_.c_str());
  }

  // The first line of standard output, within waitMs.
  std::string FirstLine(int waitMs) {
    std::string line;
    const std::int64_t deadline = NowMs() + waitMs;
    while (line.find('\n') == std::string::npos) {
      const auto left = static_cast<int>(deadline - NowMs());
      if (left <= 0) return {};
      pollfd p{stdout_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(stdout_, buffer, sizeof buffer);
      if (n <= 0) return {};
      line.append(buffer, static_cast<std::size_t>(n));
    }
    return line.substr(0, line.find('\n'));
  }

  // Sends SIGTERM and waits (bounded) for the end of standard output, then reaps the process.
  // Returns the exit status, or -1 when it did not end in time.
  int Terminate(int waitMs) {
    kill(pid_, SIGTERM);
    const Bytes rest = ReadFor(stdout_, SIZE_MAX, waitMs);  // ends at EOF
    (void)rest;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) {
      // Output closed but not yet reaped: give it one more bounded look.
      pollfd none{-1, 0, 0};
      for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) != pid_; ++i) poll(&none, 0, 10);
      if (waitpid(pid_, &status, WNOHANG) == 0) return -1;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  int WaitExit(int waitMs) {
    int status = 0;
    pollfd none{-1, 0, 0};
    for (int left = waitMs; left > 0; left -= 10) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      poll(&none, 0, 10);
    }
    return -1;
  }

  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  bool Signal(int signal) const { return pid_ > 0 && kill(pid_, signal) == 0; }
  bool Started() const { return pid_ > 0; }
  const std::string& LinkPath() const { return link_; }

 private:
  std::string dir_;
  std::string link_;
  std::string log_;
  pid_t pid_ = -1;
  int stdout_ = -1;
};

// Opens the tool's end like a serial port and sets its line.
class Port {
 public:
  explicit Port(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
  ~Port() {
    if (fd_ >= 0) close(fd_);
  }
  bool Open() const { return fd_ >= 0; }

  // Sets the line; true when rate and stop bits read back as asked. Parity is asked for but
  // not checked: a pty may drop it (and then tcsetattr may even report EINVAL).
  bool SetLine(speed_t speed, tcflag_t parity = 0, bool twoStop = false) {
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) return false;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CSTOPB);
    tio.c_cflag |= parity;
    if (twoStop) tio.c_cflag |= CSTOPB;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    tcsetattr(fd_, TCSANOW, &tio);
    termios back{};
    return tcgetattr(fd_, &back) == 0 && cfgetospeed(&back) == speed &&
           ((back.c_cflag & CSTOPB) != 0) == twoStop;
  }

  Bytes Transact(const Bytes& request, std::size_t want, int waitMs) {
    if (write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return {};
    return ReadFor(fd_, want, waitMs);
  }

 private:
  int fd_;
};

// Whether a pty on this system keeps the given c_cflag bits, tried on a pty of our own.
bool PtyKeeps(tcflag_t bits) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  termios tio{};
  bool kept = false;
  if (slave >= 0 && tcgetattr(slave, &tio) == 0) {
    tio.c_cflag |= bits;
    tcsetattr(slave, TCSANOW, &tio);
    kept = tcgetattr(slave, &tio) == 0 && (tio.c_cflag & bits) == bits;
  }
  if (slave >= 0) close(slave);
  close(master);
  return kept;
}

const Bytes kReadTemperature{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};

TEST(TwSimProgram, AnswersAtItsRateOnlyAndEndsCleanlyOnSigterm) {
  SimProgram sim({"--seed", "7"});
  ASSERT_TRUE(sim.Started());
  const std::string path = sim.FirstLine(5000);
  ASSERT_FALSE(path.empty());
  char target[256] = {};
  ASSERT_GT(readlink(sim.LinkPath().c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), path);

  {
    Port port(sim.LinkPath());
    ASSERT_TRUE(port.Open());
    ASSERT_TRUE(port.SetLine(B9600));
    const Bytes reply = port.Transact(kReadTemperature, 7, 2000);
    ASSERT_EQ(reply.size(), 7U);
    EXPECT_TRUE(CrcOk(reply));
    EXPECT_EQ(reply[0], 0x01);
    EXPECT_EQ(reply[1], 0x03);
    EXPECT_EQ(reply[2], 0x02);
    const int tenths = reply[3] * 256 + reply[4];
    EXPECT_GT(tenths, 200);
    EXPECT_LT(tenths, 300);

    ASSERT_TRUE(port.SetLine(B19200));
    EXPECT_TRUE(port.Transact(kReadTemperature, 1, 400).empty());

    ASSERT_TRUE(port.SetLine(B9600));
    EXPECT_EQ(port.Transact(kReadTemperature, 7, 2000).size(), 7U);

    // Noise, then a request of another station, in one write: the log shows the frame alone.
    const Bytes noisyOther{0xFF, 0x01, 0x03, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x39};
    ASSERT_EQ(ReferenceCrc(Bytes(noisyOther.begin() + 4, noisyOther.end() - 2)), 0x3984);
    EXPECT_TRUE(port.Transact(noisyOther, 1, 400).empty());
  }
  // The pty outlives the tool's close: a second open talks to the same module.
  {
    Port again(path);
    ASSERT_TRUE(again.Open());
    ASSERT_TRUE(again.SetLine(B9600));
    EXPECT_EQ(again.Transact(kReadTemperature, 7, 2000).size(), 7U);
  }

  EXPECT_EQ(sim.Terminate(5000), 0);
  struct stat st {};
  EXPECT_NE(lstat(sim.LinkPath().c_str(), &st), 0) << "link left behind";
  const std::string log = sim.Log();
  EXPECT_NE(log.find("\nrx 01 03 00 00 00 01 84 0A\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nrx 02 03 00 00 00 01 84 39\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("rx FF"), std::string::npos) << "noise logged as a frame:\n" << log;
  EXPECT_NE(log.find("tx 01 03 02 "), std::string::npos) << log;
  // The pty may not show parity and data bits; those print as '?'.
  EXPECT_NE(log.find("rx ignored (tool at 19200 "), std::string::npos) << log;
  EXPECT_NE(log.find(", module at 9600 8N1): 01 03 00 00 00 01 84 0A"), std::string::npos) << log;
}

TEST(TwSimProgram, OptionsSetStationRateAndFraming) {
  SimProgram sim({"--station", "12", "--baud", "19200", "--parity", "even", "--stop", "2",
                  "--delay", "150", "--sensor-error"});
  ASSERT_TRUE(sim.Started());
  const std::string path = sim.FirstLine(5000);
  ASSERT_FALSE(path.empty());
  Port port(path);
  ASSERT_TRUE(port.Open());
  const Bytes readStation12{0x0C, 0x03, 0x00, 0x00, 0x00, 0x01, 0x85, 0x17};
  ASSERT_EQ(ReferenceCrc(Bytes(readStation12.begin(), readStation12.end() - 2)), 0x1785);

  ASSERT_TRUE(port.SetLine(B9600, PARENB, true));  // wrong rate
  EXPECT_TRUE(port.Transact(readStation12, 1, 400).empty());
  if (PtyKeeps(CSTOPB)) {
    // One stop bit against the module's two: a receiver checks only the first, so it answers.
    ASSERT_TRUE(port.SetLine(B19200, PARENB, false));
    EXPECT_EQ(port.Transact(readStation12, 7, 2000).size(), 7U);
  }
  if (PtyKeeps(PARENB)) {
    ASSERT_TRUE(port.SetLine(B19200, 0, true));  // wrong parity
    EXPECT_TRUE(port.Transact(readStation12, 1, 400).empty());
  }

  ASSERT_TRUE(port.SetLine(B19200, PARENB, true));
  const std::int64_t sent = NowMs();
  const Bytes reply = port.Transact(readStation12, 7, 2000);
  const std::int64_t took = NowMs() - sent;
  EXPECT_EQ(reply, (Bytes{0x0C, 0x03, 0x02, 0xF8, 0x00, 0xD6, 0x45}));  // sensor open
  EXPECT_GE(took, 140);  // the answer delay
  EXPECT_EQ(port.Transact(kReadTemperature, 1, 400).size(), 0U);  // station 1 is not it

  EXPECT_EQ(sim.Terminate(5000), 0);
}

// When each reply byte became readable after the request's write, in ms.
std::vector<double> ByteTimes(int fd, const Bytes& request, std::size_t want, int waitMs) {
  std::vector<double> times;
  timespec start{};
  if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return times;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const auto since = [&start] {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) * 1e3 +
           static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e6;
  };
  while (times.size() < want && since() < waitMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    std::uint8_t buffer[64];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    const double at = since();
    for (ssize_t i = 0; i < n; ++i) times.push_back(at);
  }
  return times;
}

// The reply is paced like a wire: the request's 8 characters, 3.5 characters of turnaround and
// one character pass before the first reply byte, one more before each next. Each byte is
// checked against its own time since the request: a busy machine can only make a byte readable
// later, never earlier (85% of an 8N1 line), whereas the span between two bytes shrinks when the
// first one is read late.
TEST(TwSimProgram, RepliesComeAtTheLinesPaceAfterTheTurnaround) {
  struct Rate {
    const char* baud;
    speed_t speed;
    double character;  // ms, 10 bits
  };
  for (const Rate rate : {Rate{"300", B300, 10000.0 / 300}, Rate{"9600", B9600, 10000.0 / 9600}}) {
    SimProgram sim({"--baud", rate.baud});
    ASSERT_TRUE(sim.Started());
    const std::string path = sim.FirstLine(5000);
    ASSERT_FALSE(path.empty());
    Port port(path);
    ASSERT_TRUE(port.Open());
    ASSERT_TRUE(port.SetLine(rate.speed));
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const std::vector<double> times = ByteTimes(fd, kReadTemperature, 7, 3000);
    close(fd);
    ASSERT_EQ(times.size(), 7U) << rate.baud;
    for (std::size_t i = 0; i < times.size(); ++i) {
      EXPECT_GE(times[i], 0.85 * (8 + 3.5 + 1 + static_cast<double>(i)) * rate.character)
          << rate.baud << " byte " << i;
    }
    EXPECT_EQ(sim.Terminate(5000), 0);
  }
}

// An echoing adapter hears the request as it goes out, a character a byte, and the answer
// follows the echo's last byte after the turnaround.
TEST(TwSimProgram, TheEchoComesAtTheToolsPaceBeforeTheAnswer) {
  constexpr double kCharacter = 10000.0 / 300;  // ms
  SimProgram sim({"--baud", "300", "--echo"});
  ASSERT_TRUE(sim.Started());
  const std::string path = sim.FirstLine(5000);
  ASSERT_FALSE(path.empty());
  Port port(path);
  ASSERT_TRUE(port.Open());
  ASSERT_TRUE(port.SetLine(B300));
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  const std::vector<double> times = ByteTimes(fd, kReadTemperature, 15, 3000);
  close(fd);
  ASSERT_EQ(times.size(), 15U);
  // Each byte against its own time since the request (see above): the echo's bytes one
  // character apart, the answer's first 3.5 characters and one after the echo's last.
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_GE(times[i], 0.85 * static_cast<double>(i + 1) * kCharacter) << "echo byte " << i;
  }
  for (std::size_t i = 8; i < times.size(); ++i) {
    EXPECT_GE(times[i], 0.85 * (8 + 3.5 + static_cast<double>(i - 7)) * kCharacter)
        << "answer byte " << i - 8;
  }
  EXPECT_EQ(sim.Terminate(5000), 0);
  const std::string log = sim.Log();
  EXPECT_LT(log.find("echo 01 03 00 00 00 01 84 0A"), log.find("tx 01 03 02 ")) << log;
}

// At 300 baud, 8E2 (12 bits, 40 ms a character): t1.5 is 60 ms and t3.5 140 ms. A request
// written as 3 bytes, then 5 bytes 200 ms later, carries a silence of 80 ms on the wire (the 3
// bytes take 120 ms): within a frame for the module's own framing, too long for a strict slave.
TEST(TwSimProgram, StrictTimingDropsASplitRequestAndTakesAWholeOne) {
  if (!PtyKeeps(CSTOPB)) GTEST_SKIP() << "this system's pty drops the stop-bit setting";
  for (const bool strict : {false, true}) {
    std::vector<std::string> args{"--baud", "300", "--parity", "even", "--stop", "2"};
    if (strict) args.push_back("--strict-timing");
    SimProgram sim(args);
    ASSERT_TRUE(sim.Started());
    const std::string path = sim.FirstLine(5000);
    ASSERT_FALSE(path.empty());
    Port port(path);
    ASSERT_TRUE(port.Open());
    ASSERT_TRUE(port.SetLine(B300, PARENB, true));

    const Bytes head(kReadTemperature.begin(), kReadTemperature.begin() + 3);
    const Bytes tail(kReadTemperature.begin() + 3, kReadTemperature.end());
    EXPECT_TRUE(port.Transact(head, 1, 200).empty());  // 200 ms and nothing back
    const Bytes split = port.Transact(tail, 7, 1500);
    if (strict) {
      EXPECT_TRUE(split.empty()) << "strict: a split request is dropped";
    } else {
      EXPECT_EQ(split.size(), 7U) << "lenient: the split request is answered";
    }
    // A whole request is answered either way.
    EXPECT_EQ(port.Transact(kReadTemperature, 7, 2000).size(), 7U) << strict;
    EXPECT_EQ(sim.Terminate(5000), 0);
    const std::string log = sim.Log();
    EXPECT_EQ(log.find("rx dropped (a silence of ") != std::string::npos, strict) << log;
    if (strict) {
      EXPECT_NE(log.find("more than 1.5 characters): 01 03 00\n"), std::string::npos) << log;
    }
  }
}

TEST(TwSimProgram, WarnsAtStartWhenThePtyCannotCarryTheModulesParity) {
  SimProgram sim({"--parity", "even"});
  ASSERT_TRUE(sim.Started());
  ASSERT_FALSE(sim.FirstLine(5000).empty());
  EXPECT_EQ(sim.Terminate(5000), 0);
  const bool warned =
      sim.Log().find("warning: this pseudo-terminal carries no parity, so the module at 9600 8E1 "
                     "also answers a tool set to another parity") != std::string::npos;
  EXPECT_EQ(warned, !PtyKeeps(PARENB)) << sim.Log();

  SimProgram plain({});
  ASSERT_TRUE(plain.Started());
  ASSERT_FALSE(plain.FirstLine(5000).empty());
  EXPECT_EQ(plain.Terminate(5000), 0);
  EXPECT_EQ(plain.Log().find("parity"), std::string::npos) << plain.Log();
}

// Whether the terminal is in exclusive mode: an open is refused (as it is for everyone but
// root), or the open succeeds and the terminal says so.
bool Exclusive(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno == EBUSY;
  int on = 0;
  const bool ok = ioctl(fd, TIOCGEXCL, &on) == 0;
  close(fd);
  return ok && on != 0;
}

TEST(TwSimProgram, SigusrOneClearsTheExclusiveModeACrashedToolLeftBehind) {
  SimProgram sim({});
  ASSERT_TRUE(sim.Started());
  const std::string path = sim.FirstLine(5000);
  ASSERT_FALSE(path.empty());
  {
    // A tool that takes the port exclusively and ends without giving it back.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ioctl(fd, TIOCEXCL), 0);
    close(fd);
  }
  ASSERT_TRUE(Exclusive(path)) << "the simulator's own descriptor keeps the flag";

  ASSERT_TRUE(sim.Signal(SIGUSR1));
  const std::int64_t deadline = NowMs() + 2000;
  pollfd none{-1, 0, 0};
  while (Exclusive(path) && NowMs() < deadline) poll(&none, 0, 10);
  EXPECT_FALSE(Exclusive(path));

  // It serves on: the next tool opens the port and is answered.
  Port next(path);
  ASSERT_TRUE(next.Open());
  ASSERT_TRUE(next.SetLine(B9600));
  EXPECT_EQ(next.Transact(kReadTemperature, 7, 2000).size(), 7U);
  EXPECT_EQ(sim.Terminate(5000), 0);
  EXPECT_NE(sim.Log().find("exclusive mode cleared"), std::string::npos) << sim.Log();
}

// --echo: the request comes back first, whatever the line settings; --auto-send: frames on
// their own from the start.
TEST(TwSimProgram, EchoesWhatItHearsAndSendsOnItsOwnFromTheStart) {
  SimProgram sim({"--echo", "--auto-send", "3", "--auto-protocol", "2"});
  ASSERT_TRUE(sim.Started());
  const std::string path = sim.FirstLine(5000);
  ASSERT_FALSE(path.empty());
  Port port(path);
  ASSERT_TRUE(port.Open());
  ASSERT_TRUE(port.SetLine(B9600, 0, false));
  // Automatic frames of protocol 2 every 300 ms: fifteen bytes, 01 03 0A.
  const Bytes automatic = port.Transact({}, 15, 2000);
  ASSERT_EQ(automatic.size(), 15U);
  EXPECT_EQ(Bytes(automatic.begin(), automatic.begin() + 3), (Bytes{0x01, 0x03, 0x0A}));
  EXPECT_TRUE(CrcOk(automatic));

  // At a wrong rate the module hears nothing, yet the echo comes.
  ASSERT_TRUE(port.SetLine(B19200, 0, false));
  port.Transact({}, 1000, 100);  // drop what was under way
  const Bytes echoed = port.Transact(kReadTemperature, 8, 2000);
  ASSERT_GE(echoed.size(), 8U);
  EXPECT_EQ(Bytes(echoed.begin(), echoed.begin() + 8), kReadTemperature);
  // The simulator logs the echo after its last byte is out, so look once it has ended.
  EXPECT_EQ(sim.Terminate(5000), 0);
  EXPECT_NE(sim.Log().find("echo 01 03 00 00 00 01 84 0A"), std::string::npos) << sim.Log();
}

TEST(TwSimProgram, RejectsABadCommandLine) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--baud", "12345"}, {"--station", "0"}, {"--parity", "mark"},
        {"--bogus"}, {"--stop"}, {"--baud", "43000"}, {"--baud", "56000"}, {"--auto-send", "0"},
        {"--auto-send", "256"}, {"--auto-protocol", "3"}}) {
    SimProgram sim(args);
    ASSERT_TRUE(sim.Started());
    EXPECT_EQ(sim.WaitExit(5000), 2) << args[0];
  }
}

TEST(TwSimProgram, SaysWhyARateThePtyCannotCarryIsRefused) {
  SimProgram sim({"--baud", "43000"});
  ASSERT_TRUE(sim.Started());
  ASSERT_EQ(sim.WaitExit(5000), 2);
  EXPECT_NE(sim.Log().find("a pseudo-terminal cannot be set to 43000 baud"), std::string::npos)
      << sim.Log();
}

}  // namespace
