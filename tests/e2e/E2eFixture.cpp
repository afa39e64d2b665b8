/*
 * Drives a real window against a simulator process, from start-up to reading the monitor box. A
 * test first gets a running simulator, then a window whose COM1 maps to it, then an open port;
 * each step asserts what the next one relies on. Replies are recognised by counting received
 * entries in the monitor text, so the helpers compare counts from before and after a click.
 */
#include "E2eFixture.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <regex>

#include "codec/FrameCodec.h"

namespace e2e {

// The fraction digit must be 1 to 9: with separator ",", "25,3" becomes "25.3" and matches, while
// "25,0" and "25,31" give nullopt.
std::optional<double> ParseTenths(const std::string& text, const std::string& separator) {
  std::string plain = text;
  if (separator != ".") {
    const auto at = plain.find(separator);
    if (at != std::string::npos) plain.replace(at, separator.size(), ".");
  }
  static const std::regex kTenths("-?[0-9]+(\\.[1-9])?");
  if (!std::regex_match(plain, kTenths)) return std::nullopt;
  return std::strtod(plain.c_str(), nullptr);
}

// Matches do not overlap: "aa" is found twice in "aaaa". needle must not be empty, or the search
// would never move on.
int CountOf(std::string_view text, std::string_view needle) {
  int count = 0;
  for (auto at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

void E2eTest::TearDown() {
  // The log is read before the resets below, because destroying sim deletes its log file.
  if (sim && HasFailure()) {
    std::cerr << "--- tw17-sim log ---\n" << sim->Log() << "--- monitor box ---\n"
              << (window ? Monitor() : std::string()) << '\n';
  }
  // The window holds a reference to *library, so it has to go first; the simulator outlives both.
  window.reset();
  library.reset();
  sim.reset();
}

void E2eTest::StartSim(std::vector<std::string> args) {
  sim = std::make_unique<SimProcess>(TW17_SIM_PROGRAM, std::move(args));
  ASSERT_TRUE(sim->Started()) << sim->Error();
}

void E2eTest::StartWindow() {
  ASSERT_NO_FATAL_FAILURE(BuildWindow());
  auto* ports = qobject_cast<QComboBox*>(window->Control("ComboPort"));
  ASSERT_NE(ports, nullptr);
  ASSERT_EQ(ports->count(), 1);
  ASSERT_EQ(ports->itemText(0).toStdString(), "COM1");
}

void E2eTest::BuildWindow() {
  ASSERT_TRUE(sim && sim->Started());
  // The same route as scripts/run: the variable names the pty as COM1.
  const std::string map = "1=" + (com1Path.empty() ? sim->SlavePath() : com1Path);
  ASSERT_EQ(setenv(serial::PortMap::kEnvironmentVariable, map.c_str(), 1), 0);
  library = serial::MakeSystemSerialLibrary();
  window = std::make_unique<ui_qt::QtMainWindow>(window::frmMainSeams{
      .library = *library,
      .clock = clock,
      .makeTimer = [] { return std::make_unique<ui_qt::QtTimer>(); },
      .dialogs = dialogs,
      .settings = settings,
      .pump = pump,
      .appName = "tw17-e2e",
  });
  window->ShowWindow();
}

void E2eTest::StartOpen(std::vector<std::string> simArgs, const std::string& rate) {
  // An ASSERT inside a helper leaves only that helper, so each call is wrapped to stop here too.
  ASSERT_NO_FATAL_FAILURE(StartSim(std::move(simArgs)));
  ASSERT_NO_FATAL_FAILURE(StartWindow());
  window->SetText("Slaveaddr", "1");
  ASSERT_NO_FATAL_FAILURE(OpenCom1(rate));
}

void E2eTest::OpenCom1(const std::string& rate) {
  ASSERT_TRUE(window->SetListIndex("ComboPort", 0));
  ASSERT_TRUE(window->SelectListText("Combt", rate)) << rate;
  ASSERT_NO_FATAL_FAILURE(Click("cmdOpenPort"));
  ASSERT_TRUE(window->oComm()->PortOpen())
      << "COM1 (" << (com1Path.empty() ? sim->SlavePath() : com1Path) << ") did not open";
}

void E2eTest::Click(const std::string& button) {
  auto* b = qobject_cast<QPushButton*>(window->Control(button));
  ASSERT_NE(b, nullptr) << button;
  ASSERT_TRUE(b->isEnabled()) << button << " is disabled";
  b->click();
}

std::string E2eTest::LastReceived() const {
  const std::string text = Monitor();
  const auto at = text.rfind(kReceivedLine);
  // Without this check, npos plus the marker's length would wrap round to a bogus start.
  if (at == std::string::npos) return {};
  const auto begin = at + kReceivedLine.size();
  const auto end = text.find("\r\n", begin);
  return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::optional<std::string> E2eTest::PressAndAwaitReply(const std::string& button, int waitMs) {
  // Counted before the click, so entries already in the box cannot pass for the new reply.
  const int before = ReceivedCount();
  Click(button);
  // A failed ASSERT in Click returns here as usual; leaving now saves waiting out waitMs.
  if (::testing::Test::HasFatalFailure()) return std::nullopt;
  if (!WaitFor([&] { return ReceivedCount() > before; }, waitMs)) return std::nullopt;
  return LastReceived();
}

bool E2eTest::PressAndSeeNoReply(const std::string& button) {
  const int before = ReceivedCount();
  Click(button);
  return !WaitFor([&] { return ReceivedCount() > before; }, kSilenceWaitMs);
}

std::optional<double> E2eTest::Tenths(const std::string& control) const {
  return ParseTenths(Text(control), window->DecimalSeparator());
}

std::string E2eTest::FrameHex(std::initializer_list<std::uint8_t> bytes) {
  codec::Bytes frame(bytes);
  codec::AppendCRC(frame);
  return codec::GetHEXString(frame);
}

}  // namespace e2e
