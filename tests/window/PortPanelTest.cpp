// The main window's load, port panel, stored settings, unload and monitor box, on the model.
#include "ModelFixture.h"

namespace windowtest {
namespace {

using platform::MsgIcon;
using testsupport::LineSettings;
using testsupport::SioOp;

// Parity, data bits and stop bits share one settings word, so the expected line is these flags
// joined by OR. It matches the choices "2" and "Even" made when the port is opened.
constexpr int kEvenTwoStop = serial::kParityEven | serial::kDataBits8 | serial::kStopBits2;

// Ports 1 and 3 leave a gap on purpose: entry 1 of the list is COM3, so a mix-up of list index and
// port number opens or stores the wrong one. Each test calls Start() itself, because the list and
// the stored settings are read during the load and some tests must change them first.
class PortPanelTest : public ModelTest {
 protected:
  void SetUp() override {
    library.AddPort(1, "/dev/ttyUSB0");
    library.AddPort(3, "/dev/ttyS2");
  }
};

TEST_F(PortPanelTest, FirstStartListsFreePortsAndChoosesNothing) {
  Start();
  ASSERT_EQ(window->ListCount("ComboPort"), 2);
  EXPECT_EQ(window->ListItem("ComboPort", 0), "COM1");
  EXPECT_EQ(window->ListItem("ComboPort", 1), "COM3");
  EXPECT_EQ(window->EntryTip("ComboPort", 0), "/dev/ttyUSB0");
  EXPECT_EQ(window->EntryTip("ComboPort", 1), "/dev/ttyS2");
  EXPECT_EQ(window->ListIndex("ComboPort"), -1);
  EXPECT_EQ(window->Text("ComboPort"), "");
  EXPECT_EQ(window->Text("Combt"), "300");
  EXPECT_EQ(window->Text("StopBit"), "1");
  EXPECT_EQ(window->Text("Parity"), "None");
  EXPECT_EQ(EnabledPanelControls(), kClosedState);
  EXPECT_TRUE(window->AllowMonitor());
  EXPECT_FALSE(window->Timer1().Enabled());
  EXPECT_FALSE(window->timerPCComm().Enabled());
  EXPECT_EQ(window->timerPCComm().Interval(), 50);  // lent to oComm as its poll

  // The open button before a port is chosen does nothing.
  const auto opensBefore = library.CountOf(SioOp::Open);
  // The opens are compared with the count taken just before the press, so any made during the load
  // would not disturb the check.
  Click("cmdOpenPort");
  EXPECT_EQ(library.CountOf(SioOp::Open), opensBefore);
  EXPECT_EQ(store.Saves(), 0);
  EXPECT_EQ(EnabledPanelControls(), kClosedState);
}

// The adapter is there even while another program holds it; the open says who.
TEST_F(PortPanelTest, PortHeldByAnotherProgramIsListedAndItsOpenNamesTheHolder) {
  library.AddPort(2);
  library.SetHeld(2, true, "minicom (pid 4242)");
  Start();
  ASSERT_EQ(window->ListCount("ComboPort"), 3);
  // Port 2 was added after 1 and 3 yet is listed between them: entries follow the port number, not
  // the order of adding.
  EXPECT_EQ(window->ListItem("ComboPort", 1), "COM2");
  window->SetListIndex("ComboPort", 1);
  Click("cmdOpenPort");
  EXPECT_TRUE(Monitor().ends_with("\r\nCOM2 打开失败: 串口被占用 (minicom (pid 4242))\r\n"))
      << Monitor();
}

TEST_F(PortPanelTest, OpenSetsTheLineAndStoresBothChoices) {
  Start();
  Open(1, "9600", 1, 2);  // COM3, "2", "Even"
  EXPECT_TRUE(library.IsOpen(3));
  EXPECT_EQ(library.Line(3), (LineSettings{9600, kEvenTwoStop}));
  EXPECT_TRUE(window->oComm()->PortOpen());
  EXPECT_TRUE(window->timerPCComm().Enabled());
  EXPECT_EQ(EnabledPanelControls(), kOpenState);
  // What is stored is the position in each list, not the value shown: COM3 is entry 1, and 9600 is
  // entry 5 of the rates.
  EXPECT_EQ(store.Config("ComPort"), "1");
  EXPECT_EQ(store.Config("Baudrate"), "5");
  // The open button is disabled now: the focus goes to the close button, not to Slaveaddr.
  EXPECT_EQ(window->Focus(), "cmdClosePort");
  EXPECT_TRUE(dialogs.Shown().empty());
}

// The list is COM1, COM3, COM12, so entry 2 must open port 12. The whole number after "COM"
// counts: taking its first digit alone would open port 1, which is why that port is checked too.
TEST_F(PortPanelTest, EntryCom12OpensPort12) {
  library.AddPort(12);
  Start();
  ASSERT_EQ(window->ListItem("ComboPort", 2), "COM12");
  Open(2, "19200");
  EXPECT_TRUE(library.IsOpen(12));
  EXPECT_FALSE(library.IsOpen(1));
  EXPECT_EQ(library.Line(12).rate, 19200);
}

TEST_F(PortPanelTest, RateOutsideTheTableFailsSilentlyAndTheRateStaysChangeable) {
  Start();
  // 43000 can be chosen in the list, at entry 8, but the open refuses it. "Silently" in the name
  // means without a box; the monitor still gets its line.
  Open(1, "43000");
  EXPECT_FALSE(library.IsOpen(3));
  EXPECT_FALSE(window->oComm()->PortOpen());
  EXPECT_EQ(EnabledPanelControls(), kOpenFailedState);
  // Both choices are stored although the open failed, so storing does not depend on the port
  // opening.
  EXPECT_EQ(store.Config("ComPort"), "1");
  EXPECT_EQ(store.Config("Baudrate"), "8");
  EXPECT_TRUE(dialogs.Shown().empty());
  EXPECT_TRUE(Monitor().ends_with("\r\nCOM3 打开失败: 不支持的波特率\r\n")) << Monitor();

  // Another rate can be chosen without a restart, and then the port opens.
  Open(1, "9600");
  EXPECT_TRUE(library.IsOpen(3));
  EXPECT_EQ(EnabledPanelControls(), kOpenState);
  EXPECT_EQ(store.Config("Baudrate"), "5");
}

TEST_F(PortPanelTest, PortThatRefusesALineSettingEndsInOpenFailed) {
  Start();
  // The failure is put on the line setting, not on the open itself. The checks after it show that
  // nothing is left half open: the port is closed again and the poll timer is not running.
  library.SetFailure(3, SioOp::Ioctl);
  Open(1, "9600");
  EXPECT_FALSE(library.IsOpen(3));
  EXPECT_EQ(EnabledPanelControls(), kOpenFailedState);
  EXPECT_FALSE(window->timerPCComm().Enabled());
  EXPECT_TRUE(Monitor().ends_with("\r\nCOM3 打开失败: 串口设置被拒绝\r\n")) << Monitor();
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(PortPanelTest, PortHeldSinceTheListWasMadeSaysItIsTaken) {
  Start();
  // The port is taken only after the list was made, and with no holder named. The line therefore
  // ends after "串口被占用", without the brackets that follow it when the holder is known.
  library.SetHeld(3, true);
  Open(1, "9600");
  EXPECT_FALSE(library.IsOpen(3));
  EXPECT_EQ(EnabledPanelControls(), kOpenFailedState);
  EXPECT_TRUE(Monitor().ends_with("\r\nCOM3 打开失败: 串口被占用\r\n")) << Monitor();
  EXPECT_TRUE(dialogs.Shown().empty());
  // Once the other program lets go, the same press opens it and adds no line.
  library.SetHeld(3, false);
  // The monitor text is kept so that the later comparison proves a successful open logs nothing at
  // all.
  const std::string before = Monitor();
  Click("cmdOpenPort");
  EXPECT_TRUE(library.IsOpen(3));
  EXPECT_EQ(Monitor(), before);
}

TEST_F(PortPanelTest, OpenWithNoRateChosenDoesNothing) {
  Start();
  ASSERT_TRUE(window->SetListIndex("ComboPort", 0));
  // Index -1 clears the choice. With a port chosen and no rate, the press must stop before it
  // stores anything, hence the check that there were no saves.
  ASSERT_TRUE(window->SetListIndex("Combt", -1));
  const auto opensBefore = library.CountOf(SioOp::Open);
  Click("cmdOpenPort");
  EXPECT_EQ(library.CountOf(SioOp::Open), opensBefore);
  EXPECT_EQ(store.Saves(), 0);
  EXPECT_EQ(EnabledPanelControls(), kClosedState);
}

TEST_F(PortPanelTest, CloseReturnsToClosed) {
  Start();
  Open(0, "9600");
  ASSERT_TRUE(library.IsOpen(1));
  Click("cmdClosePort");
  EXPECT_FALSE(library.IsOpen(1));
  EXPECT_FALSE(window->oComm()->PortOpen());
  EXPECT_EQ(EnabledPanelControls(), kClosedState);
  EXPECT_EQ(window->Focus(), "cmdOpenPort");
}

TEST_F(PortPanelTest, ClosingTheWindowClosesThePort) {
  Start();
  Open(1, "9600");
  ASSERT_TRUE(library.IsOpen(3));
  window->close();
  // The library is asked whether the port is open because oComm no longer exists once the window
  // has closed.
  EXPECT_FALSE(library.IsOpen(3));
  EXPECT_EQ(window->oComm(), nullptr);
  EXPECT_FALSE(window->timerPCComm().Enabled());
}

TEST_F(PortPanelTest, ClearThenALoggedFrameStartsWithTheSpace) {
  Start();
  EXPECT_EQ(window->Text("txtMonitor"), "本软件不支持43000波特率\r\n自动查找功能只能接一个设备\r\n");
  Open(1, "9600");
  Click("Command23");
  // Clearing leaves one space rather than an empty text, and the next entry is appended to it, so
  // the logged frame begins with that space.
  EXPECT_EQ(window->Text("txtMonitor"), " ");
  window->SetText("Slaveaddr", "1");
  Click("Command8");
  // The frame asks station 1 (01) to read (03) one register (00 01) from address 0 (00 00),
  // followed by its CRC, low byte first. No module is attached here and time does not advance, so
  // no answer follows.
  EXPECT_EQ(window->Text("txtMonitor"), " 发送: \r\n01 03 00 00 00 01 84 0A\r\n");
}

TEST_F(PortPanelTest, RestartRestoresTheStoredPortAndRate) {
  Start();
  Open(1, "38400");
  window->close();
  // The old window is destroyed before the second Start(). Only the store carries the choices
  // across: entry 1 for the port and entry 7 for 38400.
  window.reset();

  Start();
  EXPECT_EQ(window->Text("ComboPort"), "COM3");
  EXPECT_EQ(window->Text("Combt"), "38400");
  EXPECT_FALSE(library.IsOpen(3));  // restoring chooses; it does not open
}

TEST_F(PortPanelTest, StoredPortBeyondTheListChoosesNoEntry) {
  // Only an index is stored here, no adapter name. With port 3 gone the list has the single entry
  // 0, so index 1 points past its end and must not fall back to COM1.
  store.SetConfig("ComPort", "1");
  library.Unplug(3);
  Start();
  ASSERT_EQ(window->ListCount("ComboPort"), 1);
  EXPECT_EQ(window->ListIndex("ComboPort"), -1);
}

TEST_F(PortPanelTest, NoFreePortShowsTheBoxAndStillRestoresTheRate) {
  library.Unplug(1);
  library.Unplug(3);
  store.SetConfig("Baudrate", "7");
  // The box appears during the load, so it has to be announced before Start().
  dialogs.Expect({"未发现串口!", "警告", MsgIcon::Information});
  Start();
  EXPECT_EQ(window->ListCount("ComboPort"), 0);
  EXPECT_EQ(window->Text("Combt"), "38400");
  const auto opensBefore = library.CountOf(SioOp::Open);
  Click("cmdOpenPort");
  EXPECT_EQ(library.CountOf(SioOp::Open), opensBefore);
  EXPECT_EQ(store.Saves(), 0);
}

struct StoredCase {
  const char* comPort;   // nullptr: missing
  const char* baudrate;  // nullptr: missing
  // -1 means no port is chosen. The rate has no such state after a load: an unusable value gives
  // entry 0, which is 300.
  int portIndex;
  int baudIndex;
};

// The test framework finds this by the type's namespace and uses it to name a failing case. It
// keeps a missing value apart from an empty one, which prints as "".
void PrintTo(const StoredCase& c, std::ostream* os) {
  *os << "ComPort " << (c.comPort ? "\"" + std::string(c.comPort) + "\"" : "missing") << ", Baudrate "
      << (c.baudrate ? "\"" + std::string(c.baudrate) + "\"" : "missing");
}

class StoredValuesTest : public PortPanelTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredValuesTest, UnusableValuesCountAsMissing) {
  const StoredCase& c = GetParam();
  // For a null value nothing is written, so the key is really absent; an empty string is stored as
  // such and is a separate case.
  if (c.comPort) store.SetConfig("ComPort", c.comPort);
  if (c.baudrate) store.SetConfig("Baudrate", c.baudrate);
  Start();
  EXPECT_EQ(window->ListIndex("ComboPort"), c.portIndex);
  EXPECT_EQ(window->ListIndex("Combt"), c.baudIndex);
  EXPECT_EQ(EnabledPanelControls(), kClosedState);
}

// With two ports and twelve rates the last valid indexes are 1 and 11, so "2" and "12" are the
// first ones refused. Spaces around the number and a plus sign are accepted; a tab, an inner
// space, a fraction, hex, an exponent and full-width digits are not. 2147483648 and -2147483649
// lie just outside a 32-bit int and must count as missing instead of wrapping round to some valid
// entry.
INSTANTIATE_TEST_SUITE_P(
    Store, StoredValuesTest,
    ::testing::Values(StoredCase{"1", "5", 1, 5}, StoredCase{"0", "11", 0, 11},
                      StoredCase{" 1 ", " 11 ", 1, 11}, StoredCase{nullptr, nullptr, -1, 0},
                      StoredCase{"", "", -1, 0}, StoredCase{"abc", "xyz", -1, 0},
                      StoredCase{"-1", "-1", -1, 0}, StoredCase{"2", "12", -1, 0},
                      StoredCase{"1.5", "5.0", -1, 0}, StoredCase{"0x1", "0x5", -1, 0},
                      StoredCase{"99999999999999", "99999999999999", -1, 0},
                      StoredCase{"1 2", "5abc", -1, 0}, StoredCase{"+1", "+5", 1, 5},
                      StoredCase{"2147483648", "-2147483649", -1, 0},
                      StoredCase{"\xEF\xBC\x91", "\xEF\xBC\x95", -1, 0},  // full-width 1, 5
                      StoredCase{"1e0", "\t5", -1, 0}));

}  // namespace
}  // namespace windowtest
