// Noise on the line in virtual time, against the simulated module: bursts of garbage inside a
// reply, stuck to its front or back, close behind it (one burst with it) or on their own between
// replies. A reply that the noise broke or that noise stands before is dropped, and its request
// ends in "无应答"; a whole reply followed by noise in its take counts, the noise logged as
// "多余的字节: "; the next request's reply is decoded; the monitor box shows exactly the accepted frames; nothing received is lost on the way
// to ParseReply; no box is shown and nothing is sent that the user did not press.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "FaultRig.h"

namespace faults {
namespace {

enum class Fault { Clean, CorruptInside, NoiseBefore, NoiseAfter, NoiseNear, NoiseBetween };

const char* NameOf(Fault fault) {
  switch (fault) {
    case Fault::Clean: return "clean";
    case Fault::CorruptInside: return "corrupt inside";
    case Fault::NoiseBefore: return "noise before";
    case Fault::NoiseAfter: return "noise after";
    case Fault::NoiseNear: return "noise near";
    case Fault::NoiseBetween: return "noise between";
  }
  return "?";
}

// The reply survives only when no noise joined its take.
// A reply followed by stray bytes in its take still counts: the stray bytes are logged apart.
bool Accepted(Fault fault) {
  return fault == Fault::Clean || fault == Fault::NoiseBetween || fault == Fault::NoiseAfter ||
         fault == Fault::NoiseNear;
}
bool StrayAfter(Fault fault) { return fault == Fault::NoiseAfter || fault == Fault::NoiseNear; }

struct Button {
  const char* name;
  const char* request;
  const char* target;
  const char* cleared;
  Shown shown;
};

const Button kButtons[] = {
    {"Command8", "01 03 00 00 00 01 84 0A", "TC", "", Shown::TenthsWithMarker},
    {"Command11", "01 03 00 05 00 01 94 0B", "Module_T", "", Shown::TenthsWithMarker},
    {"Command41", "01 03 00 50 00 01 84 1B", "RESDATA", "", Shown::Unsigned},
    {"Command36", "01 03 00 21 00 01 D4 00", "random_ID", " ", Shown::Unsigned},
    {"Command26", "01 03 00 0F 00 01 B4 09", "SNEDTIME", "", Shown::LowByte},
};

constexpr std::uint64_t kCycleMs = 2000;
constexpr std::uint64_t kBetweenAtMs = 800;  // far from the reply's take and from the next press

codec::Bytes Garbage(std::mt19937& rng, std::size_t minCount, std::size_t maxCount) {
  std::uniform_int_distribution<std::size_t> count(minCount, maxCount);
  std::uniform_int_distribution<int> byte(0, 255);
  codec::Bytes bytes(count(rng));
  for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(rng));
  return bytes;
}

// Changes a byte of `mutable_` until `whole()` fails its CRC: noise that happens to complete a
// valid frame would be a different test.
template <class Whole>
void BreakCrc(codec::Bytes& mutable_, Whole whole) {
  while (CrcOk(whole())) mutable_.front() ^= 0x01;
}

struct NoiseCase {
  std::int32_t rate;
  std::uint32_t seed;
};
void PrintTo(const NoiseCase& c, std::ostream* os) { *os << c.rate << " baud, seed " << c.seed; }

class NoiseOnTheLine : public testing::TestWithParam<NoiseCase> {};

TEST_P(NoiseOnTheLine, TouchedRepliesAreDroppedSilentlyAndTheOthersDecodedAndLogged) {
  const NoiseCase c = GetParam();
  SCOPED_TRACE(testing::Message() << "seed " << c.seed << " at " << c.rate
                                  << " baud (replay: TW17_FAULT_SEED=" << c.seed << ")");
  std::mt19937 rng(c.seed);
  // Odd seeds start the tick just before its wrap.
  FaultRig rig({.rate = c.rate, .startTick = (c.seed % 2 == 1) ? 0xFFFFF000u : 1000u});

  // Every kind of fault three times, each followed by a clean cycle, in a seeded order.
  std::vector<Fault> faultsToRun;
  for (Fault f : {Fault::CorruptInside, Fault::NoiseBefore, Fault::NoiseAfter, Fault::NoiseNear,
                  Fault::NoiseBetween}) {
    faultsToRun.insert(faultsToRun.end(), 3, f);
  }
  std::shuffle(faultsToRun.begin(), faultsToRun.end(), rng);
  std::vector<Fault> cycles;
  for (Fault f : faultsToRun) {
    cycles.push_back(f);
    cycles.push_back(Fault::Clean);
  }

  Fault current = Fault::Clean;
  codec::Bytes lineStream;  // every byte put on the line towards the tool, in order
  codec::Bytes stray;       // the noise behind this cycle's reply
  rig.modulePeer.SetFilter([&](const sim::Output& output) {
    codec::Bytes bytes = output.frame;
    if (output.kind != sim::Output::Kind::Reply) return bytes;
    switch (current) {
      case Fault::CorruptInside: {
        // One or two neighbouring bytes: a burst of at most 16 bits, which the CRC always sees.
        std::uniform_int_distribution<std::size_t> at(0, bytes.size() - 1);
        std::uniform_int_distribution<int> flip(1, 255);
        const std::size_t first = at(rng);
        const std::size_t count = (first + 1 < bytes.size() && rng() % 2 == 0) ? 2 : 1;
        for (std::size_t i = first; i < first + count; ++i) {
          bytes[i] ^= static_cast<std::uint8_t>(flip(rng));
        }
        break;
      }
      case Fault::NoiseBefore: {
        codec::Bytes noise = Garbage(rng, 1, 32);
        BreakCrc(noise, [&] {
          codec::Bytes whole = noise;
          whole.insert(whole.end(), bytes.begin(), bytes.end());
          return whole;
        });
        noise.insert(noise.end(), bytes.begin(), bytes.end());
        bytes = noise;
        break;
      }
      case Fault::NoiseAfter: {
        codec::Bytes noise = Garbage(rng, 1, 32);
        BreakCrc(noise, [&] {
          codec::Bytes whole = bytes;
          whole.insert(whole.end(), noise.begin(), noise.end());
          return whole;
        });
        bytes.insert(bytes.end(), noise.begin(), noise.end());
        stray = noise;
        break;
      }
      default:
        break;
    }
    return bytes;
  });
  rig.modulePeer.onSent = [&](const testsupport::SimModulePeer::SentFrame& sent) {
    lineStream.insert(lineStream.end(), sent.onLine.begin(), sent.onLine.end());
    if (current != Fault::NoiseNear) return;
    // 5 to 80 ms behind the reply: read before the burst's 100 ms of silence are up.
    codec::Bytes noise = Garbage(rng, 1, 32);
    BreakCrc(noise, [&] {
      codec::Bytes whole = sent.onLine;
      whole.insert(whole.end(), noise.begin(), noise.end());
      return whole;
    });
    const std::uint64_t at = sent.arrivedMs + 5 + rng() % 76;
    stray = noise;
    rig.time.At(at, [&rig, &lineStream, noise] {
      rig.modulePeer.Peer().Send(noise);
      lineStream.insert(lineStream.end(), noise.begin(), noise.end());
    });
  };

  std::vector<std::string> expectedMonitor;
  std::vector<std::string> expectedWritten;
  std::size_t expectedNoAnswers = 0;
  const std::uint64_t start = rig.time.Now();
  // After a dropped reply the next press comes once that reply can no longer be on its way; a
  // press sooner would wait for it (held back, see pipeline/Protocol.h).
  std::uint64_t waited = 0;
  for (std::size_t i = 0; i < cycles.size(); ++i) {
    current = cycles[i];
    const Button& button = kButtons[rng() % std::size(kButtons)];
    SCOPED_TRACE(testing::Message() << "cycle " << i << ": " << button.name << ", "
                                    << NameOf(current));
    const std::uint64_t cycleStart = start + i * kCycleMs + waited;
    rig.time.AdvanceBy(cycleStart - rig.time.Now());
    if (current == Fault::NoiseBetween) {
      codec::Bytes noise = Garbage(rng, 1, 64);
      BreakCrc(noise, [&] { return noise; });
      rig.time.At(cycleStart + kBetweenAtMs, [&rig, &lineStream, noise] {
        rig.modulePeer.Peer().Send(noise);
        lineStream.insert(lineStream.end(), noise.begin(), noise.end());
      });
    }
    const std::size_t sentBefore = rig.modulePeer.Sent().size();
    ASSERT_TRUE(rig.protocol.Press(button.name));
    expectedWritten.push_back(button.request);
    expectedMonitor.push_back(std::string("发送: \r\n") + button.request);
    rig.time.AdvanceBy(kCycleMs - 1);

    ASSERT_EQ(rig.modulePeer.Sent().size(), sentBefore + 1) << "the module did not answer";
    const codec::Bytes reply = rig.modulePeer.Sent().back().frame;
    if (Accepted(current)) {
      expectedMonitor.push_back(ReceivedLine(reply));
      if (StrayAfter(current)) expectedMonitor.push_back("多余的字节: " + codec::GetHEXString(stray));
      EXPECT_EQ(rig.view.Text(button.target), ExpectedText(button.shown, reply));
    } else {
      EXPECT_EQ(rig.view.Text(button.target), button.cleared);
      ++expectedNoAnswers;
      waited += pipeline::ReplyMatcher::kLateWaitMs + 100;
    }
  }

  // A request whose reply was dropped gets its "无应答" two seconds after it went out, about
  // when the next press comes: counted apart from the order of the other lines.
  rig.time.AdvanceBy(100);
  std::vector<std::string> framesLogged;
  std::size_t noAnswers = 0;
  std::size_t hints = 0;  // one after each batch of them
  for (const auto& line : rig.view.monitor) {
    if (line == "无应答") {
      ++noAnswers;
    } else if (line == pipeline::kNoAnswerHint) {
      ++hints;
    } else {
      framesLogged.push_back(line);
    }
  }
  EXPECT_EQ(framesLogged, expectedMonitor);
  EXPECT_EQ(noAnswers, expectedNoAnswers);
  EXPECT_LE(hints, noAnswers);
  EXPECT_EQ(hints > 0, noAnswers > 0);
  EXPECT_EQ(rig.Written(), expectedWritten);
  EXPECT_TRUE(rig.dialogs.Shown().empty());
  // Nothing received went missing between the line and ParseReply.
  codec::Bytes taken;
  for (const auto& take : rig.takes) taken.insert(taken.end(), take.begin(), take.end());
  EXPECT_EQ(taken, lineStream);
  EXPECT_EQ(rig.library.LostBytes(1), 0u);
  EXPECT_EQ(rig.pollsOverBuffer, 0u);
}

std::vector<NoiseCase> NoiseCases() {
  std::vector<NoiseCase> cases;
  for (std::int32_t rate : {9600, 115200}) {
    for (std::uint32_t seed : FaultSeeds()) cases.push_back({rate, seed});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Seeded, NoiseOnTheLine, testing::ValuesIn(NoiseCases()),
                         [](const auto& info) {
                           return std::to_string(info.param.rate) + "_seed" +
                                  std::to_string(info.param.seed);
                         });

}  // namespace
}  // namespace faults
