// The window's side of a detection on the simulated line: monitor lines, selections, timing,
// the lock of the window and what a detection leaves behind for the reply delay.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "detect/DetectionController.h"
#include "DetectBench.h"
#include "sim/Tw17Model.h"
#include "support/SimModulePeer.h"

namespace detecttest {
namespace {

const std::vector<std::string> kLocked{"cmdOpenPort", "cmdClosePort", "Command8",  "Command2",
                                       "Command64",   "Command21",    "Command13", "Command25"};

class DetectionControllerTest : public DetectBench {
 protected:
  DetectionControllerTest() {
    view.lists["ComboPort"] = {"COM1", "COM3", "COM4", "COM12"};
    view.lists["Combt"] = kCombtEntries;
    view.lists["bt"] = kCombtEntries;
    view.selection["bt"] = 5;
    view.texts["fhGPRSaddr"] = "17";
    controller = std::make_unique<detect::DetectionController>(
        oComm, Timer1, pump, view,
        [this](std::int32_t kind) {
          protocol->SetReplyKind(kind);
          ++replyKindSets;
        },
        kLocked);
    onCommCount = oComm.OnComm.Subscribe([this] { ++framesSignalled; });
  }

  // Presses Command1 and runs virtual time until the detection is over; returns the click time.
  std::uint64_t Detect(std::uint64_t maxMs = 60000) {
    const std::uint64_t clickAt = time.Now();
    controller->Command1_Click();
    EXPECT_TRUE(time.RunUntil([this] { return !controller->Detecting(); }, maxMs));
    return clickAt;
  }

  std::unique_ptr<detect::DetectionController> controller;
  int replyKindSets = 0;
  int framesSignalled = 0;
  platform::Subscription onCommCount;
};

// --- A module on COM3 at each rate --------------------------------------------------------

class FoundAtRate : public DetectionControllerTest,
                    public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(FoundAtRate, IsFoundAtItsOwnPortAndRate) {
  const std::int32_t rate = GetParam();
  const std::map<int, PortSetup> ports{{1, {PortSetup::Empty}}, {3, {PortSetup::Module, rate}}};
  Setup(ports);

  Detect();

  EXPECT_EQ(view.MonitorTexts(), ExpectedLines(ports));
  EXPECT_EQ(view.Selected("ComboPort"), "COM3");
  EXPECT_EQ(view.Selected("Combt"), std::to_string(rate));
  // The found try: start, received bytes, end "通讯正常", done; all in the tick of the take.
  const auto start = view.TimeOf(StartLine(3, rate));
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(view.TimeOf(RecvLine(ProbeAnswer())), view.TimeOf(kDoneLine));
  EXPECT_LT(*view.TimeOf(kDoneLine) - *start,
            static_cast<std::uint64_t>(detect::ReplyTimeoutMs(rate)) + 300);
  // The answer, whole, ends its burst at the first poll that adds nothing (50 to 99 ms after
  // its last byte), and is taken 300 ms later.
  const LineSettings line{rate, 3};
  const auto ceilMs = [](std::uint64_t us) { return (us + 999) / 1000; };
  const std::uint64_t probeIn = ceilMs(testsupport::ByteArrivalUs(lib.Writes(3).back().atMs * 1000, 7, line));
  const std::uint64_t answerIn = ceilMs(testsupport::ByteArrivalUs((probeIn + 3) * 1000, 14, line));
  const std::uint64_t afterAnswer = *view.TimeOf(kDoneLine) - answerIn;
  EXPECT_GE(afterAnswer, 350u);
  EXPECT_LE(afterAnswer, 399u);
  RecordProperty("try_ms", std::to_string(*view.TimeOf(kDoneLine) - *start));
  RecordProperty("answer_to_found_ms", std::to_string(afterAnswer));

  // Every write of the detection was the probe, and no port was left open.
  for (int port : {1, 3}) {
    for (const auto& write : lib.Writes(port)) EXPECT_EQ(write.bytes, kProbe);
    EXPECT_FALSE(lib.IsOpen(port));
  }
  EXPECT_EQ(controller->oAC(), nullptr);
  EXPECT_FALSE(Timer1.Enabled());
  EXPECT_EQ(Timer1.Interval(), 300);
  EXPECT_EQ(protocol->ReplyKind(), -1);
  EXPECT_EQ(view.enabled["Command1"], true);
}

INSTANTIATE_TEST_SUITE_P(ListRates, FoundAtRate,
                         ::testing::Values(300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600,
                                           115200),
                         [](const auto& info) { return std::to_string(info.param); });

TEST_F(DetectionControllerTest, FoundPortWithoutAnEntryLeavesComboPortAsItWas) {
  view.lists["ComboPort"] = {"COM1", "COM12"};
  view.selection["ComboPort"] = 1;
  view.selection["Combt"] = 0;
  Setup({{2, {PortSetup::Module, 19200}}});

  Detect();

  EXPECT_EQ(view.Selected("ComboPort"), "COM12");
  EXPECT_EQ(view.Selected("Combt"), "19200");
}

// --- Nothing found ------------------------------------------------------------------------

struct NothingCase {
  const char* name;
  std::map<int, PortSetup> ports;
  std::uint64_t durationMs;  // click to "检测完成!"
};

class NothingFound : public DetectionControllerTest,
                     public ::testing::WithParamInterface<NothingCase> {};

// Per present port: the eleven rates' reply time-outs (56000 does not open: none) and eleven
// 10 ms steps = 1200+684+492+396+348+324+312+306+304+302 + 110 = 4778 ms. Per port that does
// not open: one 10 ms step. Plus 300 ms before the first try.
INSTANTIATE_TEST_SUITE_P(
    Machines, NothingFound,
    ::testing::Values(NothingCase{"NoPortAtAll", {}, 300 + 16 * 10},
                      NothingCase{"TwoFreeOneHeld",
                                  {{1, {PortSetup::Empty}},
                                   {3, {PortSetup::Empty}},
                                   {5, {PortSetup::Held}}},
                                  300 + 2 * 4778 + 14 * 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(NothingFound, TriesEveryPortThenEndsWithoutSelection) {
  const NothingCase& c = GetParam();
  Setup(c.ports);
  view.selection["ComboPort"] = 2;
  view.selection["Combt"] = 7;

  const std::uint64_t clickAt = Detect();

  const auto lines = view.MonitorTexts();
  EXPECT_EQ(lines, ExpectedLines(c.ports));
  ASSERT_TRUE(view.TimeOf(kDoneLine).has_value());
  EXPECT_EQ(*view.TimeOf(kDoneLine) - clickAt, c.durationMs);
  EXPECT_EQ(view.monitor.front().atMs - clickAt, 300u);
  EXPECT_EQ(view.Selected("ComboPort"), "COM4");
  EXPECT_EQ(view.Selected("Combt"), "38400");
  EXPECT_EQ(Timer1.Interval(), 10);
  EXPECT_FALSE(Timer1.Enabled());
  EXPECT_EQ(controller->oAC(), nullptr);

  // Lines come in start/end pairs; 10 ms lie between one try's end and the next start, and
  // "检测完成!" follows the last end by 10 ms.
  for (std::size_t i = 0; i + 1 < view.monitor.size(); i += 2) {
    const std::uint64_t next = view.monitor[i + 2].atMs;
    EXPECT_EQ(next - view.monitor[i + 1].atMs, 10u) << view.monitor[i + 1].text;
  }
}

TEST_F(DetectionControllerTest, AbsentPortGivesTwoLinesAndTheNextPortFollowsIn10Ms) {
  Setup({{1, {PortSetup::Empty}}, {3, {PortSetup::Empty}}});

  Detect();

  // COM2 does not exist: its two lines come in one tick, COM3's first try 10 ms later.
  const auto start2 = view.TimeOf(StartLine(2, 300));
  const auto end2 = view.TimeOf(EndLine(2, 300, false));
  ASSERT_TRUE(start2 && end2);
  EXPECT_EQ(*start2, *end2);
  EXPECT_EQ(*view.TimeOf(StartLine(3, 300)) - *end2, 10u);
  EXPECT_FALSE(view.TimeOf(StartLine(2, 600)).has_value());
}

TEST_F(DetectionControllerTest, EachTryWaitsItsReplyTimeoutAnd56000SkipsOnlyItself) {
  Setup({{1, {PortSetup::Empty}}});

  Detect();

  // Start to end of each try on a free port without a module, in ms.
  const std::map<std::int32_t, std::uint64_t> waited{
      {300, 1200}, {600, 684},  {1200, 492},  {2400, 396},  {4800, 348},  {9600, 324},
      {19200, 312}, {38400, 306}, {56000, 0}, {57600, 304}, {115200, 302}};
  for (const auto& [rate, ms] : waited) {
    const auto start = view.TimeOf(StartLine(1, rate));
    const auto end = view.TimeOf(EndLine(1, rate, false));
    ASSERT_TRUE(start && end) << rate;
    EXPECT_EQ(*end - *start, ms) << rate;
  }
  EXPECT_EQ(*view.TimeOf(StartLine(1, 57600)) - *view.TimeOf(EndLine(1, 56000, false)), 10u);
  // 57600 and 115200 really went on the line.
  ASSERT_EQ(lib.Writes(1).size(), 10u);
  EXPECT_EQ(lib.Writes(1)[8].writeTimeoutMs, 512u);
}

// --- Noise and continuing ------------------------------------------------------------------

TEST_F(DetectionControllerTest, NoisyPortIsNotReportedAsFound) {
  const std::map<int, PortSetup> ports{{2, {PortSetup::Noisy}}, {4, {PortSetup::Module, 9600}}};
  Setup(ports);

  Detect();

  EXPECT_EQ(view.MonitorTexts(), ExpectedLines(ports));
  EXPECT_EQ(view.Selected("ComboPort"), "COM4");
  EXPECT_EQ(view.Selected("Combt"), "9600");
  // The noise did arrive at every rate that opened: ten garbled frames, then the answer.
  EXPECT_EQ(framesSignalled, 11);
}

// Bytes gathered before a try must not join that try's answer.
TEST_F(DetectionControllerTest, NoiseLateInTheTryBeforeDoesNotSpoilTheAnswer) {
  const std::map<int, PortSetup> ports{{1, {PortSetup::Module, 9600}}};
  Setup(ports);
  auto& peer = *lib.Peer(1);
  // Three single bytes at 4800 baud, 200, 240 and 280 ms into the 4800 try: read by the poll,
  // but the try times out (348 ms) before the silence after them has passed.
  bool sent = false;
  controller->Command1_Click();
  const auto noise = controller->oAC()->StartDetect.Subscribe([&](std::int32_t, std::int32_t rate) {
    if (rate != 4800 || sent) return;
    sent = true;
    peer.SetLine(LineSettings{4800, peer.Line().mode});
    for (const std::uint64_t at : {200u, 240u, 280u}) peer.SendAfter(at, Bytes{0x5A});
    peer.SetLine(LineSettings{9600, peer.Line().mode});
  });
  ASSERT_TRUE(time.RunUntil([this] { return !controller->Detecting(); }, 60000));

  ASSERT_TRUE(sent);
  EXPECT_EQ(view.MonitorTexts(), ExpectedLines(ports));
  EXPECT_EQ(view.Selected("ComboPort"), "COM1");
  EXPECT_EQ(view.Selected("Combt"), "9600");
}

TEST_F(DetectionControllerTest, UnaskedFrameLeftInThePortObjectDoesNotSpoilTheAnswer) {
  const std::map<int, PortSetup> ports{{1, {PortSetup::Module, 9600}}};
  Setup(ports);
  // After an earlier detection the window's intake is off: a frame the module sends on its own
  // is gathered by the port object and never taken.
  protocol->SetReplyKind(-1);
  ASSERT_EQ(oComm.OpenComm(1, 9600, 0, 0), serial::cComm::kOpened);
  lib.Peer(1)->Send(kReadReply);
  time.AdvanceBy(500);
  ASSERT_EQ(oComm.DataLen(), 7);
  ASSERT_EQ(framesSignalled, 1);

  Detect();

  EXPECT_EQ(view.MonitorTexts(), ExpectedLines(ports));
  EXPECT_EQ(view.Selected("ComboPort"), "COM1");
  EXPECT_EQ(view.Selected("Combt"), "9600");
}

TEST_F(DetectionControllerTest, RecvDataHandlerThatContinuesGoesOnWithTheNextRate) {
  Setup({{3, {PortSetup::Module, 9600}}});
  controller->Command1_Click();
  ASSERT_NE(controller->oAC(), nullptr);
  int answers = 0;
  auto keepGoing = controller->oAC()->RecvData.Subscribe([&](const Bytes&, bool& isContinue) {
    ++answers;
    isContinue = true;
  });
  ASSERT_TRUE(time.RunUntil([this] { return !controller->Detecting(); }, 60000));

  std::vector<std::string> expected;
  for (int port = 1; port <= 16; ++port) {
    if (port != 3) {
      expected.push_back(StartLine(port, 300));
      expected.push_back(EndLine(port, 300, false));
      continue;
    }
    for (const std::int32_t rate : kRates) {
      expected.push_back(StartLine(3, rate));
      if (rate == 9600) expected.push_back(RecvLine(ProbeAnswer()));
      expected.push_back(EndLine(3, rate, rate == 9600));
    }
  }
  expected.push_back(kDoneLine);
  EXPECT_EQ(view.MonitorTexts(), expected);
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(*view.TimeOf(StartLine(3, 19200)) - *view.TimeOf(EndLine(3, 9600, true)), 10u);
  EXPECT_EQ(view.Selected("ComboPort"), "COM3");
}

// --- What a detection leaves behind --------------------------------------------------------

struct DelayCase {
  const char* name;
  int modulePort;          // 17 is never tried
  std::uint64_t delayMs;   // from a read's frame-complete to its take
};

class ReplyDelayAfter : public DetectionControllerTest,
                        public ::testing::WithParamInterface<DelayCase> {};

INSTANTIATE_TEST_SUITE_P(Detections, ReplyDelayAfter,
                         ::testing::Values(DelayCase{"NothingFound", 17, 10},
                                           DelayCase{"ModuleFound", 3, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ReplyDelayAfter, ReadReplyIsTakenAfterTheIntervalTheDetectionLeft) {
  const DelayCase& c = GetParam();
  AddModule(c.modulePort, 9600);
  Detect();
  ASSERT_EQ(view.Selected("ComboPort") == "COM3", c.modulePort == 3);
  // The window took nothing while the detection ran.
  EXPECT_TRUE(protocol->ReplyData().empty());
  EXPECT_TRUE(windowView.TimesOf(pipeline::kReceivedLog).empty());

  // The user opens the port and presses the temperature read.
  ASSERT_EQ(oComm.OpenComm(c.modulePort, 9600, 0, 0), serial::cComm::kOpened);
  std::vector<std::uint64_t> frameCompleteAt;
  auto frameWatch = oComm.OnComm.Subscribe([&] { frameCompleteAt.push_back(time.Now()); });
  ASSERT_TRUE(protocol->Press("Command8"));
  ASSERT_EQ(protocol->ReplyKind(), 2);
  ASSERT_FALSE(lib.Writes(c.modulePort).empty());
  EXPECT_EQ(lib.Writes(c.modulePort).back().bytes, kReadRequest);
  time.AdvanceBy(2000);

  ASSERT_EQ(frameCompleteAt.size(), 1u);
  EXPECT_EQ(protocol->ReplyData(), kReadReply);
  EXPECT_EQ(windowView.Text("TC"), "30");
  const auto takes = windowView.TimesOf(pipeline::kReceivedLog);
  ASSERT_EQ(takes.size(), 1u);
  EXPECT_EQ(takes[0] - frameCompleteAt[0], c.delayMs);
}

// --- The click and the lock ----------------------------------------------------------------

TEST_F(DetectionControllerTest, ClickRunsItsStepsInOrderAndLocksTheWindowUntilTheEnd) {
  Setup({{3, {PortSetup::Module, 2400}}});
  ASSERT_NE(controller->oAC(), nullptr);  // the idle detector of the load
  EXPECT_FALSE(controller->oAC()->Attached());
  const std::map<std::string, bool> before{{"cmdOpenPort", true}, {"cmdClosePort", false},
                                           {"Command8", true},    {"Command2", false},
                                           {"Command64", true},   {"Command21", true},
                                           {"Command13", false},  {"Command25", true}};
  for (const auto& [name, on] : before) view.enabled[name] = on;
  view.enabled["Command1"] = true;
  view.journal.clear();
  const auto* idle = controller->oAC();

  controller->Command1_Click();

  std::vector<std::string> expected{"index bt 0", "text fhGPRSaddr ' '", "enable Command1 0"};
  for (const auto& name : kLocked) expected.push_back("enable " + name + " 0");
  EXPECT_EQ(view.journal, expected);
  EXPECT_EQ(protocol->ReplyKind(), -1);
  ASSERT_NE(controller->oAC(), nullptr);
  EXPECT_NE(controller->oAC(), idle);
  EXPECT_TRUE(controller->oAC()->Attached());
  EXPECT_EQ(Timer1.Interval(), 300);
  EXPECT_TRUE(Timer1.Enabled());

  // Half-way through the search everything is still locked.
  time.AdvanceBy(3000);
  ASSERT_TRUE(controller->Detecting());
  for (const auto& name : kLocked) EXPECT_FALSE(view.enabled[name]) << name;
  EXPECT_FALSE(view.enabled["Command1"]);

  ASSERT_TRUE(time.RunUntil([this] { return !controller->Detecting(); }, 60000));
  for (const auto& [name, on] : before) EXPECT_EQ(view.enabled[name], on) << name;
  EXPECT_TRUE(view.enabled["Command1"]);
  EXPECT_EQ(replyKindSets, 1);
  EXPECT_EQ(protocol->ReplyKind(), -1);
  ASSERT_FALSE(lib.Writes(3).empty());
  EXPECT_EQ(lib.Writes(3).front().bytes, kProbe);
}

TEST_F(DetectionControllerTest, SecondClickDuringADetectionKeepsTheFirstSavedStates) {
  view.enabled["cmdOpenPort"] = true;
  view.enabled["cmdClosePort"] = false;
  Setup({{1, {PortSetup::Module, 600}}});

  controller->Command1_Click();
  time.AdvanceBy(320);  // inside the first try
  controller->Command1_Click();
  ASSERT_TRUE(time.RunUntil([this] { return !controller->Detecting(); }, 60000));

  EXPECT_TRUE(view.enabled["cmdOpenPort"]);
  EXPECT_FALSE(view.enabled["cmdClosePort"]);
  EXPECT_EQ(view.Selected("Combt"), "600");
  // The replaced detector no longer listens: one subscriber each besides the window's.
  EXPECT_EQ(Timer1.Tick.SubscriberCount(), 1u);
  EXPECT_EQ(oComm.OnComm.SubscriberCount(), 2u);  // the window's and this test's counter
}

// --- A busy line: an echoing adapter, a flood before the try -----------------------------------

inline std::string EchoLine() { return "回显: \r\n    " + codec::GetHEXString(kProbe); }

// The simulated module (not a script) on a port, at its own rate.
class WithSimModule : public DetectionControllerTest {
 protected:
  void AddSimModule(int port, std::int32_t rate) {
    lib.AddPort(port);
    sim::ModuleConfig config;
    config.baudIndex = *sim::BaudIndexOf(rate);
    model.emplace(config, time.Ticks());
    peer.emplace(time, lib, port, *model);
  }
  // What the module answered the probe with: its last frame.
  Bytes Answer() const { return peer->Sent().back().frame; }

  std::optional<sim::Tw17Model> model;
  std::optional<testsupport::SimModulePeer> peer;
};

TEST_F(DetectionControllerTest, AnEchoIsNeverCreditedAndEachTryStillWaitsItsTimeOut) {
  Setup({{1, {PortSetup::Empty}}, {2, {PortSetup::Empty}}});
  lib.SetEcho(1, true);
  lib.SetEcho(2, true);

  Detect(120000);

  std::vector<std::string> expected;
  for (int port = 1; port <= 16; ++port) {
    if (port > 2) {
      expected.push_back(StartLine(port, 300));
      expected.push_back(EndLine(port, 300, false));
      continue;
    }
    for (const std::int32_t rate : kRates) {
      expected.push_back(StartLine(port, rate));
      if (rate != 56000) expected.push_back(EchoLine());
      expected.push_back(EndLine(port, rate, false));
    }
  }
  expected.push_back(kDoneLine);
  EXPECT_EQ(view.MonitorTexts(), expected);
  EXPECT_EQ(view.Selected("ComboPort"), "");
  // At 300 baud the echo is in after a third of the time-out: the try waits the rest of it.
  EXPECT_EQ(*view.TimeOf(EndLine(1, 300, false)) - *view.TimeOf(StartLine(1, 300)), 1200u);
}

TEST_F(WithSimModule, AModuleBehindAnEchoingAdapterIsFoundAtItsOwnRate) {
  AddSimModule(1, 9600);
  lib.SetEcho(1, true);

  Detect();

  std::vector<std::string> expected;
  for (const std::int32_t rate : {300, 600, 1200, 2400, 4800}) {
    expected.push_back(StartLine(1, rate));
    expected.push_back(EchoLine());
    expected.push_back(EndLine(1, rate, false));
  }
  expected.push_back(StartLine(1, 9600));
  expected.push_back(EchoLine());
  expected.push_back(RecvLine(Answer()));
  expected.push_back(EndLine(1, 9600, true));
  expected.push_back(kDoneLine);
  EXPECT_EQ(view.MonitorTexts(), expected);
  EXPECT_EQ(Answer().size(), 15u);
  EXPECT_EQ(view.Selected("ComboPort"), "COM1");
  EXPECT_EQ(view.Selected("Combt"), "9600");
}

TEST_F(WithSimModule, AnEchoingPortWithoutAModuleDoesNotStopTheSearchForTheNext) {
  Setup({{1, {PortSetup::Empty}}});
  lib.SetEcho(1, true);
  AddSimModule(3, 19200);

  Detect(120000);

  EXPECT_EQ(view.Selected("ComboPort"), "COM3");
  EXPECT_EQ(view.Selected("Combt"), "19200");
  const auto texts = view.MonitorTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), EchoLine()), 10);  // every rate COM1 opened at
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.ends_with("通讯正常"); }),
            1);
}

TEST_F(WithSimModule, AFloodOnThePortBeforeDoesNotEndTheNextTryEarly) {
  // COM1: a line that never stops at 115200 baud, the last rate tried there; its burst is still
  // gathering when COM1's last try times out. COM3: the module at 300 baud (COM2 is absent).
  lib.AddPort(1);
  auto& flood = lib.Attach(1, LineSettings{115200, 3});
  Bytes garbage(120000);
  std::uint32_t x = 12345;
  for (auto& b : garbage) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  flood.Send(garbage);  // some ten seconds of bytes at 115200
  AddSimModule(3, 300);

  Detect(120000);

  EXPECT_EQ(view.Selected("ComboPort"), "COM3");
  EXPECT_EQ(view.Selected("Combt"), "300");
  ASSERT_TRUE(view.TimeOf(RecvLine(Answer())).has_value());
  // The 300 baud try on COM3 lasted until its answer was in, past the stale burst's moment.
  const auto start = *view.TimeOf(StartLine(3, 300));
  EXPECT_GT(*view.TimeOf(EndLine(3, 300, true)) - start, 1000u);
  const auto texts = view.MonitorTexts();
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.ends_with("通讯正常"); }),
            1);
}

}  // namespace
}  // namespace detecttest

// --- A network link whose far line its server sets -----------------------------------------

namespace detecttest {
namespace {

const std::string kFixedNote = "COM-3 为网络端口, 线路速率由服务器设定, 只检测波特率 19200";

TEST_F(DetectionControllerTest, AFixedLineGetsOneTryAtThePanelsRateAndSaysSo) {
  Setup({{3, {PortSetup::Module, 19200}}});
  lib.SetFixedLine(3, true);
  view.texts["Combt"] = "19200";

  Detect();

  const std::vector<std::string> lines = view.MonitorTexts();
  const auto note = std::find(lines.begin(), lines.end(), kFixedNote);
  ASSERT_NE(note, lines.end()) << ::testing::PrintToString(lines);
  EXPECT_EQ(*std::next(note), StartLine(3, 19200));
  for (std::int32_t rate : kRates) {
    if (rate != 19200) {
      EXPECT_FALSE(view.TimeOf(StartLine(3, rate)).has_value()) << rate;
    }
  }
  EXPECT_EQ(lib.Writes(3).size(), 1u);
  EXPECT_EQ(view.Selected("ComboPort"), "COM3");
  EXPECT_EQ(view.Selected("Combt"), "19200");
}

TEST_F(DetectionControllerTest, AFixedLineThatDoesNotAnswerEndsAfterItsOneTry) {
  Setup({{3, {PortSetup::Module, 9600}}, {4, {PortSetup::Module, 4800}}});
  lib.SetFixedLine(3, true);
  view.texts["Combt"] = "19200";

  Detect();

  EXPECT_TRUE(view.TimeOf(EndLine(3, 19200, false)).has_value());
  EXPECT_EQ(lib.Writes(3).size(), 1u);
  EXPECT_EQ(view.Selected("ComboPort"), "COM4");  // the next port is searched as before
  EXPECT_EQ(view.Selected("Combt"), "4800");
}

}  // namespace
}  // namespace detecttest
