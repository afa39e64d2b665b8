// The POSIX back end against real pseudo-terminal pairs made here. The library opens the
// slave; the test plays the far end on the master, and keeps a second slave descriptor (the
// "observer", as a simulator would) to read the line settings back and to wait for input.
#include "serial/posix/PosixSerialLibrary.h"
#include "serial/SystemSerialLibrary.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "serial/Global.h"
#include "serial/cComm.h"
#include "serial/posix/LineSettings.h"
#include "support/VirtualTime.h"

namespace serial {
namespace {

// Waits for an event on fd, at most timeoutMs of real time; never sleeps for its own sake.
bool WaitFor(int fd, short events, int timeoutMs = 2000) {
  pollfd p{fd, events, 0};
  return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & events) != 0;
}

class PtyPair {
 public:
  PtyPair() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* name = ::ptsname(master_);
    if (name == nullptr) return;
    slavePath_ = name;
    observer_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  }
  ~PtyPair() {
    CloseMaster();
    if (observer_ >= 0) ::close(observer_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool Ok() const { return master_ >= 0 && observer_ >= 0; }
  const std::string& SlavePath() const { return slavePath_; }
  int Master() const { return master_; }
  int Observer() const { return observer_; }
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  termios SlaveSettings() const {
    termios t{};
    EXPECT_EQ(::tcgetattr(observer_, &t), 0);
    return t;
  }

  void SendFromMaster(const std::vector<std::uint8_t>& bytes) const {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_TRUE(WaitFor(observer_, POLLIN)) << "bytes never reached the slave";
  }

  // Everything the slave side sent, up to count bytes, waiting at most 2 s in all.
  std::vector<std::uint8_t> ReadAtMaster(std::size_t count) const {
    std::vector<std::uint8_t> got;
    std::uint8_t chunk[4096];
    while (got.size() < count && WaitFor(master_, POLLIN)) {
      const ssize_t n = ::read(master_, chunk, sizeof chunk);
      if (n <= 0) break;
      got.insert(got.end(), chunk, chunk + n);
    }
    return got;
  }

 private:
  int master_ = -1;
  int observer_ = -1;
  std::string slavePath_;
};

class PosixSerial : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.Ok()) << "no pseudo-terminal available"; }

  PtyPair pty;
  PosixSerialLibrary lib{PortMap({{1, pty.SlavePath()}})};
};

TEST_F(PosixSerial, TheFirstSettingAfterTheOpenMakesARawLineThatReturnsAtOnce) {
  ASSERT_EQ(lib.sio_open(1), 0);
  ASSERT_NE(pty.SlaveSettings().c_lflag & ICANON, 0u) << "a fresh pty starts canonical";
  ASSERT_EQ(lib.sio_ioctl(1, 12, kDataBits8), 0);
  const termios t = pty.SlaveSettings();
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF), 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);
  ASSERT_EQ(lib.ListPorts().size(), 1u);
  EXPECT_EQ(lib.ListPorts()[0].path, pty.SlavePath());
  EXPECT_EQ(lib.ListPorts()[0].description, pty.SlavePath());
  EXPECT_EQ(lib.ListPorts()[0].stableName, pty.SlavePath()) << "a pty has no by-id name";
}

TEST_F(PosixSerial, AnUnmappedNumberOrAMissingDeviceDoesNotOpen) {
  EXPECT_EQ(lib.sio_open(2), kSioBadPort);
  EXPECT_EQ(lib.sio_open(0), kSioBadPort);

  const auto dir = std::filesystem::temp_directory_path();
  const std::string plainFile = (dir / ("tw17-not-a-tty-" + std::to_string(::getpid()))).string();
  std::ofstream(plainFile) << "x";
  PosixSerialLibrary other(
      PortMap({{1, "/dev/tw17-no-such-device"}, {2, plainFile}, {3, dir.string()}}));
  EXPECT_EQ(other.sio_open(1), kSioOpenFailed);
  EXPECT_EQ(other.LastOpenFailure().cause, OpenCause::Missing);
  EXPECT_EQ(other.LastOpenFailure().path, "/dev/tw17-no-such-device");
  EXPECT_EQ(other.sio_open(2), kSioOpenFailed);
  EXPECT_EQ(other.LastOpenFailure().cause, OpenCause::NotSerial) << "a plain file is no terminal";
  EXPECT_EQ(other.sio_open(3), kSioOpenFailed);
  EXPECT_EQ(other.LastOpenFailure().cause, OpenCause::NotSerial) << "nor is a folder";
  EXPECT_EQ(other.sio_open(4), kSioBadPort);
  EXPECT_EQ(other.LastOpenFailure().cause, OpenCause::Missing);
  // Only what is there is listed.
  const auto listed = other.ListPorts();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].number, 2);
  // A path given by the user gets the first free number, once.
  EXPECT_EQ(other.ResolvePort("/dev/tw17-other"), 4);
  EXPECT_EQ(other.ResolvePort("/dev/tw17-other"), 4);
  EXPECT_EQ(other.ResolvePort("COM2"), 2);
  EXPECT_EQ(other.ResolvePort("3"), 3);
  EXPECT_EQ(other.ResolvePort("COM9"), std::nullopt);
  EXPECT_EQ(other.ResolvePort("ttyUSB0"), std::nullopt);
  std::filesystem::remove(plainFile);
}


TEST_F(PosixSerial, EveryOperationOnAPortNotOpenFails) {
  std::uint8_t buffer[4] = {1, 2, 3, 4};
  std::uint32_t timeout = 1234;
  EXPECT_EQ(lib.sio_ioctl(1, 12, 3), kSioBadPort);
  EXPECT_EQ(lib.sio_flowctrl(1, 0), kSioBadPort);
  EXPECT_EQ(lib.sio_DTR(1, 1), kSioBadPort);
  EXPECT_EQ(lib.sio_RTS(1, 1), kSioBadPort);
  EXPECT_EQ(lib.sio_getbaud(1), kSioBadPort);
  EXPECT_EQ(lib.sio_GetWriteTimeouts(1, timeout), kSioBadPort);
  EXPECT_EQ(timeout, 1234u);
  EXPECT_EQ(lib.sio_SetWriteTimeouts(1, 100), kSioBadPort);
  EXPECT_EQ(lib.sio_read(1, buffer, 4), kSioBadPort);
  EXPECT_EQ(lib.sio_write(1, buffer, 4), kSioBadPort);
  EXPECT_LT(lib.sio_close(1), 0);  // harmless: nothing was open
}

struct LineCase {
  int baudCode;
  int mode;
  int rate;
  bool twoStopBits;
  bool oddParity;
};

class PosixLineSettings : public PosixSerial, public ::testing::WithParamInterface<LineCase> {};

// A pty keeps the rate, CSTOPB and PARODD as set but forces CS8 and drops PARENB, so parity
// enable is checked on the termios value itself (ModeWordBits below).
TEST_P(PosixLineSettings, ReachTheTerminal) {
  const LineCase c = GetParam();
  ASSERT_EQ(lib.sio_open(1), 0);
  ASSERT_EQ(lib.sio_ioctl(1, c.baudCode, c.mode), 0);

  const termios t = pty.SlaveSettings();
  if (const auto speed = tty::SpeedOfRate(c.rate)) {
    EXPECT_EQ(::cfgetospeed(&t), *speed);
  } else {
    EXPECT_EQ(tty::GetCustomRate(pty.Observer()), c.rate);
  }
  EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
  EXPECT_EQ((t.c_cflag & PARODD) != 0, c.oddParity);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(lib.sio_getbaud(1), c.rate);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PosixLineSettings,
    ::testing::Values(LineCase{12, kParityEven | kDataBits8 | kStopBits2, 9600, true, false},
                      LineCase{13, kParityOdd | kDataBits8 | kStopBits1, 19200, false, true},
                      LineCase{16, kParityNone | kDataBits8 | kStopBits1, 115200, false, false},
                      LineCase{0, kDataBits8, 50, false, false},
                      LineCase{3, kDataBits8, 134, false, false},
                      LineCase{11, kParityOdd | kDataBits8 | kStopBits2, 7200, true, true},
                      LineCase{19, kDataBits8, 921600, false, false}));

// A pty drops parity, and glibc reports that as EINVAL depending on what the line held
// before; the tool must still open the simulator's port with any framing the panel offers.
TEST_F(PosixSerial, EveryFramingOfThePanelOpensOnAPtyWhateverCameBefore) {
  const int modes[] = {kDataBits8,
                       kParityOdd | kDataBits8,
                       kParityEven | kDataBits8,
                       kDataBits8 | kStopBits2,
                       kParityOdd | kDataBits8 | kStopBits2,
                       kParityEven | kDataBits8 | kStopBits2};
  for (int before : modes) {
    for (int mode : modes) {
      ASSERT_EQ(lib.sio_open(1), 0);
      ASSERT_EQ(lib.sio_ioctl(1, 12, before), 0) << before;
      lib.sio_close(1);
      ASSERT_EQ(lib.sio_open(1), 0);
      EXPECT_EQ(lib.sio_ioctl(1, 12, mode), 0) << before << " then " << mode;
      EXPECT_EQ((pty.SlaveSettings().c_cflag & CSTOPB) != 0, (mode & kStopBits2) != 0);
      lib.sio_close(1);
    }
  }
}

TEST_F(PosixSerial, EveryBaudCodeSetsItsRate) {
  ASSERT_EQ(lib.sio_open(1), 0);
  for (int code = 0; code < 20; ++code) {
    ASSERT_EQ(lib.sio_ioctl(1, code, kDataBits8), 0) << code;
    EXPECT_EQ(lib.sio_getbaud(1), CodeToBaud(code)) << code;
  }
}

// 7200 has no constant and goes through the custom-rate call, which gives the input its own
// rate; a standard rate afterwards must move the input rate along with the output.
TEST_F(PosixSerial, AStandardRateAfterACustomOneSetsTheInputRateToo) {
  ASSERT_EQ(lib.sio_open(1), 0);
  for (const int code : {11, 12, 11, 5, 11, 16}) {
    ASSERT_EQ(lib.sio_ioctl(1, code, kDataBits8), 0) << code;
    EXPECT_EQ(tty::GetCustomRate(pty.Observer()), CodeToBaud(code)) << code;
    EXPECT_EQ(tty::GetInputRate(pty.Observer()), CodeToBaud(code)) << code;
  }
}

TEST_F(PosixSerial, UnknownCodesAreRefusedAndLeaveTheLineAlone) {
  ASSERT_EQ(lib.sio_open(1), 0);
  ASSERT_EQ(lib.sio_ioctl(1, 12, kParityOdd | kDataBits8), 0);
  for (int code : {-1, 20, 99}) EXPECT_EQ(lib.sio_ioctl(1, code, kDataBits8), kSioBadParameter) << code;
  for (int mode : {16, 40, 56, 64, -1, 0x103}) EXPECT_EQ(lib.sio_ioctl(1, 16, mode), kSioBadParameter) << mode;
  for (int word : {1, 2, 5, 16, -1}) EXPECT_EQ(lib.sio_flowctrl(1, word), kSioBadParameter) << word;
  EXPECT_EQ(lib.sio_getbaud(1), 9600);
  EXPECT_NE(pty.SlaveSettings().c_cflag & PARODD, 0u);
}

struct ModeCase {
  int mode;
  tcflag_t size;
  bool parityOn;
  bool odd;
  bool twoStop;
};

class ModeWordBits : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeWordBits, BecomeCflag) {
  const ModeCase c = GetParam();
  termios t{};
  t.c_cflag = CS5 | PARENB | PARODD | CSTOPB | CREAD | CLOCAL;  // leftovers to be replaced
  t.c_iflag = INPCK | ISTRIP;
  ASSERT_TRUE(tty::ApplyModeWord(t, c.mode));
  EXPECT_EQ(t.c_cflag & CSIZE, c.size);
  EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parityOn);
  EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd);
  EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStop);
  EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
  EXPECT_EQ(t.c_iflag & (INPCK | ISTRIP), 0u) << "bytes with bad parity must pass unchanged";
}

INSTANTIATE_TEST_SUITE_P(Cases, ModeWordBits,
                         ::testing::Values(ModeCase{3, CS8, false, false, false},
                                           ModeCase{31, CS8, true, false, true},  // even, two stop bits
                                           ModeCase{11, CS8, true, true, false},  // odd
                                           ModeCase{24 | 3, CS8, true, false, false},
                                           ModeCase{0, CS5, false, false, false},
                                           ModeCase{1 | 4, CS6, false, false, true},
                                           ModeCase{2 | 8, CS7, true, true, false}));

TEST(ModeWordBits, InvalidWordsLeaveTheTermiosUntouched) {
  for (int mode : {16, 32, 40, 56, 64, -1, 0x100}) {
    termios t{};
    t.c_cflag = CS7 | PARENB;
    EXPECT_FALSE(tty::ApplyModeWord(t, mode)) << mode;
    EXPECT_EQ(t.c_cflag, static_cast<tcflag_t>(CS7 | PARENB)) << mode;
  }
}

TEST_F(PosixSerial, FlowControlWordsReachTheTerminal) {
  struct Case {
    int word;
    bool rtsCts, xonOut, xonIn;
  };
  ASSERT_EQ(lib.sio_open(1), 0);
  for (const Case c : {Case{3, true, false, false}, Case{12, false, true, true}, Case{15, true, true, true},
                       Case{4, false, true, false}, Case{0, false, false, false}}) {
    ASSERT_EQ(lib.sio_flowctrl(1, c.word), 0) << c.word;
    const termios t = pty.SlaveSettings();
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.rtsCts) << c.word;
    EXPECT_EQ((t.c_iflag & IXON) != 0, c.xonOut) << c.word;
    EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.xonIn) << c.word;
  }
}

TEST_F(PosixSerial, APtyWithoutModemLinesStillTakesDtrAndRts) {
  // The ioctls really fail on a pty; the back end must not pass that on.
  int bits = TIOCM_DTR;
  ASSERT_NE(::ioctl(pty.Observer(), TIOCMBIS, &bits), 0);
  ASSERT_EQ(lib.sio_open(1), 0);
  for (int level : {1, 0, 1}) {
    EXPECT_EQ(lib.sio_DTR(1, level), 0);
    EXPECT_EQ(lib.sio_RTS(1, level), 0);
  }
}

TEST_F(PosixSerial, WriteReachesTheFarEndByteForByte) {
  ASSERT_EQ(lib.sio_open(1), 0);
  ASSERT_EQ(lib.sio_ioctl(1, 12, kDataBits8), 0);
  std::vector<std::uint8_t> all(256);
  std::iota(all.begin(), all.end(), 0);  // includes CR, LF, XON, XOFF, NUL: no translation
  EXPECT_EQ(lib.sio_write(1, all.data(), static_cast<int>(all.size())), 256);
  EXPECT_EQ(pty.ReadAtMaster(256), all);
  EXPECT_EQ(lib.sio_write(1, all.data(), 0), 0);
}

TEST_F(PosixSerial, ReadReturnsAtOnceWithNothingAndThenWhatArrived) {
  ASSERT_EQ(lib.sio_open(1), 0);
  ASSERT_EQ(lib.sio_ioctl(1, 12, kDataBits8), 0);
  std::uint8_t buffer[1024];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(lib.sio_read(1, buffer, 1024), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));

  const std::vector<std::uint8_t> reply{0x01, 0x03, 0x02, 0x00, 0x0A, 0x38, 0x43, 0x0D, 0x11};
  pty.SendFromMaster(reply);
  ASSERT_EQ(lib.sio_read(1, buffer, 4), 4);  // never more than asked
  std::vector<std::uint8_t> got(buffer, buffer + 4);
  const int rest = lib.sio_read(1, buffer, 1024);
  ASSERT_EQ(rest, 5);
  got.insert(got.end(), buffer, buffer + rest);
  EXPECT_EQ(got, reply);
  EXPECT_EQ(lib.sio_read(1, buffer, 1024), 0);
}

TEST_F(PosixSerial, BytesFromBeforeTheOpenAreNotReadAsAReply) {
  termios raw = pty.SlaveSettings();  // so that the observer sees bytes without a line end
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(pty.Observer(), TCSANOW, &raw), 0);
  pty.SendFromMaster({0xAA, 0xBB});
  ASSERT_EQ(lib.sio_open(1), 0);
  ASSERT_EQ(lib.sio_ioctl(1, 12, kDataBits8), 0);
  std::uint8_t buffer[16];
  EXPECT_EQ(lib.sio_read(1, buffer, 16), 0);
  // Only the first setting drops input: a reply arriving between two settings is kept.
  pty.SendFromMaster({0xCC});
  ASSERT_EQ(lib.sio_ioctl(1, 13, kDataBits8), 0);
  ASSERT_EQ(lib.sio_read(1, buffer, 16), 1);
  EXPECT_EQ(buffer[0], 0xCC);
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
         ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

// The port listing opens and closes every port; a terminal someone else uses without a lock
// (a console with echo, say) must keep its settings, its half-typed line and its output.
TEST_F(PosixSerial, OpenAndCloseAloneLeaveAnotherUsersLineAsItWas) {
  termios before = pty.SlaveSettings();
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  ASSERT_NE(before.c_lflag & ECHO, 0u);
  ::cfsetispeed(&before, B2400);
  ::cfsetospeed(&before, B2400);
  ASSERT_EQ(::tcsetattr(pty.Observer(), TCSANOW, &before), 0);
  before = pty.SlaveSettings();

  // A half-typed line: echoed back, but not readable until its end arrives.
  const std::string typed = "abc";
  ASSERT_EQ(::write(pty.Master(), typed.data(), typed.size()), 3);
  EXPECT_EQ(pty.ReadAtMaster(3), std::vector<std::uint8_t>(typed.begin(), typed.end())) << "echo";
  // Output of the other user still waiting for the far end to read it.
  const std::string prompt = "login: ";
  ASSERT_EQ(::write(pty.Observer(), prompt.data(), prompt.size()), static_cast<ssize_t>(prompt.size()));

  ASSERT_EQ(lib.sio_open(1), 0);
  ASSERT_EQ(lib.sio_close(1), 0);

  EXPECT_TRUE(SameSettings(pty.SlaveSettings(), before));
  EXPECT_EQ(pty.ReadAtMaster(prompt.size()), std::vector<std::uint8_t>(prompt.begin(), prompt.end()));
  ASSERT_EQ(::write(pty.Master(), "\n", 1), 1);
  ASSERT_TRUE(WaitFor(pty.Observer(), POLLIN));
  char line[16] = {};
  EXPECT_EQ(::read(pty.Observer(), line, sizeof line), 4);
  EXPECT_STREQ(line, "abc\n");
}

// Like picocom: the settings the terminal had when we opened it are back after the close.
TEST_F(PosixSerial, CloseRestoresTheSettingsFoundAtTheOpen) {
  termios before = pty.SlaveSettings();
  ::cfsetispeed(&before, B2400);
  ::cfsetospeed(&before, B2400);
  ASSERT_EQ(::tcsetattr(pty.Observer(), TCSANOW, &before), 0);
  before = pty.SlaveSettings();
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  ASSERT_EQ(lib.sio_open(1), 0);
  ASSERT_EQ(lib.sio_ioctl(1, BaudToCode(19200), kParityNone | kDataBits8 | kStopBits2), 0);
  ASSERT_EQ(lib.sio_flowctrl(1, 0), 0);
  const termios whileOpen = pty.SlaveSettings();
  EXPECT_EQ(::cfgetospeed(&whileOpen), B19200);
  EXPECT_EQ(whileOpen.c_lflag & ICANON, 0u) << "raw while open";
  ASSERT_EQ(lib.sio_close(1), 0);
  EXPECT_TRUE(SameSettings(pty.SlaveSettings(), before));
}

TEST_F(PosixSerial, APortHeldElsewhereDoesNotOpen) {
  ASSERT_EQ(lib.sio_open(1), 0);
  EXPECT_EQ(lib.sio_open(1), kSioOpenFailed) << "second open by the same library";
  PosixSerialLibrary otherProgram(PortMap({{5, pty.SlavePath()}}));
  EXPECT_EQ(otherProgram.sio_open(5), kSioOpenFailed) << "second open by another library";
  // The failed opens did not disturb the first one.
  const std::uint8_t byte = 0x5A;
  EXPECT_EQ(lib.sio_write(1, &byte, 1), 1);
  EXPECT_EQ(pty.ReadAtMaster(1), std::vector<std::uint8_t>{0x5A});
}

TEST_F(PosixSerial, AForeignLockOrExclusiveModeKeepsThePortShut) {
  const int foreign = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(foreign, 0);
  ASSERT_EQ(::flock(foreign, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(lib.sio_open(1), kSioOpenFailed);
  ASSERT_EQ(::flock(foreign, LOCK_UN), 0);

  ASSERT_EQ(::ioctl(foreign, TIOCEXCL), 0);
  EXPECT_EQ(lib.sio_open(1), kSioOpenFailed);
  ASSERT_EQ(::ioctl(foreign, TIOCNXCL), 0);
  ::close(foreign);

  EXPECT_EQ(lib.sio_open(1), 0);
}

TEST_F(PosixSerial, CloseReleasesThePortForAReopen) {
  ASSERT_EQ(lib.sio_open(1), 0);
  ASSERT_EQ(lib.sio_close(1), 0);
  std::uint8_t buffer[4];
  EXPECT_EQ(lib.sio_read(1, buffer, 4), kSioBadPort);
  // The observer keeps the terminal alive, so a leftover exclusive flag would show here.
  int exclusive = 1;
  ASSERT_EQ(::ioctl(pty.Observer(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  PosixSerialLibrary otherProgram(PortMap({{1, pty.SlavePath()}}));
  ASSERT_EQ(otherProgram.sio_open(1), 0);
  EXPECT_EQ(otherProgram.sio_close(1), 0);

  ASSERT_EQ(lib.sio_open(1), 0);
  const std::uint8_t byte = 0x42;
  EXPECT_EQ(lib.sio_write(1, &byte, 1), 1);
  EXPECT_EQ(pty.ReadAtMaster(1), std::vector<std::uint8_t>{0x42});
}

TEST_F(PosixSerial, WriteTimeoutsArePerOpenPortInMilliseconds) {
  ASSERT_EQ(lib.sio_open(1), 0);
  std::uint32_t timeout = 0;
  ASSERT_EQ(lib.sio_GetWriteTimeouts(1, timeout), 0);
  EXPECT_EQ(timeout, PosixSerialLibrary::kDefaultWriteTimeoutMs);
  ASSERT_EQ(lib.sio_SetWriteTimeouts(1, 512), 0);
  ASSERT_EQ(lib.sio_GetWriteTimeouts(1, timeout), 0);
  EXPECT_EQ(timeout, 512u);
  lib.sio_close(1);
  ASSERT_EQ(lib.sio_open(1), 0);
  ASSERT_EQ(lib.sio_GetWriteTimeouts(1, timeout), 0);
  EXPECT_EQ(timeout, PosixSerialLibrary::kDefaultWriteTimeoutMs);
}

TEST_F(PosixSerial, ReadReportsTheDeviceGoneOnceTheFarEndHasClosed) {
  ASSERT_EQ(lib.sio_open(1), 0);
  std::uint8_t buffer[16];
  ASSERT_EQ(lib.sio_read(1, buffer, 16), 0);
  pty.CloseMaster();
  EXPECT_EQ(lib.sio_read(1, buffer, 16), kSioDeviceGone);
  EXPECT_EQ(lib.sio_read(1, buffer, 16), kSioDeviceGone);
  EXPECT_EQ(lib.sio_close(1), 0);
}

// Waiting reads, on the real clock with loose bounds: input wakes the wait long before its
// time-out, a wait with nothing to read lasts its time-out, and a far end that closes ends it.
TEST_F(PosixSerial, WaitReadWakesOnInputAndOtherwiseLastsItsTimeout) {
  using Clock = std::chrono::steady_clock;
  ASSERT_EQ(lib.sio_open(1), 0);
  ASSERT_EQ(lib.sio_ioctl(1, 12, kDataBits8), 0);
  std::uint8_t buffer[64];

  auto start = Clock::now();
  EXPECT_EQ(lib.sio_WaitRead(1, buffer, 64, 40), 0);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(40));

  const std::vector<std::uint8_t> reply{0x01, 0x03, 0x02, 0x00, 0x0A, 0x38, 0x43};
  start = Clock::now();
  std::thread farEnd([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    [[maybe_unused]] const auto n = ::write(pty.Master(), reply.data(), reply.size());
  });
  const int got = lib.sio_WaitRead(1, buffer, 64, 5000);
  farEnd.join();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000));
  ASSERT_GT(got, 0);
  EXPECT_EQ(buffer[0], 0x01);

  while (lib.sio_read(1, buffer, 64) > 0) {
  }
  pty.CloseMaster();
  start = Clock::now();
  EXPECT_EQ(lib.sio_WaitRead(1, buffer, 64, 5000), kSioDeviceGone);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000));
  EXPECT_EQ(lib.sio_WaitRead(2, buffer, 64, 10), kSioBadPort);
}

// The one test on the real clock: a peer that never reads must not hold a write past its
// time-out. Bounds are loose; the lower one shows the write did wait for room.
TEST_F(PosixSerial, WriteGivesUpAtItsTimeoutAgainstAPeerThatNeverReads) {
  using std::chrono::milliseconds;
  ASSERT_EQ(lib.sio_open(1), 0);
  const std::vector<std::uint8_t> flood(1 << 20, 0x55);

  ASSERT_EQ(lib.sio_SetWriteTimeouts(1, 200), 0);
  auto start = std::chrono::steady_clock::now();
  const int written = lib.sio_write(1, flood.data(), static_cast<int>(flood.size()));
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GT(written, 0);
  EXPECT_LT(written, static_cast<int>(flood.size()));
  EXPECT_GE(elapsed, milliseconds(190));
  EXPECT_LT(elapsed, milliseconds(200 + 3000));

  // Full buffer, no time-out: back at once with nothing written.
  ASSERT_EQ(lib.sio_SetWriteTimeouts(1, 0), 0);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(lib.sio_write(1, flood.data(), 64), 0);
  elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, milliseconds(1000));

  // Closing with the line still full must not hang either.
  ASSERT_EQ(lib.sio_SetWriteTimeouts(1, 100), 0);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(lib.sio_close(1), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(100 + 3000));
}

struct DrainCase {
  std::uint32_t writeTimeoutMs;
  int queued;
  std::optional<int> rate;
  std::uint32_t limitMs;
};

// A set command closed right after it was sent must go out whole even at the slowest rates.
TEST(DrainLimit, CoversTheQueuedBytesAtTheLinesRate) {
  for (const DrainCase c : {DrainCase{100, 8, 300, 344},        // 293.3 ms of bits + 50
                            DrainCase{100, 8, 50, 1810},        // 1760 + 50
                            DrainCase{100, 8, 9600, 100},       // 10 ms: the time-out is longer
                            DrainCase{100, 0, 300, 100},        // nothing queued
                            DrainCase{500, 8, 300, 500},
                            DrainCase{100, 8, std::nullopt, 100},  // rate unknown
                            DrainCase{100, 8, 0, 100},
                            DrainCase{0, 1, 110, 150},          // 100 ms exactly + 50
                            DrainCase{100, 1 << 30, 50, std::numeric_limits<std::uint32_t>::max()}}) {
    EXPECT_EQ(tty::DrainLimitMs(c.writeTimeoutMs, c.queued, c.rate), c.limitMs)
        << c.writeTimeoutMs << " ms, " << c.queued << " bytes, " << c.rate.value_or(-1) << " baud";
  }
}

TEST_F(PosixSerial, DestructionClosesWhatIsStillOpen) {
  {
    PosixSerialLibrary scoped(PortMap({{3, pty.SlavePath()}}));
    ASSERT_EQ(scoped.sio_open(3), 0);
  }
  EXPECT_EQ(lib.sio_open(1), 0);
}

// Restores one environment variable on scope exit.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(PosixSerial, TheProgramsLibraryTakesItsPortsFromTheVariable) {
  ScopedEnv env(PortMap::kEnvironmentVariable, "4=" + pty.SlavePath() + ",9=ttyUSB0");
  const std::unique_ptr<SerialLibrary> system = MakeSystemSerialLibrary();
  ASSERT_EQ(system->ListPorts().size(), 1u);
  EXPECT_EQ(system->MapProblems(),
            (std::vector<MapProblem>{{"9=ttyUSB0", EntryFault::BadPath}}));
  EXPECT_EQ(system->ListPorts()[0].number, 4);
  EXPECT_EQ(system->ListPorts()[0].path, pty.SlavePath());
  EXPECT_EQ(system->sio_open(1), kSioBadPort);
  EXPECT_EQ(system->sio_open(4), 0);
  EXPECT_EQ(system->sio_close(4), 0);
}

TEST_F(PosixSerial, cCommListsThePortsPresentHeldOrNotAndOpensNone) {
  PtyPair held;
  ASSERT_TRUE(held.Ok());
  PosixSerialLibrary several(PortMap({{1, "/dev/tw17-no-such-device"}, {3, pty.SlavePath()}, {7, held.SlavePath()}}));
  PosixSerialLibrary otherProgram(PortMap({{1, held.SlavePath()}}));
  ASSERT_EQ(otherProgram.sio_open(1), 0);

  testsupport::VirtualTime time;
  cComm oComm(several, time);
  std::vector<std::int32_t> ports;
  EXPECT_EQ(oComm.GetComPortList(ports), 2) << "the absent device is not listed, the held one is";
  ASSERT_EQ(ports.size(), 100u);
  EXPECT_EQ(ports[0], 3);
  EXPECT_EQ(ports[1], 7);
  EXPECT_EQ(std::count(ports.begin(), ports.end(), 0), 98);
  EXPECT_EQ(lib.sio_open(1), 0) << "the listing must not keep the port";
}

// cComm on the real back end: the open succeeds on a pty (no modem lines), a frame goes out,
// the answer comes back through the 50 ms poll in virtual time, and a vanished far end is seen.
TEST_F(PosixSerial, cCommRunsEndToEndOnAPty) {
  testsupport::VirtualTime time;
  testsupport::VirtualTimer timer(time);
  cComm oComm(lib, time);
  oComm.InitObject(timer);
  int onComm = 0;
  int portLost = 0;
  auto commSub = oComm.OnComm.Subscribe([&] { ++onComm; });
  auto lostSub = oComm.OnPortLost.Subscribe([&] { ++portLost; });

  ASSERT_EQ(oComm.OpenComm(1, 9600, 0, 0), cComm::kOpened);
  ASSERT_TRUE(oComm.PortOpen());
  const termios line = pty.SlaveSettings();
  EXPECT_EQ(::cfgetospeed(&line), B9600);
  std::uint32_t restored = 0;
  ASSERT_EQ(lib.sio_GetWriteTimeouts(1, restored), 0);
  EXPECT_EQ(restored, 100u);

  const codec::Bytes request{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
  oComm.SendData(request);
  EXPECT_EQ(pty.ReadAtMaster(request.size()), request);

  const codec::Bytes reply{0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07};
  pty.SendFromMaster(reply);
  time.AdvanceBy(300);
  EXPECT_EQ(onComm, 1);
  EXPECT_EQ(oComm.GetData(), reply);

  oComm.CloseComm();
  EXPECT_FALSE(oComm.PortOpen());
  ASSERT_EQ(oComm.OpenComm(1, 9600, 0, 0), cComm::kOpened) << "reopen after close";

  pty.CloseMaster();
  time.AdvanceBy(100);
  EXPECT_EQ(portLost, 1);
  EXPECT_FALSE(oComm.PortOpen());
}

// --- UUCP lock files, in a lock folder of the test's own -------------------------------------

class UucpLock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ok()) << "no pseudo-terminal available";
    char name[] = "/tmp/tw17-locks-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder = name;
    const auto slash = pty.SlavePath().rfind('/');
    lockFile = folder + "/LCK.." + pty.SlavePath().substr(slash + 1);
  }
  void TearDown() override {
    for (pid_t child : children) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    std::filesystem::remove_all(folder);
  }

  // A process that lives until the test ends it.
  pid_t LiveProcess() {
    const pid_t child = ::fork();
    if (child == 0) {
      for (;;) ::pause();
    }
    children.push_back(child);
    return child;
  }
  // A process id that names no process any more.
  static pid_t GoneProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
  }
  void WriteLock(const std::string& content) const {
    std::ofstream(lockFile, std::ios::binary) << content;
  }
  static std::string Standard(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
  }
  std::optional<std::string> LockContent() const {
    std::ifstream in(lockFile, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::int32_t Listed(PosixSerialLibrary& library) const {
    testsupport::VirtualTime time;
    cComm oComm(library, time);
    std::vector<std::int32_t> ports;
    return oComm.GetComPortList(ports);
  }

  PtyPair pty;
  std::string folder;
  std::string lockFile;
  std::vector<pid_t> children;
};

TEST_F(UucpLock, ALiveProcesssLockKeepsThePortShutAndNamedAStaleOneIsTakenOver) {
  PosixSerialLibrary lib(PortMap({{1, pty.SlavePath()}}), {folder});
  const pid_t holder = LiveProcess();
  WriteLock(Standard(holder));
  EXPECT_EQ(Listed(lib), 1) << "the port is there, held or not";
  EXPECT_EQ(lib.sio_open(1), kSioOpenFailed);
  EXPECT_EQ(lib.LastOpenFailure().cause, OpenCause::Busy);
  EXPECT_NE(lib.LastOpenFailure().holder.find("(pid " + std::to_string(holder) + ")"),
            std::string::npos)
      << lib.LastOpenFailure().holder;
  EXPECT_EQ(LockContent(), Standard(holder)) << "someone else's lock is left alone";

  // The holder is gone: its lock is stale, taken over, and the port opens.
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  children.clear();
  EXPECT_EQ(Listed(lib), 1);
  EXPECT_EQ(LockContent(), Standard(holder)) << "listing opens nothing, so touches no lock";
  ASSERT_EQ(lib.sio_open(1), 0);
  EXPECT_EQ(LockContent(), Standard(::getpid()));  // ten characters and a newline
  EXPECT_EQ(std::filesystem::directory_iterator(folder)->path().string(), lockFile)
      << "no temporary file is left beside the lock";
  // Another program honouring the convention sees it; our own close gives it back.
  PosixSerialLibrary otherProgram(PortMap({{2, pty.SlavePath()}}), {folder});
  EXPECT_EQ(otherProgram.sio_open(2), kSioOpenFailed);
  ASSERT_EQ(lib.sio_close(1), 0);
  EXPECT_FALSE(LockContent().has_value());
  EXPECT_EQ(otherProgram.sio_open(2), 0);
}

TEST_F(UucpLock, LocksInEveryFormAreReadAndOnlyLiveOrFreshOnesHeld) {
  PosixSerialLibrary lib(PortMap({{1, pty.SlavePath()}}), {folder});
  const pid_t live = LiveProcess();
  const pid_t gone = GoneProcess();
  std::int32_t binary = live;
  struct Case {
    const char* name;
    std::string content;
    bool held;
  };
  const Case cases[] = {
      {"standard, live", Standard(live), true},
      {"standard, gone", Standard(gone), false},
      {"unpadded with a second line", std::to_string(live) + "\nminicom\n", true},
      {"four-byte binary, live", std::string(reinterpret_cast<const char*>(&binary), 4), true},
      {"no process named, fresh", "", true},
  };
  for (const Case& c : cases) {
    WriteLock(c.content);
    EXPECT_EQ(lib.sio_open(1), c.held ? kSioOpenFailed : 0) << c.name;
    lib.sio_close(1);
  }
  // Naming no process and old: stale.
  WriteLock("garbage");
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
  std::filesystem::last_write_time(lockFile, old);
  EXPECT_EQ(lib.sio_open(1), 0);
  EXPECT_EQ(LockContent(), Standard(::getpid()));
  lib.sio_close(1);
}

TEST_F(UucpLock, ALinkAndItsDeviceShareOneLockAndTheSecondFolderServesWhenTheFirstIsMissing) {
  const std::string link = folder + "/ttyLink";
  ASSERT_EQ(::symlink(pty.SlavePath().c_str(), link.c_str()), 0);
  PosixSerialLibrary lib(PortMap({{1, link}}), {folder + "/missing", folder});
  ASSERT_EQ(lib.sio_open(1), 0);
  EXPECT_EQ(LockContent(), Standard(::getpid())) << "named after the device, not the link";
  lib.sio_close(1);
}

TEST_F(UucpLock, WithoutALockFolderThePortStillOpens) {
  PosixSerialLibrary lib(PortMap({{1, pty.SlavePath()}}), {folder + "/none", folder + "/neither"});
  EXPECT_EQ(lib.sio_open(1), 0);
  EXPECT_EQ(lib.sio_close(1), 0);
}

}  // namespace
}  // namespace serial
