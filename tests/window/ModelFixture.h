// The window model behind the fake front end, on virtual time with a simulated serial library,
// recording message boxes and an in-memory store; helpers to click and read the port panel.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "FakeWindow.h"
#include "sim/Tw17Model.h"
#include "support/AppFakes.h"
#include "support/PanelStates.h"
#include "support/SimModulePeer.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"
#include "window/StatsRows.h"

namespace windowtest {

using apptest::Box;
using apptest::MemoryStore;
using apptest::RecordingDialogs;
using apptest::kClosedState;
using apptest::kOpenFailedState;
using apptest::kOpenState;
using apptest::kPanelControls;
using apptest::Names;

class ModelTest : public ::testing::Test {
 protected:
  std::unique_ptr<FakeWindow> MakeWindow() {
    return std::make_unique<FakeWindow>(window::frmMainSeams{
        .library = library,
        .clock = time,
        .makeTimer = [this] { return std::make_unique<testsupport::VirtualTimer>(time); },
        .dialogs = dialogs,
        .settings = store,
        .pump = pump,
        .appName = "tw17",
        .fileChooser = &fileChooser,
        .localClock = &localClock,
        .wallClock = &wallClock,
    });
  }
  // Builds and shows (so loads) the window.
  void Start() {
    window = MakeWindow();
    window->ShowWindow();
  }
  void Click(const std::string& name) { window->Click(name); }
  Names EnabledPanelControls() {
    Names enabled;
    for (const auto& name : kPanelControls) {
      if (window->IsEnabled(name)) enabled.insert(name);
    }
    return enabled;
  }
  // Picks port entry, rate text, stop-bit and parity indexes as a user would, then opens.
  void Open(int portIndex, const std::string& rate, int stopBit = 0, int parity = 0) {
    ASSERT_TRUE(window->SetListIndex("ComboPort", portIndex));
    ASSERT_TRUE(window->SelectListText("Combt", rate)) << rate;
    ASSERT_TRUE(window->SetListIndex("StopBit", stopBit));
    ASSERT_TRUE(window->SetListIndex("Parity", parity));
    Click("cmdOpenPort");
  }
  std::string Monitor() { return window->Text("txtMonitor"); }

  testsupport::VirtualTime time;
  testsupport::SimSerialLibrary library{time};
  RecordingDialogs dialogs;
  MemoryStore store;
  testsupport::VirtualPump pump{time};
  testsupport::VirtualLocalClock localClock{time};
  testsupport::VirtualWallClock wallClock{time};
  apptest::ScriptedFileChooser fileChooser;  // answers nothing unless told
  std::unique_ptr<FakeWindow> window;  // last: destroyed first
};

// The window opened on COM1 at 9600 to station 1, a simulated module (factory settings) behind it.
class SimModuleModelTest : public ModelTest {
 protected:
  void StartOpen() {
    library.AddPort(1);
    module = std::make_unique<sim::Tw17Model>(sim::ModuleConfig{}, 0);
    peer = std::make_unique<testsupport::SimModulePeer>(time, library, 1, *module);
    Start();
    window->SetText("Slaveaddr", "1");
    Open(0, "9600");
    ASSERT_TRUE(window->oComm()->PortOpen());
  }
  // The value of the 通讯统计 row labelled label.
  std::string Row(std::string_view label) {
    for (const window::StatRow& row : window->Model().StatisticsRows()) {
      if (row.label == label) return row.value;
    }
    ADD_FAILURE() << "no row " << label;
    return {};
  }

  std::unique_ptr<sim::Tw17Model> module;
  std::unique_ptr<testsupport::SimModulePeer> peer;
};

}  // namespace windowtest
