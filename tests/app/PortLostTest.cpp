// A port that vanishes while open: the window returns to Closed, logs "串口已断开" once, shows no
// box and opens the port again once it is back. In virtual time on the simulated line, during a
// detection, and on a real pseudo-terminal whose master side closes.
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

#include "app/QtSeams.h"
#include "serial/posix/PosixSerialLibrary.h"
#endif

namespace apptest {
namespace {

using testsupport::LineSettings;
using testsupport::SioOp;

constexpr const char* kLostLine = "串口已断开";

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

codec::Bytes WithCrc(codec::Bytes bytes) {
  codec::AppendCRC(bytes);
  return bytes;
}

class PortLostTest : public WindowTest {
 protected:
  void SetUp() override {
    library.AddPort(1, "/dev/ttyUSB0");
    library.AddPort(2, "/dev/ttyUSB1");
    peer = &library.Attach(1, LineSettings{9600, serial::kDataBits8});
    Start();
    window->SetText("Slaveaddr", "1");
  }
  std::string Monitor() { return window->Text("txtMonitor"); }

  testsupport::SimPeer* peer = nullptr;
};

TEST_F(PortLostTest, UnplugReturnsToClosedWithOneLineAndNoBox) {
  Open(0, "9600");
  ASSERT_EQ(EnabledPanelControls(), kOpenState);

  library.Unplug(1);
  time.AdvanceBy(50);  // the next poll finds it gone
  EXPECT_FALSE(window->oComm()->PortOpen());
  EXPECT_FALSE(library.IsOpen(1));
  EXPECT_EQ(EnabledPanelControls(), kClosedState);
  EXPECT_TRUE(Monitor().ends_with(std::string("\r\n") + kLostLine + "\r\n")) << Monitor();

  // Ten minutes later: still one line, no box, no attempt to reopen, and the poll reads at its
  // own pace (no busy loop).
  library.ClearCalls();
  time.AdvanceBy(10 * 60 * 1000);
  EXPECT_EQ(Occurrences(Monitor(), kLostLine), 1u);
  EXPECT_TRUE(dialogs.Shown().empty());
  EXPECT_EQ(library.CountOf(SioOp::Open), 0u);
  EXPECT_LE(library.CountOf(SioOp::Read), 10u * 60 * 1000 / 50 + 1);

  // A request now is refused as on a closed port; the user asked for it, so its box is right.
  dialogs.Expect({"串口未打开!", "", platform::MsgIcon::Information});
  Click("Command8");

  window->close();
  EXPECT_EQ(window->oComm(), nullptr);
}

TEST_F(PortLostTest, PortOpensAgainOnceItIsBackAndTheLineWorks) {
  Open(0, "19200", 1, 2);
  library.Unplug(1);
  time.AdvanceBy(50);
  ASSERT_EQ(EnabledPanelControls(), kClosedState);

  // Before it is back the open fails silently, and the line settings stay changeable.
  Open(0, "9600");
  EXPECT_FALSE(window->oComm()->PortOpen());
  EXPECT_EQ(EnabledPanelControls(), kOpenFailedState);

  library.AddPort(1, "/dev/ttyUSB0");
  Open(0, "9600");
  ASSERT_TRUE(window->oComm()->PortOpen());
  EXPECT_EQ(EnabledPanelControls(), kOpenState);
  EXPECT_EQ(library.Line(1), (LineSettings{9600, serial::kDataBits8}));

  peer->OnReceive([this](const codec::Bytes&) {
    peer->SendAfter(20, WithCrc({0x01, 0x03, 0x02, 0x00, 0xFD}));
  });
  Click("Command8");
  time.AdvanceBy(1000);
  EXPECT_EQ(window->Text("TC"), "25.3");
  EXPECT_EQ(Occurrences(Monitor(), kLostLine), 1u);
}

TEST_F(PortLostTest, ReplyGatheredBeforeTheLossIsStillDecoded) {
  Open(0, "9600");
  const codec::Bytes reply = WithCrc({0x01, 0x03, 0x02, 0x00, 0xFD});
  peer->OnReceive([&](const codec::Bytes&) { peer->SendAfter(20, reply); });
  Click("Command8");
  ASSERT_TRUE(time.RunUntil([this] { return window->oComm()->DataLen() == 7; }, 1000));
  library.Unplug(1);  // before the silence that completes the reply
  time.AdvanceBy(1000);
  EXPECT_EQ(window->Text("TC"), "25.3");
  const std::string monitor = Monitor();
  const auto lost = monitor.find(kLostLine);
  const auto received = monitor.find("接收: \r\n01 03 02 00 FD");
  ASSERT_NE(lost, std::string::npos);
  ASSERT_NE(received, std::string::npos);
  EXPECT_LT(lost, received);
  EXPECT_EQ(EnabledPanelControls(), kClosedState);
}

// During a detection the detector owns the port: the loss is logged, the panel stays locked,
// the detection goes on to the next port and finds the module there, and its end unlocks the
// window in the Closed state.
TEST_F(PortLostTest, LossDuringADetectionLeavesItToTheDetector) {
  testsupport::SimPeer& module = library.Attach(2, LineSettings{9600, serial::kDataBits8});
  const codec::Bytes probe = WithCrc({0x00, 0x03, 0x00, 0x00, 0x00, 0x05});
  const codec::Bytes answer =
      WithCrc({0x00, 0x03, 0x0A, 0x01, 0x2C, 0x00, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x02});
  module.OnReceive([&](const codec::Bytes& bytes) {
    if (bytes == probe) module.SendAfter(20, answer);
  });

  Click("Command1");
  ASSERT_TRUE(window->Detection()->Detecting());
  ASSERT_TRUE(time.RunUntil([this] { return library.IsOpen(1); }, 5000));
  const Names lockedPanel = EnabledPanelControls();
  ASSERT_EQ(lockedPanel.count("cmdOpenPort"), 0u);
  library.Unplug(1);
  ASSERT_TRUE(time.RunUntil([this] { return Occurrences(Monitor(), kLostLine) == 1; }, 1000));
  EXPECT_TRUE(window->Detection()->Detecting());
  EXPECT_EQ(EnabledPanelControls(), lockedPanel);  // the loss unlocked nothing
  EXPECT_FALSE(window->IsEnabled("Command8"));

  ASSERT_TRUE(time.RunUntil([this] { return !window->Detection()->Detecting(); },
                            30 * 60 * 1000));
  const std::string monitor = Monitor();
  EXPECT_EQ(Occurrences(monitor, kLostLine), 1u);
  EXPECT_NE(monitor.find("完成检测: COM-2, 波特率 = 9600, 通讯正常"), std::string::npos);
  EXPECT_NE(monitor.find("检测完成!"), std::string::npos);
  EXPECT_EQ(window->Text("ComboPort"), "COM2");
  EXPECT_EQ(window->Text("Combt"), "9600");
  EXPECT_EQ(EnabledPanelControls(), kClosedState);
  EXPECT_TRUE(window->IsEnabled("Command8"));
  EXPECT_TRUE(dialogs.Shown().empty());

  // The found port opens.
  Click("cmdOpenPort");
  EXPECT_TRUE(library.IsOpen(2));
  EXPECT_EQ(EnabledPanelControls(), kOpenState);
}

#if !defined(_WIN32)
// --- On a real pseudo-terminal, with the Qt seams and the POSIX back end ---------------------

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
  std::string PortDescription(int port) const override { return real_.PortDescription(port); }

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
    window = std::make_unique<app::frmMain>(app::frmMainSeams{
        .library = *library,
        .clock = clock,
        .makeTimer = [] { return std::make_unique<app::QtTimer>(); },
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
  app::QtTickClock clock;
  app::QtEventPump pump;
  RecordingDialogs dialogs;  // fails the test on any box
  MemoryStore store;
  std::unique_ptr<app::frmMain> window;  // last: destroyed first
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

#endif  // !_WIN32

}  // namespace
}  // namespace apptest
