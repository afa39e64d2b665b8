// The module's automatic sending, the line busier than one request and one reply. What the
// window must do (frames, not takes): every frame the module sends reaches the monitor box once,
// in order, at every interval the module takes (1 to 255 tenths of a second) and in both
// protocols; "TC" shows the latest temperature after every take; every read pressed meanwhile
// is answered into its own field; nothing is sent that the user did not press; over ten minutes
// memory grows only with the box's text.
//
// A frame of protocol 1 ("协议1": st 03 02, the temperature) that arrives between a request and
// its reply cannot be told from the reply: it has the same shape. So in protocol 1 a read of a
// setting is not sent while the module sends on its own, whatever the moment; in protocol 2,
// whose frames (st 03 0A) cannot be mistaken for a one-register reply, every read is answered.
#include <gtest/gtest.h>

#include <ostream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "FaultRig.h"
#include "codec/RtuFrames.h"

namespace faults {
namespace {

// A frame as the module sent it, stored without allocating during a run.
struct StoredFrame {
  std::array<std::uint8_t, 16> bytes{};
  std::uint8_t length = 0;
  bool automatic = false;
  std::uint64_t startMs = 0;
  codec::Bytes Frame() const { return codec::Bytes(bytes.begin(), bytes.begin() + length); }
};

// Follows the module's frames and checks "TC" after every take.
class Ledger {
 public:
  explicit Ledger(FaultRig& rig, std::size_t capacity = 16384) : rig_(rig) {
    sent_.reserve(capacity);
    rig.modulePeer.onSent = [this](const testsupport::SimModulePeer::SentFrame& sent) {
      StoredFrame stored;
      stored.length = static_cast<std::uint8_t>(std::min(sent.onLine.size(), stored.bytes.size()));
      std::copy_n(sent.onLine.begin(), stored.length, stored.bytes.begin());
      stored.automatic = sent.kind == sim::Output::Kind::AutoSend;
      stored.startMs = sent.startMs;
      if (stored.automatic) lastAutoMs = sent.startMs;
      if (sent_.size() < sent_.capacity()) sent_.push_back(stored);
    };
    rig.onTake = [this](const codec::Bytes& take) { OnTake(take); };
  }

  // The hex of every frame sent, in order.
  std::vector<std::string> SentHex() const {
    std::vector<std::string> hex;
    for (const auto& f : sent_) hex.push_back(HexOf(f.Frame()));
    return hex;
  }
  std::size_t AutoFrames() const {
    return static_cast<std::size_t>(std::count_if(sent_.begin(), sent_.end(),
                                                  [](const StoredFrame& f) { return f.automatic; }));
  }
  const std::vector<StoredFrame>& Sent() const { return sent_; }

  std::uint64_t takes = 0;
  std::uint64_t takesNotWhole = 0;  // a take that is not whole frames: one was cut
  std::uint64_t tcBehind = 0;       // after a take, TC did not show its last automatic frame
  std::uint64_t lastAutoMs = 0;

 private:
  void OnTake(const codec::Bytes& take) {
    ++takes;
    const auto spans = codec::SplitFrames(take);
    if (!spans) {
      ++takesNotWhole;
      return;
    }
    // The take holds the next frames the module sent; TC must show the last automatic one.
    const std::size_t end = std::min(consumed_ + spans->size(), sent_.size());
    for (std::size_t k = end; k-- > consumed_;) {
      if (!sent_[k].automatic) continue;
      if (rig_.view.Text("TC") != ExpectedText(Shown::TenthsWithMarker, sent_[k].Frame())) ++tcBehind;
      break;
    }
    consumed_ = end;
  }

  FaultRig& rig_;
  std::vector<StoredFrame> sent_;
  std::size_t consumed_ = 0;  // frames of sent_ that takes have held
};

// Interval (tenths) and protocol ("协议1" 0, "协议2" 1) written through the window, then on.
void SwitchOn(FaultRig& rig, int interval, int protocol) {
  rig.view.Type("SNEDTIME", std::to_string(interval));
  ASSERT_TRUE(rig.protocol.Press("Command27"));
  rig.time.AdvanceBy(500);
  rig.view.Pick("protocol", protocol);
  ASSERT_TRUE(rig.protocol.Press("Command3"));
  rig.time.AdvanceBy(500);
  ASSERT_TRUE(rig.protocol.Press("Command19"));
}

std::size_t CountOf(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), text));
}

// --- Every frame once, at every interval ------------------------------------------------------

struct LineCase {
  int interval;  // tenths of a second
  int protocol;  // list index of "protocol"
  std::int32_t rate;
};
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << "interval " << c.interval << ", protocol " << c.protocol + 1 << ", " << c.rate;
}

class EveryFrameOnce : public testing::TestWithParam<LineCase> {};

TEST_P(EveryFrameOnce, ReachesTheMonitorBoxInOrderAndTCShowsTheLatest) {
  const LineCase c = GetParam();
  FaultRig rig({.rate = c.rate, .startTick = 0xFFFFF000u});
  Ledger ledger(rig);
  ASSERT_NO_FATAL_FAILURE(SwitchOn(rig, c.interval, c.protocol));
  const std::uint64_t runMs = std::max<std::uint64_t>(60'000, 3ULL * c.interval * 100 + 1000);
  rig.time.AdvanceBy(runMs);
  ASSERT_TRUE(rig.protocol.Press("Command22"));
  rig.time.AdvanceBy(3000);

  EXPECT_GE(ledger.AutoFrames(), std::min<std::uint64_t>(runMs / (c.interval * 100u), 3u));
  EXPECT_EQ(rig.ReceivedLines(), ledger.SentHex());
  EXPECT_EQ(ledger.takesNotWhole, 0u);
  EXPECT_EQ(ledger.tcBehind, 0u);
  EXPECT_EQ(CountOf(rig.view.monitor, "无应答"), 0u);
  EXPECT_EQ(rig.Written().size(), 4u);
  EXPECT_TRUE(rig.dialogs.Shown().empty());
  // Nothing was left behind in the port object.
  EXPECT_EQ(rig.oComm.DataLen(), 0);
}

std::vector<LineCase> LineCases() {
  std::vector<LineCase> cases;
  for (std::int32_t rate : {9600, 115200}) {
    for (int protocol : {0, 1}) {
      for (int interval : {1, 2, 3, 4, 5, 7, 10, 25, 100, 255}) cases.push_back({interval, protocol, rate});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(IntervalsProtocolsRates, EveryFrameOnce, testing::ValuesIn(LineCases()),
                         [](const auto& info) {
                           return "every" + std::to_string(info.param.interval * 100) + "ms_p" +
                                  std::to_string(info.param.protocol + 1) + "_" +
                                  std::to_string(info.param.rate);
                         });

// A frame broken by noise on a line never quiet for 100 ms: its take is dropped (it does not
// split into frames, and its CRC is wrong), and the intake goes on with the next.
TEST(NoisyAutoSend, ABrokenFrameCostsOnlyItsOwnTake) {
  FaultRig rig({.rate = 9600, .startTick = 0xFFFFF000u});
  int autoFrames = 0;
  rig.modulePeer.SetFilter([&autoFrames](const sim::Output& output) {
    codec::Bytes bytes = output.frame;
    if (output.kind == sim::Output::Kind::AutoSend && ++autoFrames == 50) bytes[3] ^= 0x10;
    return bytes;
  });
  Ledger ledger(rig);
  ASSERT_NO_FATAL_FAILURE(SwitchOn(rig, 1, 0));
  rig.time.AdvanceBy(20'000);

  const auto sent = ledger.SentHex();
  const auto logged = rig.ReceivedLines();
  ASSERT_GT(sent.size(), 150u);
  // What is missing is the broken frame and the few that shared its take, nothing after them.
  EXPECT_GE(logged.size() + 5, sent.size());
  EXPECT_LT(logged.size(), sent.size());
  const std::size_t tail = sent.size() - 60;
  EXPECT_EQ(std::vector<std::string>(logged.end() - static_cast<std::ptrdiff_t>(tail), logged.end()),
            std::vector<std::string>(sent.end() - static_cast<std::ptrdiff_t>(tail), sent.end()));
  EXPECT_LE(rig.maxDataLen, 64);
}

// --- Reads while the module sends on its own ----------------------------------------------------

struct ReadCase {
  int interval;
  int protocol;
};
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << "interval " << c.interval << ", protocol " << c.protocol + 1;
}

class ReadsWhileSending : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadsWhileSending, EveryReadIsAnsweredIntoItsOwnField) {
  const ReadCase c = GetParam();
  FaultRig rig({.rate = 9600, .startTick = 0x7FFFF000u});
  Ledger ledger(rig);
  ASSERT_NO_FATAL_FAILURE(SwitchOn(rig, c.interval, c.protocol));
  rig.time.AdvanceBy(3000);
  std::mt19937 rng(c.interval * 10u + static_cast<unsigned>(c.protocol));

  struct Read {
    const char* button;
    const char* field;
    Shown shown;
  };
  const Read reads[] = {{"Command20", "fhGPRSaddr", Shown::Unsigned},
                        {"Command41", "RESDATA", Shown::Unsigned},
                        {"Command11", "Module_T", Shown::TenthsWithMarker},
                        {"Command26", "SNEDTIME", Shown::LowByte}};
  const std::uint64_t intervalMs = c.interval * 100ULL;
  int presses = 0;
  for (const Read& read : reads) {
    for (int i = 0; i < 12; ++i) {
      SCOPED_TRACE(testing::Message() << read.button << " press " << i);
      rig.time.AdvanceBy(1 + rng() % 97);
      if (c.protocol == 0 && i % 2 == 0) {
        // Half of them just before an automatic frame is due, where its frame would come
        // between the request and the reply.
        while (ledger.lastAutoMs + intervalMs > rig.time.Now() + 3) rig.time.AdvanceBy(1);
      }
      const std::size_t sentBefore = ledger.Sent().size();
      ASSERT_TRUE(rig.protocol.Press(read.button));
      if (c.protocol == 0) {
        EXPECT_EQ(rig.view.monitor.back(), pipeline::kAutoSendBlocksReadText);
        const std::string cleared = rig.view.Text(read.field);
        EXPECT_TRUE(cleared.empty() || cleared == " ") << cleared;
        rig.time.AdvanceBy(1000);
        EXPECT_EQ(rig.view.Text(read.field), cleared);
        continue;
      }
      ++presses;
      // The reply has been taken once its frame is logged; automatic frames go on meanwhile.
      codec::Bytes reply;
      ASSERT_TRUE(rig.time.RunUntil(
          [&] {
            for (std::size_t k = sentBefore; k < ledger.Sent().size() && reply.empty(); ++k) {
              if (!ledger.Sent()[k].automatic) reply = ledger.Sent()[k].Frame();
            }
            return !reply.empty() && rig.protocol.OutstandingRequests() == 0;
          },
          2000));
      EXPECT_EQ(rig.view.Text(read.field), ExpectedText(read.shown, reply));
    }
  }
  ASSERT_TRUE(rig.protocol.Press("Command22"));
  rig.time.AdvanceBy(3000);

  EXPECT_EQ(rig.ReceivedLines(), ledger.SentHex());
  EXPECT_EQ(CountOf(rig.view.monitor, "无应答"), 0u);
  EXPECT_EQ(ledger.takesNotWhole, 0u);
  EXPECT_EQ(ledger.tcBehind, 0u);
  EXPECT_EQ(rig.Written().size(), 4u + static_cast<std::size_t>(presses));
  // The automatic frames kept TC on the module's temperature, the reads notwithstanding.
  for (auto it = ledger.Sent().rbegin(); it != ledger.Sent().rend(); ++it) {
    if (!it->automatic) continue;
    EXPECT_EQ(rig.view.Text("TC"), ExpectedText(Shown::TenthsWithMarker, it->Frame()));
    break;
  }
}

INSTANTIATE_TEST_SUITE_P(Intervals, ReadsWhileSending,
                         testing::Values(ReadCase{1, 0}, ReadCase{2, 0}, ReadCase{10, 0},
                                         ReadCase{255, 0}, ReadCase{1, 1}, ReadCase{2, 1},
                                         ReadCase{10, 1}, ReadCase{255, 1}),
                         [](const auto& info) {
                           return "every" + std::to_string(info.param.interval * 100) + "ms_p" +
                                  std::to_string(info.param.protocol + 1);
                         });

// The fault this guards against: the module sends every 100 ms in protocol 1 (stored on, so the
// window learns it from the frames alone); a read of the station address pressed 3 ms before an
// automatic frame is due, with the module 20 ms slow to answer, would take that frame for its
// reply and show the temperature as the station.
TEST(AmbiguousMoment, AnAutomaticFrameBetweenARequestAndItsReplyNeverLandsInTheField) {
  FaultRig rig({.rate = 9600, .module = {.autoSendInterval = 1, .autoSendPhaseMs = 37}});
  rig.modulePeer.SetReplyDelayMs(20);
  Ledger ledger(rig);
  rig.time.AdvanceBy(1000);
  for (int i = 0; i < 20; ++i) {
    while (ledger.lastAutoMs + 100 > rig.time.Now() + 3) rig.time.AdvanceBy(1);
    rig.view.Type("fhGPRSaddr", "old");
    ASSERT_TRUE(rig.protocol.Press("Command20"));
    rig.time.AdvanceBy(1000 + static_cast<std::uint64_t>(i));
    EXPECT_EQ(rig.view.Text("fhGPRSaddr"), " ") << "press " << i;  // as the button cleared it
  }
  EXPECT_EQ(CountOf(rig.view.monitor, std::string(pipeline::kAutoSendBlocksReadText)), 20u);
  EXPECT_TRUE(rig.Written().empty());
  EXPECT_EQ(ledger.tcBehind, 0u);
}

// --- Ten minutes, memory ------------------------------------------------------------------------

constexpr std::uint64_t kWarmUpMs = 60'000;
constexpr std::uint64_t kRunMs = 600'000;  // ten minutes

std::size_t BoxBytes(const FakeView& view) {
  std::size_t bytes = view.monitor.capacity() * sizeof(std::string);
  for (const auto& line : view.monitor) bytes += line.capacity() + 1;
  return bytes;
}

// Bytes of the heap in use; 0 where the C library cannot tell (the memory check is skipped).
std::size_t HeapInUse() {
#if defined(__GLIBC__)
  return mallinfo2().uordblks;
#else
  return 0;
#endif
}

class TenMinutes : public testing::TestWithParam<int> {};

TEST_P(TenMinutes, EveryFrameIsLoggedAndMemoryFollowsTheBox) {
  const int interval = GetParam();
  SCOPED_TRACE(testing::Message() << "interval " << interval);
  FaultRig rig({.rate = 9600, .startTick = 0xFFF00000u});
  Ledger ledger(rig, 16384);
  rig.view.monitor.reserve(16384);

  rig.view.Type("SNEDTIME", std::to_string(interval));
  ASSERT_TRUE(rig.protocol.Press("Command27"));
  rig.time.AdvanceBy(1000);
  ASSERT_TRUE(rig.protocol.Press("Command19"));

  rig.time.AdvanceBy(kWarmUpMs);
  rig.library.ClearCalls();
  rig.modulePeer.ClearSent();
  const std::size_t heapBefore = HeapInUse();
  const std::size_t boxBefore = BoxBytes(rig.view);
  const std::size_t autoBefore = ledger.AutoFrames();
  const std::size_t linesBefore = rig.view.monitor.size();
  // The simulated library and module record every call and frame; keep those records (test
  // support, not the tool) from growing with the run.
  for (std::uint64_t t = 0; t < kRunMs; t += 1000) {
    rig.time.AdvanceBy(1000);
    rig.library.ClearCalls();
    rig.modulePeer.ClearSent();
  }
  const std::size_t heapAfter = HeapInUse();
  const std::size_t boxAfter = BoxBytes(rig.view);
  const std::size_t framesInRun = ledger.AutoFrames() - autoBefore;
  const std::size_t linesInRun = rig.view.monitor.size() - linesBefore;

  EXPECT_EQ(framesInRun, kRunMs / (interval * 100u));
  // One line a frame, give or take the frames of one take at either end of the run.
  EXPECT_NEAR(static_cast<double>(linesInRun), static_cast<double>(framesInRun), 4.0);
  EXPECT_EQ(rig.pollsOverBuffer, 0u);
  EXPECT_LE(rig.maxDataLen, 64) << "a burst never gathers more than a few frames";

#if defined(__GLIBC__)
  // What the tool holds beyond the box's text stays flat; allocator overhead per line aside.
  const double growth = static_cast<double>(heapAfter) - static_cast<double>(heapBefore);
  const double box = static_cast<double>(boxAfter - boxBefore);
  const double lines = static_cast<double>(linesInRun);
  EXPECT_LE(growth, box + 16.0 * lines + 64.0 * 1024)
      << "heap grew by " << growth << " bytes, the box by " << box;
  EXPECT_GE(growth, box * 0.5) << "the measurement sees nothing";
  RecordProperty("heap_growth_bytes", std::to_string(static_cast<long long>(growth)));
  RecordProperty("box_growth_bytes", std::to_string(static_cast<long long>(box)));
#endif

  // Switching it off: then a read is decoded again.
  ASSERT_TRUE(rig.protocol.Press("Command22"));
  rig.time.AdvanceBy(2000);
  ASSERT_TRUE(rig.protocol.Press("Command8"));
  rig.time.AdvanceBy(1000);
  const codec::Bytes reply = rig.modulePeer.Sent().back().frame;
  EXPECT_EQ(rig.view.monitor.back(), ReceivedLine(reply));
  EXPECT_EQ(rig.view.Text("TC"), ExpectedText(Shown::TenthsWithMarker, reply));

  EXPECT_EQ(rig.ReceivedLines(), ledger.SentHex());
  EXPECT_EQ(ledger.takesNotWhole, 0u);
  EXPECT_EQ(ledger.tcBehind, 0u);
  EXPECT_EQ(rig.Written(), (std::vector<std::string>{
                               rig.Written().at(0), "01 06 00 0E 00 01 29 C9",
                               "01 06 00 0E 00 00 E8 09", "01 03 00 00 00 01 84 0A"}));
  EXPECT_TRUE(rig.dialogs.Shown().empty());
  std::printf("interval %d: %zu frames in the run, %zu lines logged; %llu takes; heap %+lld "
              "bytes, box %+lld bytes\n",
              interval, framesInRun, linesInRun, static_cast<unsigned long long>(ledger.takes),
              static_cast<long long>(heapAfter) - static_cast<long long>(heapBefore),
              static_cast<long long>(boxAfter) - static_cast<long long>(boxBefore));
}

INSTANTIATE_TEST_SUITE_P(Intervals, TenMinutes, testing::Values(1, 2, 4, 5),
                         [](const auto& info) {
                           return "every" + std::to_string(info.param * 100) + "ms";
                         });

}  // namespace
}  // namespace faults
