// A port that vanishes while open, on a real pseudo-terminal whose master side closes, with the
// Qt seams, the real clock and the POSIX back end: the Qt window returns to Closed, logs
// "串口已断开" once and opens the new pty at the same path. (The behaviour in virtual time is
// tested on the model, tests/window/PortLostTest.cpp.)
#include "WindowFixture.h"
#include "codec/FrameCodec.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "platform/SteadyTickClock.h"
#include "serial/posix/PosixSerialLibrary.h"
#include "ui_qt/QtSeams.h"

namespace apptest {
namespace {

constexpr const char* kLostLine = "串口已断开";

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// The POSIX library, counting the calls the tests look at.
class CountingLibrary final : public serial::SerialLibrary {
 public:
  explicit CountingLibrary(serial::PortMap map) : real_(std::move(map)) {}
  int sio_open(int port) override { ++opens; return real_.sio_open(port); }
  int sio_close(int port) override { return real_.sio_close(port); }
  int sio_ioctl(int port, int baudCode, int mode) override { return real_.sio_ioctl(port, baudCode, mode); }
  int sio_flowctrl(int port, int mode) override { return real_.sio_flowctrl(port, mode); }
  int sio_DTR(int port, int level) override { return real_.sio_DTR(port, level); }
  int sio_RTS(int port, int level) override { return real_.sio_RTS(port, level); }
  int sio_getbaud(int port) override { return real_.sio_getbaud(port); }
  int sio_GetWriteTimeouts(int port, std::uint32_t& ms) override { return real_.sio_GetWriteTimeouts(port, ms); }
  int sio_SetWriteTimeouts(int port, std::uint32_t ms) override { return real_.sio_SetWriteTimeouts(port, ms); }
  int sio_read(int port, std::uint8_t* buffer, int length) override {
    ++reads;
    return real_.sio_read(port, buffer, length);
  }
  int sio_write(int port, const std::uint8_t* data, int count) override { return real_.sio_write(port, data, count); }
  std::vector<serial::PortListing> ListPorts() override { return real_.ListPorts(); }
  serial::OpenFailure LastOpenFailure() const override { return real_.LastOpenFailure(); }

  int opens = 0;
  int reads = 0;

 private:
  serial::PosixSerialLibrary real_;
};

// A pty master whose slave is reached through a fixed link, so that a new pty can stand in for
// the old one at the same path (as a replugged adapter comes back under its name).
class PtyMaster {
 public:
  explicit PtyMaster(const std::string& linkPath) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* name = ::ptsname(master_);
    if (name == nullptr) return;
    std::error_code ec;
    std::filesystem::remove(linkPath, ec);
    std::filesystem::create_symlink(name, linkPath, ec);
    ok_ = !ec;
  }
  ~PtyMaster() { Close(); }
  PtyMaster(const PtyMaster&) = delete;
  PtyMaster& operator=(const PtyMaster&) = delete;

  bool Ok() const { return ok_; }
  void Close() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  // What the tool wrote, waiting at most 2 s for the first bytes.
  codec::Bytes Read(std::size_t count) const {
    codec::Bytes got;
    std::uint8_t chunk[256];
    pollfd p{master_, POLLIN, 0};
    while (got.size() < count && ::poll(&p, 1, 2000) > 0 && (p.revents & POLLIN) != 0) {
      const ssize_t n = ::read(master_, chunk, sizeof chunk);
      if (n <= 0) break;
      got.insert(got.end(), chunk, chunk + n);
    }
    return got;
  }

 private:
  int master_ = -1;
  bool ok_ = false;
};

class PtyPortLostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    link = dir.filePath(QStringLiteral("ttyTW17")).toStdString();
    pty = std::make_unique<PtyMaster>(link);
    ASSERT_TRUE(pty->Ok());
    library = std::make_unique<CountingLibrary>(serial::PortMap({{1, link}}));
    window = std::make_unique<ui_qt::QtMainWindow>(window::frmMainSeams{
        .library = *library,
        .clock = clock,
        .makeTimer = [] { return std::make_unique<ui_qt::QtTimer>(); },
        .dialogs = dialogs,
        .settings = store,
        .pump = pump,
        .appName = "tw17",
    });
    window->ShowWindow();
    ASSERT_EQ(window->ListCount("ComboPort"), 1);
  }
  void OpenPort() {
    ASSERT_TRUE(window->SetListIndex("ComboPort", 0));
    ASSERT_TRUE(window->SelectListText("Combt", "9600"));
    qobject_cast<QPushButton*>(window->Control("cmdOpenPort"))->click();
  }
  bool InState(const Names& state) {
    for (const auto& name : kPanelControls) {
      if (window->Control(name)->isEnabled() != (state.count(name) == 1)) return false;
    }
    return true;
  }
  std::string Monitor() { return window->Text("txtMonitor"); }

  QTemporaryDir dir;
  std::string link;
  std::unique_ptr<PtyMaster> pty;
  std::unique_ptr<CountingLibrary> library;
  platform::SteadyTickClock clock;
  ui_qt::QtEventPump pump;
  RecordingDialogs dialogs;  // fails the test on any box
  MemoryStore store;
  std::unique_ptr<ui_qt::QtMainWindow> window;  // last: destroyed first
};

TEST_F(PtyPortLostTest, MasterClosingReturnsToClosedAndTheNewPtyOpens) {
  OpenPort();
  ASSERT_TRUE(window->oComm()->PortOpen());
  ASSERT_TRUE(InState(kOpenState));

  pty->Close();
  ASSERT_TRUE(QTest::qWaitFor([this] { return Monitor().find(kLostLine) != std::string::npos; },
                              5000))
      << "the loss was never noticed";
  EXPECT_FALSE(window->oComm()->PortOpen());
  EXPECT_TRUE(InState(kClosedState));

  // No busy loop: the poll goes on at its 50 ms pace, nothing tries to reopen, one line.
  const int opensAfter = library->opens;
  const int readsAfter = library->reads;
  QElapsedTimer clockWatch;
  clockWatch.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return library->reads >= readsAfter + 6; }, 5000));
  // Six reads span at least five 50 ms intervals; a busy loop would do them at once.
  EXPECT_GE(clockWatch.elapsed(), 200) << "polls came faster than every 50 ms";
  EXPECT_EQ(library->opens, opensAfter);
  EXPECT_EQ(Occurrences(Monitor(), kLostLine), 1u);
  EXPECT_TRUE(dialogs.Shown().empty());

  // The device comes back under the same name: the port opens and a request reaches it.
  pty = std::make_unique<PtyMaster>(link);
  ASSERT_TRUE(pty->Ok());
  OpenPort();
  ASSERT_TRUE(window->oComm()->PortOpen());
  EXPECT_TRUE(InState(kOpenState));
  window->SetText("Slaveaddr", "1");
  qobject_cast<QPushButton*>(window->Control("Command8"))->click();
  EXPECT_EQ(pty->Read(8), (codec::Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
}

}  // namespace
}  // namespace apptest

#endif  // !_WIN32
