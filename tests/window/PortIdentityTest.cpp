// The port list keeps a port's identity: the stored adapter is found wherever the list now puts
// it, an absent one selects nothing (and the monitor says so), the list is made again when it
// drops down and when the open button finds it empty, and a port that does not open says why.
#include "ModelFixture.h"
#include "window/PortList.h"

namespace windowtest {
namespace {

using platform::MsgIcon;
using testsupport::SioOp;

constexpr const char* kAdapterA = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
constexpr const char* kAdapterB = "usb-1a86_USB_Serial-if00-port0";

class PortIdentityTest : public ModelTest {
 protected:
  void SetUp() override {
    library.AddPort(1, "/dev/ttyUSB0, FTDI FT232R USB UART (USB 0403:6001), S/N A50285BI");
    library.SetStableName(1, kAdapterA);
    library.AddPort(2, "/dev/ttyUSB1, QinHeng CH340 (USB 1a86:7523)");
    library.SetStableName(2, kAdapterB);
  }
};

TEST_F(PortIdentityTest, TheOpenStoresTheIdentityBesideTheIndexAndTheTipShowsTheAdapter) {
  Start();
  EXPECT_EQ(window->EntryTip("ComboPort", 0),
            "/dev/ttyUSB0, FTDI FT232R USB UART (USB 0403:6001), S/N A50285BI");
  Open(1, "9600");
  EXPECT_EQ(store.Config("ComPort"), "1");
  EXPECT_EQ(store.Config("ComPortName"), kAdapterB);
}

// Another adapter plugged in takes the first number: the stored one is still chosen.
TEST_F(PortIdentityTest, TheStoredAdapterIsChosenWhereverTheListNowPutsIt) {
  store.SetConfig("ComPort", "0");
  store.SetConfig("ComPortName", kAdapterA);
  library.Unplug(1);
  library.AddPort(3, "/dev/ttyUSB2");
  library.SetStableName(3, kAdapterA);  // renumbered after a replug
  Start();
  ASSERT_EQ(window->ListCount("ComboPort"), 2);
  EXPECT_EQ(window->Text("ComboPort"), "COM3");
}

// With the station box at 0 a "设置" would reconfigure every module on the wrong line: nothing is
// chosen, and the monitor says which adapter is missing.
TEST_F(PortIdentityTest, AnAbsentStoredAdapterChoosesNothingAndSaysSo) {
  store.SetConfig("ComPort", "0");
  store.SetConfig("ComPortName", "usb-Prolific_PL2303-if00-port0");
  Start();
  EXPECT_EQ(window->ListIndex("ComboPort"), -1);
  EXPECT_TRUE(Monitor().ends_with(
      "上次使用的串口未连接: usb-Prolific_PL2303-if00-port0, 请选择串口\r\n"))
      << Monitor();
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(PortIdentityTest, DroppingTheListDownFindsNewPortsAndKeepsTheChoiceByIdentity) {
  Start();
  ASSERT_TRUE(window->SetListIndex("ComboPort", 1));  // COM2, adapter B
  library.Unplug(1);
  library.AddPort(5, "/dev/ttyACM0");
  const auto lists = library.ListCount();
  window->Model().ListDropDown("ComboPort");
  EXPECT_EQ(library.ListCount(), lists + 1);
  ASSERT_EQ(window->ListCount("ComboPort"), 2);
  EXPECT_EQ(window->ListItem("ComboPort", 1), "COM5");
  EXPECT_EQ(window->Text("ComboPort"), "COM2");
  // The chosen adapter unplugged meanwhile: nothing stays chosen.
  library.Unplug(2);
  window->Model().ListDropDown("ComboPort");
  EXPECT_EQ(window->ListIndex("ComboPort"), -1);
  // Other lists, and the port list while the port is open, are left alone.
  window->Model().ListDropDown("Combt");
  Open(0, "9600");
  ASSERT_TRUE(library.IsOpen(5));
  const auto open = library.ListCount();
  window->Model().ListDropDown("ComboPort");
  EXPECT_EQ(library.ListCount(), open);
}

TEST_F(PortIdentityTest, TheOpenButtonOnAnEmptyListLooksAgain) {
  library.Unplug(1);
  library.Unplug(2);
  store.SetConfig("ComPortName", kAdapterB);
  dialogs.Expect({"未发现串口!", "警告", MsgIcon::Information});
  Start();
  // Still nothing: one line, nothing opened.
  Click("cmdOpenPort");
  EXPECT_TRUE(Monitor().ends_with("未发现串口!\r\n")) << Monitor();
  EXPECT_EQ(library.CountOf(SioOp::Open), 0u);
  // The adapter plugged in: the press finds it and chooses the stored one; the next opens it.
  library.AddPort(2, "/dev/ttyUSB0");
  Click("cmdOpenPort");
  EXPECT_EQ(window->Text("ComboPort"), "COM2");
  Click("cmdOpenPort");
  EXPECT_TRUE(library.IsOpen(2));
}

struct CauseCase {
  const char* name;
  serial::OpenFailure failure;
  const char* line;  // after "COM1 打开失败: "
};

void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

class OpenCauseTest : public PortIdentityTest, public ::testing::WithParamInterface<CauseCase> {};

TEST_P(OpenCauseTest, TheMonitorTellsTheCauseAndTheFix) {
  library.SetOpenRefusal(1, GetParam().failure);
  Start();
  Open(0, "9600");
  EXPECT_FALSE(library.IsOpen(1));
  EXPECT_EQ(EnabledPanelControls(), kOpenFailedState);
  EXPECT_TRUE(Monitor().ends_with("\r\nCOM1 打开失败: " + std::string(GetParam().line) + "\r\n"))
      << Monitor();
  EXPECT_TRUE(dialogs.Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, OpenCauseTest,
    ::testing::Values(
        CauseCase{"Missing", {serial::OpenCause::Missing, "/dev/ttyUSB0", "", "", 2, ""},
                  "串口不存在或已拔出"},
        CauseCase{"Busy", {serial::OpenCause::Busy, "/dev/ttyUSB0", "minicom (pid 77)", "", 16, ""},
                  "串口被占用 (minicom (pid 77))"},
        CauseCase{"BusyUnknown", {serial::OpenCause::Busy, "COM1", "", "", 5, ""}, "串口被占用"},
        CauseCase{"Permission",
                  {serial::OpenCause::PermissionDenied, "/dev/ttyUSB0", "", "dialout", 13, ""},
                  "没有权限打开 /dev/ttyUSB0 (属组 dialout): 请执行 sudo usermod -aG dialout "
                  "$USER, 然后重新登录"},
        CauseCase{"PermissionOtherGroup",
                  {serial::OpenCause::PermissionDenied, "/dev/ttyACM0", "", "uucp", 13, ""},
                  "没有权限打开 /dev/ttyACM0 (属组 uucp): 请执行 sudo usermod -aG uucp $USER, "
                  "然后重新登录"},
        CauseCase{"NotSerial", {serial::OpenCause::NotSerial, "/tmp/notes.txt", "", "", 25, ""},
                  "/tmp/notes.txt 不是串口设备"},
        CauseCase{"Other", {serial::OpenCause::Failed, "/dev/ttyUSB0", "", "", 5, ""},
                  "系统拒绝打开 (错误 5)"},
        CauseCase{"Link",
                  {serial::OpenCause::Failed, "tcp://10.0.0.7:4001", "", "", 111,
                   "10.0.0.7:4001 refused the connection"},
                  "系统拒绝打开 (10.0.0.7:4001 refused the connection)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortIdentityTest, BadEntriesOfThePortVariableAreToldAtLoad) {
  library.mapProblems = {{"x=/dev/ttyUSB0", serial::EntryFault::BadNumber},
                         {"3=dev/ttyS0", serial::EntryFault::BadPath}};
  Start();
  const std::string lines =
      "TW17_SERIAL_PORTS 条目 \"x=/dev/ttyUSB0\" 无效, 已忽略: 编号应为 1 到 100 的整数\r\n"
      "TW17_SERIAL_PORTS 条目 \"3=dev/ttyS0\" 无效, 已忽略: 路径应为绝对路径或 tcp://主机:端口\r\n";
  EXPECT_NE(Monitor().find(lines), std::string::npos) << Monitor();
}

}  // namespace
}  // namespace windowtest
