// The real main window on the real Qt seams and the real POSIX serial library, with COM1 mapped
// (through TW17_SERIAL_PORTS, as scripts/run does) to the pty of a tw17-sim that the test
// starts. Only the message boxes are recorded instead of shown. Everything runs in real time;
// every wait is an event loop with a deadline.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SimProcess.h"
#include "support/AppFakes.h"
#include "support/ModuleAtStart.h"
#include "platform/SteadyTickClock.h"
#include "ui_qt/QtSeams.h"
#include "ui_qt/QtMainWindow.h"
#include "serial/SystemSerialLibrary.h"
#include "serial/posix/PortMap.h"

namespace e2e {

// The first reply reaches the window some 150..200 ms after the request (cComm's 50 ms poll
// and more than 100 ms of silence) plus the 300 ms reply delay; this leaves room for a busy
// machine.
inline constexpr int kReplyWaitMs = 2000;
// Longer than a reply can take, for "no answer comes".
inline constexpr int kSilenceWaitMs = 1000;


// Tenths text ("25.3", "-0.5", "25") with the given decimal separator; nullopt for other text.
std::optional<double> ParseTenths(const std::string& text, const std::string& separator);

// Counts the occurrences of needle in text.
int CountOf(std::string_view text, std::string_view needle);

class E2eTest : public ::testing::Test {
 protected:
  void TearDown() override;

  // Starts tw17-sim with args (fails the test when it does not print its path).
  void StartSim(std::vector<std::string> args = {});
  // Builds the window on the real seams with COM1 = the simulator's pty, shows it, and checks
  // that COM1 is listed.
  void StartWindow();
  // The same without the check.
  void BuildWindow();
  // StartSim, StartWindow, station address 1, COM1 opened at rate.
  void StartOpen(std::vector<std::string> simArgs = {}, const std::string& rate = "9600");
  // Picks COM1 and rate in the port panel and presses "打开".
  void OpenCom1(const std::string& rate);

  void Click(const std::string& button);
  std::string Text(const std::string& control) const { return window->Text(control); }
  std::string Monitor() const { return window->Text("txtMonitor"); }
  int ReceivedCount() const { return CountOf(Monitor(), kReceivedLine); }
  // The hex line of the last "接收: " entry of the monitor box; "" when there is none.
  std::string LastReceived() const;
  // Clicks button and waits for the next "接收: " entry; its hex line, or nullopt.
  std::optional<std::string> PressAndAwaitReply(const std::string& button,
                                                int waitMs = kReplyWaitMs);
  // Clicks button and gives a reply kSilenceWaitMs to come; true when none came.
  bool PressAndSeeNoReply(const std::string& button);
  // Runs the event loop until pred holds or waitMs passed.
  template <class Pred>
  bool WaitFor(Pred pred, int waitMs) {
    return QTest::qWaitFor(pred, waitMs);
  }
  // The tenths value a field shows, or nullopt when it shows no such number.
  std::optional<double> Tenths(const std::string& control) const;
  std::string Sep() const { return window->DecimalSeparator(); }

  // Hex text of bytes with the CRC appended, as the monitor box writes a frame.
  static std::string FrameHex(std::initializer_list<std::uint8_t> bytes);

  std::unique_ptr<SimProcess> sim;
  // What COM1 is mapped to when not the simulator's own path (a server in front of it).
  std::string com1Path;
  std::unique_ptr<serial::SerialLibrary> library;
  platform::SteadyTickClock clock;
  ui_qt::QtEventPump pump;
  ui_qt::QtSettingsStore settings;
  apptest::RecordingDialogs dialogs;
  std::unique_ptr<ui_qt::QtMainWindow> window;  // last: destroyed first, closing the port
};

}  // namespace e2e
