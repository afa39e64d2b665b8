// The detector on its own: reply time-outs, the borrowing and releasing of the window's
// objects, and that a handler or the event pump may destroy it without harm.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "detect/cAutoComm.h"
#include "DetectBench.h"

namespace detecttest {
namespace {

// The two formulas cross between 300 and 600. At 300 the table wins, 1200 against 767 + 300 =
// 1067; at 600 the need wins, 384 + 300 = 684 against 600. The row for 50 is not a searched rate
// and checks the table's side once more, 7200 against 4900.
TEST(ReplyTimeout, IsTheLargerOfTheTableAndWhatAnAnswerNeeds) {
  struct Row {
    std::int32_t rate;
    int ms;
  };
  // Table: 360000 / rate, at least 100. Needed: 230000 / rate rounded up, + 300.
  const Row rows[] = {{300, 1200}, {600, 684},   {1200, 492},  {2400, 396},
                      {4800, 348}, {9600, 324},  {19200, 312}, {38400, 306},
                      {56000, 305}, {57600, 304}, {115200, 302}, {50, 7200}};
  for (const Row& row : rows) EXPECT_EQ(detect::ReplyTimeoutMs(row.rate), row.ms) << row.rate;
}

TEST(BaudListTest, HoldsTheElevenRatesInOrder) {
  testsupport::VirtualTime time;
  testsupport::VirtualPump pump{time};
  detect::cAutoComm detector{pump};
  EXPECT_EQ(detector.BaudList(), kRates);
  EXPECT_EQ(detector.ComPort(), 0);
  EXPECT_EQ(detector.Baudrate(), 0);
  EXPECT_EQ(detector.DetectState(), detect::cAutoComm::kIdle);
}

TEST(Codec, TheDetectorsOperationsAreTheCodecs) {
  EXPECT_EQ(detect::cAutoComm::GetHEXString(kProbe), "00 03 00 00 00 05 84 18");
  EXPECT_EQ(detect::cAutoComm::GetByteArrForHexString("00 03 00 00 00 05", " "),
            Bytes(kProbe.begin(), kProbe.begin() + 6));
  // CheckCRC is given the whole frame of 8 bytes, CRC included, while GetCRC takes only the 6
  // bytes before it. The low byte goes first on the line, so the frame ends in 84 18.
  EXPECT_EQ(detect::cAutoComm::CheckCRC(kProbe, 8), true);
  std::uint8_t lo = 0, hi = 0;
  ASSERT_TRUE(detect::cAutoComm::GetCRC(kProbe, 6, lo, hi));
  EXPECT_EQ(lo, 0x84);
  EXPECT_EQ(hi, 0x18);
}

// A pump that can run a one-off action (as a window event would) inside a tick.
class HookedPump : public platform::EventPump {
 public:
  explicit HookedPump(testsupport::VirtualTime& time) : inner_(time) {}
  void ProcessPending() override {
    ++calls;
    // The hook is emptied before it is called, so it runs once and may set a new hook from inside
    // itself without that being wiped afterwards. It may also destroy the detector whose tick is
    // waiting here; the pump belongs to the fixture, so inner_ is still there to use.
    if (hook) std::exchange(hook, {})();
    inner_.ProcessPending();
  }
  std::function<void()> hook;
  int calls = 0;

 private:
  testsupport::VirtualPump inner_;
};

class AutoCommTest : public DetectBench {
 protected:
  // As during a window's detection: its reply intake is off.
  AutoCommTest() { protocol->SetReplyKind(-1); }

  std::unique_ptr<detect::cAutoComm> MakeDetector() {
    auto detector = std::make_unique<detect::cAutoComm>(hookedPump);
    Subscribe(*detector);
    return detector;
  }
  // The subscriptions live in the fixture and outlast a detector destroyed in mid-test, so
  // dropping one must work after its event is gone.
  void Subscribe(detect::cAutoComm& detector) {
    subs.push_back(detector.StartDetect.Subscribe(
        [this](std::int32_t port, std::int32_t rate) { events.push_back("start " + Try(port, rate)); }));
    subs.push_back(detector.EndDetect.Subscribe([this](std::int32_t port, std::int32_t rate, bool ok) {
      events.push_back("end " + Try(port, rate) + (ok ? " ok" : " timeout"));
    }));
    subs.push_back(detector.RecvData.Subscribe(
        [this](const Bytes& data, bool&) { events.push_back("recv " + codec::GetHEXString(data)); }));
  }
  static std::string Try(std::int32_t port, std::int32_t rate) {
    return std::to_string(port) + "@" + std::to_string(rate);
  }

  HookedPump hookedPump{time};
  std::vector<std::string> events;
  std::vector<platform::Subscription> subs;
};

TEST_F(AutoCommTest, InitCommBorrowsTheObjectsAndTheEndGivesThemBack) {
  AddModule(2, 1200);
  // A port left open by the window is closed by InitComm.
  ASSERT_EQ(oComm.OpenComm(2, 9600, 0, 0), serial::cComm::kOpened);
  Timer1.SetInterval(50);
  Timer1.SetEnabled(true);
  // The bench keeps subscribers of its own on OnComm and Tick, so the counts are compared with
  // those from before InitComm.
  const auto onCommBefore = oComm.OnComm.SubscriberCount();
  const auto sendBefore = oComm.OnSend.SubscriberCount();
  const auto tickBefore = Timer1.Tick.SubscriberCount();

  auto detector = MakeDetector();
  detector->InitComm(oComm, Timer1, kProbe);
  EXPECT_FALSE(oComm.PortOpen());
  EXPECT_FALSE(lib.IsOpen(2));
  EXPECT_FALSE(Timer1.Enabled());
  EXPECT_EQ(Timer1.Interval(), 300);
  EXPECT_EQ(oComm.OnComm.SubscriberCount(), onCommBefore + 1);
  EXPECT_EQ(oComm.OnSend.SubscriberCount(), sendBefore + 1);
  EXPECT_EQ(Timer1.Tick.SubscriberCount(), tickBefore + 1);

  bool ended = false;
  auto allOk = detector->AllOK.Subscribe([&] { ended = true; });
  detector->StartAutoDetect();
  time.AdvanceBy(299);
  EXPECT_TRUE(events.empty());
  // One tick both starts and ends the try on COM1: a port that does not open is given up after one
  // rate.
  time.AdvanceBy(1);
  ASSERT_EQ(events.size(), 2u);  // COM1 is absent
  EXPECT_EQ(events[0], "start 1@300");
  ASSERT_TRUE(time.RunUntil([&] { return ended; }, 60000));

  EXPECT_EQ(events.back(), "end 2@1200 ok");
  EXPECT_EQ(detector->ComPort(), 2);
  EXPECT_EQ(detector->Baudrate(), 1200);
  EXPECT_FALSE(detector->Attached());
  EXPECT_EQ(oComm.OnComm.SubscriberCount(), onCommBefore);
  EXPECT_EQ(oComm.OnSend.SubscriberCount(), sendBefore);
  EXPECT_EQ(Timer1.Tick.SubscriberCount(), tickBefore);
  // On COM2 the rates 300 and 600 time out and 1200 answers, three opened tries with two pump
  // calls each; with the one on COM1 that makes 7.
  EXPECT_EQ(hookedPump.calls, 1 + 3 * 2);  // one for the failed open, two per opened try

  // Done means done: later frames and ticks reach nothing.
  const auto count = events.size();
  // The timer runs again and the probe goes out at the module's own rate, so a subscription left
  // behind would add to the log.
  Timer1.SetEnabled(true);
  oComm.OpenComm(2, 1200, 0, 0);
  oComm.SendData(kProbe);
  time.AdvanceBy(3000);
  EXPECT_EQ(events.size(), count);
}

TEST_F(AutoCommTest, AllOkHandlerMayDestroyTheDetector) {
  AddModule(1, 4800);
  auto detector = MakeDetector();
  int allOks = 0;
  // The detector is destroyed while it is still raising AllOK, so nothing after that raise may use
  // its members.
  auto allOk = detector->AllOK.Subscribe([&] {
    ++allOks;
    detector.reset();
  });
  detector->InitComm(oComm, Timer1, kProbe);
  detector->StartAutoDetect();
  ASSERT_TRUE(time.RunUntil([&] { return detector == nullptr; }, 60000));
  EXPECT_EQ(allOks, 1);
  EXPECT_EQ(events.back(), "end 1@4800 ok");
  EXPECT_EQ(Timer1.Tick.SubscriberCount(), 1u);
  time.AdvanceBy(2000);
  EXPECT_EQ(allOks, 1);
}

TEST_F(AutoCommTest, DestroyedMidSearchItLetsGoAndNothingMoreHappens) {
  lib.AddPort(1);
  auto detector = MakeDetector();
  detector->InitComm(oComm, Timer1, kProbe);
  detector->StartAutoDetect();
  // The first tick, at 300 ms, sends the probe, and the time-out at 300 baud is 1200 ms, so the
  // wait lasts until about 1500 and 700 falls inside it.
  time.AdvanceBy(700);  // awaiting the reply at 300 on COM1
  ASSERT_EQ(detector->DetectState(), detect::cAutoComm::kAwaitReply);
  detector.reset();

  EXPECT_EQ(Timer1.Tick.SubscriberCount(), 1u);
  EXPECT_EQ(oComm.OnComm.SubscriberCount(), 1u);
  const auto count = events.size();
  time.AdvanceBy(5000);
  EXPECT_EQ(events.size(), count);
}

TEST_F(AutoCommTest, StartDetectHandlerMayDestroyTheDetector) {
  AddModule(1, 9600);
  auto detector = MakeDetector();
  auto start = detector->StartDetect.Subscribe([&](std::int32_t, std::int32_t) {
    detector.reset();  // the window was closed from the monitor line's handler
  });
  detector->InitComm(oComm, Timer1, kProbe);
  detector->StartAutoDetect();
  time.AdvanceBy(300);

  EXPECT_EQ(detector, nullptr);
  EXPECT_EQ(events, std::vector<std::string>{"start 1@300"});
  // No pump call and no write: the tick must notice right after raising StartDetect that its
  // detector is gone, and stop before it sends the probe.
  EXPECT_EQ(hookedPump.calls, 0);
  EXPECT_TRUE(lib.Writes(1).empty());
  EXPECT_EQ(Timer1.Tick.SubscriberCount(), 1u);
  EXPECT_EQ(oComm.OnComm.SubscriberCount(), 1u);
  time.AdvanceBy(3000);
  EXPECT_EQ(events.size(), 1u);
}

struct PumpCase {
  const char* name;
  int pumpCall;  // which ProcessPending of the first opened try destroys the detector
};

class DestroyedInsideThePump : public AutoCommTest,
                               public ::testing::WithParamInterface<PumpCase> {};

// The tick pumps events once before the probe is written and once after it, and the detector can
// vanish at either point. The names become suffixes of the test names.
INSTANTIATE_TEST_SUITE_P(Points, DestroyedInsideThePump,
                         ::testing::Values(PumpCase{"AfterClose", 1}, PumpCase{"AfterSend", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DestroyedInsideThePump, TheTickStopsThereWithoutTouchingIt) {
  lib.AddPort(1);
  auto detector = MakeDetector();
  detector->InitComm(oComm, Timer1, kProbe);
  detector->StartAutoDetect();
  time.AdvanceBy(299);
  const int target = GetParam().pumpCall;
  int seen = 0;
  std::function<void()> arm;
  // HookedPump clears its hook on each call, so this one puts itself back until the wanted call
  // comes. For target 2 the first call makes seen 1 and re-arms, the second makes it 2 and
  // destroys the detector.
  arm = [&] {
    if (++seen == target) {
      detector.reset();  // the window was closed while the tick let its events run
    } else {
      hookedPump.hook = arm;
    }
  };
  hookedPump.hook = arm;
  time.AdvanceBy(1);

  EXPECT_EQ(detector, nullptr);
  EXPECT_EQ(events, std::vector<std::string>{"start 1@300"});
  EXPECT_EQ(lib.Writes(1).size(), target == 1 ? 0u : 1u);
  time.AdvanceBy(3000);
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(AutoCommTest, AnAnswerIsTakenThreeHundredMsAfterItsFrameCompletes) {
  AddModule(1, 9600, 3);
  auto detector = MakeDetector();
  detector->InitComm(oComm, Timer1, kProbe);
  detector->StartAutoDetect();
  std::uint64_t signalledAt = 0;
  // Each signal overwrites the time, so what remains is the last one before the answer was taken.
  // recvAt stays 0 until then and ends the run.
  auto watch = oComm.OnComm.Subscribe([&] { signalledAt = time.Now(); });
  std::uint64_t recvAt = 0;
  auto recv = detector->RecvData.Subscribe([&](const Bytes&, bool&) { recvAt = time.Now(); });
  ASSERT_TRUE(time.RunUntil([&] { return recvAt != 0; }, 60000));
  EXPECT_EQ(recvAt - signalledAt, 300u);
  EXPECT_EQ(detector->DetectState(), detect::cAutoComm::kIdle);
}

}  // namespace
}  // namespace detecttest
