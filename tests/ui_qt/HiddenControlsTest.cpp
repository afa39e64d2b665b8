// The seven frames beyond the right edge and the auto-find button stay hidden whatever the
// window goes through: opening, a read and its reply, closing, a detection that finds a module.
#include <QRect>
#include <map>

#include "WindowFixture.h"
#include "window/Layout.h"
#include "sim/Tw17Model.h"
#include "support/SimModulePeer.h"

namespace apptest {
namespace {

// SetUp records the place of each control the layout table marks as hidden, and the test compares
// against that record after each stage.
class HiddenControlsTest : public WindowTest {
 protected:
  void SetUp() override {
    library.AddPort(1);
    module = std::make_unique<sim::Tw17Model>(sim::ModuleConfig{}, time.Ticks());
    peer = std::make_unique<testsupport::SimModulePeer>(time, library, 1, *module);
    Start();
    for (const window::ControlRow& c : window::kMainLayout) {
      if (c.visible) continue;
      places[std::string(c.name)] = window->Control(c.name)->geometry();
      // Only frames without a parent are counted; hidden controls of other kinds go into places
      // alone.
      if (c.kind == window::ControlKind::Frame && c.parent.empty()) ++hiddenFrames;
    }
  }
  // The window is destroyed while the peer at its port still exists; the module lasts until the
  // fixture itself goes.
  void TearDown() override {
    window.reset();
    peer.reset();
  }
  // Each control hidden at start is still hidden and still where it was.
  void ExpectStillHidden() {
    // In Qt a child of a hidden window is never visible, so without this check the ones below
    // would pass for the wrong reason.
    ASSERT_TRUE(window->isVisible());
    for (const auto& [name, place] : places) {
      QWidget* w = window->Control(name);
      EXPECT_FALSE(w->isVisible()) << name;
      EXPECT_EQ(w->geometry(), place) << name;
    }
  }
  std::string Monitor() { return window->Text("txtMonitor"); }

  std::unique_ptr<sim::Tw17Model> module;
  std::unique_ptr<testsupport::SimModulePeer> peer;
  std::map<std::string, QRect> places;
  int hiddenFrames = 0;
};

TEST_F(HiddenControlsTest, StayHiddenThroughOpenReadCloseAndDetection) {
  // The seven frames and Command1 make up the eight recorded places. Fixing the numbers keeps
  // ExpectStillHidden from passing over an empty or shortened list.
  ASSERT_EQ(hiddenFrames, 7);
  ASSERT_EQ(places.size(), 8u);
  ASSERT_TRUE(places.contains("Command1"));
  ExpectStillHidden();

  window->SetText("Slaveaddr", "1");
  Open(0, "9600");
  ASSERT_TRUE(library.IsOpen(1));
  {
    SCOPED_TRACE("open");
    ExpectStillHidden();
  }

  Click("Command8");
  // The text in TC shows that the reply was processed, so the check below sees the window after a
  // full exchange. The 2000 ms are virtual.
  ASSERT_TRUE(time.RunUntil([this] { return !window->Text("TC").empty(); }, 2000));
  ASSERT_NE(Monitor().find("接收: "), std::string::npos) << Monitor();
  {
    SCOPED_TRACE("read");
    ExpectStillHidden();
  }

  Click("cmdClosePort");
  ASSERT_FALSE(library.IsOpen(1));
  {
    SCOPED_TRACE("close");
    ExpectStillHidden();
  }

  // The list is moved off 9600 first, so that finding 9600 there at the end shows that the
  // detection set it.
  ASSERT_TRUE(window->SelectListText("Combt", "2400"));
  Click("Command1");
  ASSERT_NE(window->Detection(), nullptr);
  // The detection must still be running here, or the next check would not cover that state.
  ASSERT_TRUE(window->Detection()->Detecting());
  {
    SCOPED_TRACE("detecting");
    ExpectStillHidden();
  }
  // Allows up to 1800000 ms of virtual time, but stops at the first callback after which the
  // detection has ended.
  ASSERT_TRUE(time.RunUntil([this] { return !window->Detection()->Detecting(); }, 30 * 60 * 1000));
  ASSERT_NE(Monitor().find("通讯正常"), std::string::npos) << Monitor();
  EXPECT_EQ(window->Text("Combt"), "9600");
  {
    SCOPED_TRACE("detection done");
    ExpectStillHidden();
  }
}

}  // namespace
}  // namespace apptest
