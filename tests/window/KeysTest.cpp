// The window's keys on the model: Return in a setting's field presses its "设置" and nothing
// elsewhere, Esc ends nothing and changes nothing, the port panel's accelerators, and the Tab
// order read from the layout. Both front ends map their key events to these names only.
#include <algorithm>
#include <set>

#include "ModelFixture.h"
#include "device/Catalogue.h"
#include "window/Keys.h"
#include "window/Layout.h"

namespace windowtest {
namespace {

using testsupport::LineSettings;

// Puts one simulated peer on port 1 at 9600 and compares the frames it receives. The port stays
// closed after SetUp, so a test that needs the line calls OpenPort first, while the accelerator
// test opens it by key.
class KeysTest : public ModelTest {
 protected:
  void SetUp() override {
    library.AddPort(1);
    peer = &library.Attach(1, LineSettings{9600, serial::kDataBits8});
    Start();
    window->SetText("Slaveaddr", "1");
  }
  void OpenPort() {
    Open(0, "9600");
    ASSERT_TRUE(library.IsOpen(1));
  }
  // Advances virtual time by 50 ms before counting, so that a frame just sent can reach the peer.
  // Each call therefore moves the clock, even when used only to take a baseline.
  std::size_t Requests() {
    time.AdvanceBy(50);
    return peer->Received().size();
  }
  // Returns a copy of the newest frame, or empty bytes if the peer has received nothing yet.
  codec::Bytes LastRequest() {
    time.AdvanceBy(50);
    return peer->Received().empty() ? codec::Bytes{} : peer->Received().back();
  }

  testsupport::SimPeer* peer = nullptr;
};

// The click supplies the reference frame for each field; Return in the same field, with the same
// value, must then add exactly one frame with equal bytes.
TEST_F(KeysTest, ReturnInEverySettingsFieldSendsWhatItsSetButtonSends) {
  OpenPort();
  int fields = 0;
  for (const device::Register& r : device::kRegisters) {
    // Leaves the rows that are shown, have a set button and take a value that is not Fixed.
    if (!r.shown || !r.HasSetButton() || r.write.source == device::ValueSource::Fixed) continue;
    SCOPED_TRACE(std::string(r.write.control));
    ++fields;
    const std::string control(r.write.control);
    EXPECT_EQ(window::SetButtonOf(control), r.write.button);
    if (r.IsList()) {
      ASSERT_TRUE(window->SetListIndex(control, 1));
    } else {
      window->SetText(control, "1");
    }
    window->Click(std::string(r.write.button));
    const codec::Bytes byClick = LastRequest();
    // Taken after the click's frame has arrived, so the next count differs by the key's request
    // alone.
    const std::size_t before = Requests();
    EXPECT_TRUE(window->Model().KeyPressed("Return", control));
    EXPECT_EQ(Requests(), before + 1);
    EXPECT_EQ(LastRequest(), byClick);
    EXPECT_FALSE(byClick.empty());
  }
  // Guards against the loop passing because it skipped rows; the number has to follow the register
  // table when such a field is added or removed.
  EXPECT_EQ(fields, 9);
  // The value 1 must be acceptable to every text field here, or a question would have been shown.
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(KeysTest, ReturnOutsideASettingsFieldDoesNothingAndLeavesTheKeyToTheControl) {
  OpenPort();
  const std::string monitor = Monitor();
  const std::size_t before = Requests();
  for (const char* focus : {"txtMonitor", "Slaveaddr", "TC", "ComboPort", "Command8", ""}) {
    SCOPED_TRACE(focus);
    // False means the key was not consumed, so the control with the focus may still use it.
    EXPECT_FALSE(window->Model().KeyPressed("Return", focus));
  }
  EXPECT_EQ(Requests(), before);
  EXPECT_EQ(Monitor(), monitor);
}

TEST_F(KeysTest, ReturnWithTheSetButtonDisabledSendsNothing) {
  OpenPort();
  window->SetText("fhGPRSaddr", "5");
  window->SetEnabled("Command21", false);
  const std::size_t before = Requests();
  // True although nothing is sent: the key still belongs to the field when its button is disabled,
  // and is not passed on.
  EXPECT_TRUE(window->Model().KeyPressed("Return", "fhGPRSaddr"));
  EXPECT_EQ(Requests(), before);
}

TEST_F(KeysTest, EscEndsNothingAndChangesNothingWhereverTheFocusIs) {
  OpenPort();
  // Gives the box a line of its own, so that a cleared or rewritten monitor would show in the
  // comparison below.
  window->AppendMonitor("typed by the user");
  const std::string monitor = Monitor();
  for (std::string_view focus : window::TabOrder()) {
    SCOPED_TRACE(std::string(focus));
    // No 全部读取 is running here; while one runs, Esc stops it and KeyPressed returns true.
    EXPECT_FALSE(window->Model().KeyPressed("Esc", focus));
  }
  EXPECT_TRUE(window->Model().Loaded());
  EXPECT_TRUE(library.IsOpen(1));
  EXPECT_EQ(Monitor(), monitor);
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(KeysTest, PortPanelAcceleratorsFocusItsListsAndPressItsButtons) {
  // Only the first element names std::pair; the braced ones after it take their type from it.
  for (const auto& [keys, list] : {std::pair{"Alt+P", "ComboPort"}, {"Alt+B", "Combt"},
                                    {"Alt+S", "StopBit"}, {"Alt+R", "Parity"}}) {
    EXPECT_TRUE(window->Model().KeyPressed(keys, "Slaveaddr"));
    EXPECT_EQ(window->Focus(), list) << keys;
  }
  // A port and a rate are selected first, so that Alt+O has something to open.
  ASSERT_TRUE(window->SetListIndex("ComboPort", 0));
  ASSERT_TRUE(window->SelectListText("Combt", "9600"));
  EXPECT_TRUE(window->Model().KeyPressed("Alt+O", "Slaveaddr"));
  EXPECT_TRUE(library.IsOpen(1));
  // Opening hands the focus to the close button, and closing hands it back to the open button
  // further down.
  EXPECT_EQ(window->Focus(), "cmdClosePort");
  // While open, the list and the open button are disabled: their keys do nothing.
  EXPECT_TRUE(window->Model().KeyPressed("Alt+P", "cmdClosePort"));
  // The key was consumed, yet the focus must not move to the disabled list.
  EXPECT_EQ(window->Focus(), "cmdClosePort");
  EXPECT_TRUE(window->Model().KeyPressed("Alt+C", "cmdClosePort"));
  EXPECT_FALSE(library.IsOpen(1));
  EXPECT_EQ(window->Focus(), "cmdOpenPort");
  EXPECT_FALSE(window->Model().KeyPressed("Alt+F4", "cmdOpenPort"));  // the system's own
}

// Works out the expected set from the layout table on its own, then checks membership, uniqueness
// and finally relative order.
TEST_F(KeysTest, TabOrderReadsTheLayoutWithTheMonitorBoxLast) {
  const std::vector<std::string_view> order = window::TabOrder();
  std::set<std::string_view> expected;
  for (const window::ControlRow& row : window::kMainLayout) {
    // A visible control inside a hidden parent is not shown. One level of parent is looked at.
    const bool shown = row.visible && (row.parent.empty() || window::FindControl(row.parent)->visible);
    const bool focusable = row.kind == window::ControlKind::Button ||
                           row.kind == window::ControlKind::TextBox ||
                           row.kind == window::ControlKind::MonitorBox ||
                           row.kind == window::ControlKind::DropDownList ||
                           row.kind == window::ControlKind::DropDownCombo;
    if (shown && focusable) expected.insert(row.name);
  }
  // Comparing as sets ignores order and repeats, which is why the size is compared as well.
  EXPECT_EQ(std::set<std::string_view>(order.begin(), order.end()), expected);
  EXPECT_EQ(order.size(), expected.size());  // each once
  // Gives a name's position in the order; a name that is absent yields order.size(), which is
  // later than every real position.
  const auto at = [&](std::string_view name) {
    return std::find(order.begin(), order.end(), name) - order.begin();
  };
  EXPECT_EQ(order.front(), "ComboPort");
  EXPECT_EQ(order.back(), "txtMonitor");
  // The port panel, the station, the fixed commands, then the rows of settings, then CLR.
  EXPECT_LT(at("cmdOpenPort"), at("Slaveaddr"));
  EXPECT_LT(at("Slaveaddr"), at("Command13"));
  EXPECT_LT(at("Command13"), at("Command12"));
  EXPECT_LT(at("Command12"), at("Command25"));
  EXPECT_LT(at("Command25"), at("Command38"));
  EXPECT_LT(at("Command38"), at("TC"));
  // Inside a frame: the set button, its field, its read button.
  EXPECT_EQ(at("fhGPRSaddr"), at("Command21") + 1);
  // With the line above, this makes the three neighbours: if Command21 is at n, the field is at n
  // + 1 and Command20 at n + 2.
  EXPECT_EQ(at("Command20"), at("fhGPRSaddr") + 1);
  EXPECT_LT(at("Command35"), at("Command23"));
}

}  // namespace
}  // namespace windowtest
