// The Qt main window on virtual time with a simulated serial library, recording message boxes and an
// in-memory store; helpers to click buttons and read the port panel's state.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <memory>
#include <set>
#include <string>

#include "support/AppFakes.h"
#include "support/PanelStates.h"
#include "ui_qt/QtMainWindow.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"

namespace apptest {


class WindowTest : public ::testing::Test {
 protected:
  std::unique_ptr<ui_qt::QtMainWindow> MakeWindow() {
    return std::make_unique<ui_qt::QtMainWindow>(window::frmMainSeams{
        .library = library,
        .clock = time,
        .makeTimer = [this] { return std::make_unique<testsupport::VirtualTimer>(time); },
        .dialogs = dialogs,
        .settings = settingsOverride ? *settingsOverride : store,
        .pump = pump,
        .appName = "tw17",
        .fileChooser = &fileChooser,
        .wallClock = &wallClock,
    });
  }
  // Builds and shows (so loads) the window.
  void Start() {
    window = MakeWindow();
    window->ShowWindow();
  }
  void Click(const std::string& name) {
    auto* button = qobject_cast<QPushButton*>(window->Control(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
  }
  QComboBox* Combo(const std::string& name) {
    return qobject_cast<QComboBox*>(window->Control(name));
  }
  Names EnabledPanelControls() {
    Names enabled;
    for (const auto& name : kPanelControls) {
      if (window->Control(name)->isEnabled()) enabled.insert(name);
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

  testsupport::VirtualTime time;
  testsupport::SimSerialLibrary library{time};
  RecordingDialogs dialogs;
  MemoryStore store;
  ScriptedFileChooser fileChooser;
  platform::SettingsStore* settingsOverride = nullptr;  // e.g. the real store on a file
  testsupport::VirtualPump pump{time};
  testsupport::VirtualWallClock wallClock{time};
  std::unique_ptr<ui_qt::QtMainWindow> window;  // last: destroyed first
};

}  // namespace apptest
