// The pipeline's statistics (pipeline::LineStats) from a scripted line in virtual time against
// the simulated module, one fault of each kind: each scenario checks every count, so a frame
// counted twice or under the wrong heading fails as surely as one not counted.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "FaultRig.h"

namespace faults {
namespace {

using pipeline::LineStats;

codec::Bytes WithCrc(std::string_view leading) {
  codec::Bytes frame = pipelinetest::Hex(leading);
  codec::AppendCRC(frame);
  return frame;
}

// The same counts, the last reply's time left out (checked on its own).
LineStats Counts(LineStats stats) {
  stats.lastReplyTick.reset();
  return stats;
}

struct Scenario {
  std::string name;
  std::function<void(FaultRig&)> script;
  LineStats expected;  // lastReplyTick: set when there was any answer
  sim::ModuleConfig module{};
};

void Read(FaultRig& rig, std::uint64_t thenMs = 2500) {
  ASSERT_TRUE(rig.protocol.Press("Command8"));
  rig.time.AdvanceBy(thenMs);
}

std::vector<Scenario> Scenarios() {
  sim::ModuleConfig autoSending;
  autoSending.autoSendInterval = 10;  // every second
  return {
      {"a clean read", [](FaultRig& rig) { Read(rig); },
       {.requests = 1, .replies = 1, .bytesSent = 8, .bytesReceived = 7, .lastReplyTick = 0}},
      {"an echoing adapter",
       [](FaultRig& rig) {
         rig.library.SetEcho(1, true);
         Read(rig);
       },
       {.requests = 1, .replies = 1, .echoes = 1, .bytesSent = 8, .bytesReceived = 15,
        .lastReplyTick = 0}},
      {"an exception reply",
       [](FaultRig& rig) {
         rig.view.Type("SNEDTIME", "300");  // beyond the module's 1..255
         rig.dialogs.ExpectQuestion(
             "自动发送时间间隔（0.1S） 300 超出范围 1 到 255。\r\n仍然写入模块吗?", true);
         ASSERT_TRUE(rig.protocol.Press("Command27"));
         rig.time.AdvanceBy(2500);
       },
       {.requests = 1, .exceptionReplies = 1, .bytesSent = 8, .bytesReceived = 5,
        .lastReplyTick = 0}},
      {"a station nobody has",
       [](FaultRig& rig) {
         rig.view.Type("Slaveaddr", "9");
         Read(rig);
       },
       {.requests = 1, .timeouts = 1, .bytesSent = 8}},
      {"a reply with a wrong CRC",
       [](FaultRig& rig) {
         rig.modulePeer.SetFilter([](const sim::Output& output) {
           codec::Bytes bytes = output.frame;
           bytes.back() ^= 0x5A;
           return bytes;
         });
         Read(rig);
       },
       {.requests = 1, .timeouts = 1, .badFrames = 1, .bytesSent = 8, .bytesReceived = 7}},
      {"a reply cut short",
       [](FaultRig& rig) {
         rig.modulePeer.SetFilter([](const sim::Output& output) {
           return codec::Bytes(output.frame.begin(), output.frame.begin() + 1);
         });
         Read(rig);
       },
       {.requests = 1, .timeouts = 1, .badFrames = 1, .bytesSent = 8, .bytesReceived = 1}},
      {"a stray byte after the reply",
       [](FaultRig& rig) {
         rig.modulePeer.SetFilter([](const sim::Output& output) {
           codec::Bytes bytes = output.frame;
           bytes.push_back(0x00);
           return bytes;
         });
         Read(rig);
       },
       {.requests = 1, .replies = 1, .badFrames = 1, .bytesSent = 8, .bytesReceived = 8,
        .lastReplyTick = 0}},
      {"a reply after the time-out",
       [](FaultRig& rig) {
         rig.modulePeer.SetReplyDelayMs(2600);
         Read(rig, 4000);
       },
       {.requests = 1, .timeouts = 1, .late = 1, .bytesSent = 8, .bytesReceived = 7}},
      {"every reply twice",
       [](FaultRig& rig) {
         rig.modulePeer.SetFilter([](const sim::Output& output) {
           codec::Bytes bytes = output.frame;
           bytes.insert(bytes.end(), output.frame.begin(), output.frame.end());
           return bytes;
         });
         Read(rig);
       },
       {.requests = 1, .replies = 1, .repeats = 1, .bytesSent = 8, .bytesReceived = 14,
        .lastReplyTick = 0}},
      {"another station's frame",
       [](FaultRig& rig) {
         rig.modulePeer.Peer().Send(WithCrc("02 03 02 01 00"));
         rig.time.AdvanceBy(1000);
       },
       {.unasked = 1, .bytesReceived = 7}},
      {"automatic sending",
       [](FaultRig& rig) { rig.time.AdvanceBy(5500); },
       // The first two are unasked; the third within 30 s shows the sending on.
       {.autoFrames = 3, .unasked = 2, .bytesReceived = 35}, autoSending},
  };
}

TEST(Statistics, EachFaultIsCountedOnceUnderItsOwnHeading) {
  for (const Scenario& scenario : Scenarios()) {
    SCOPED_TRACE(scenario.name);
    FaultRig rig({.rate = 9600, .startTick = 4'294'960'000u, .module = scenario.module});
    const std::uint32_t start = rig.time.Ticks();
    scenario.script(rig);
    const LineStats& stats = rig.protocol.Stats();
    EXPECT_EQ(Counts(stats), Counts(scenario.expected));
    EXPECT_EQ(stats.lastReplyTick.has_value(), scenario.expected.lastReplyTick.has_value());
    if (stats.lastReplyTick) {
      // Within the script, after the request went out (the tick wraps meanwhile).
      EXPECT_GT(*stats.lastReplyTick - start, 0u);
      EXPECT_LE(*stats.lastReplyTick - start, rig.time.Ticks() - start);
    }
    // Bytes received are what the line brought, every take whole.
    std::uint64_t taken = 0;
    for (const codec::Bytes& take : rig.takes) taken += take.size();
    EXPECT_EQ(stats.bytesReceived, taken);
  }
}

TEST(Statistics, ALineOfEveryFaultAddsUpAndResetStartsAgain) {
  FaultRig rig({.rate = 9600});
  Read(rig);                           // a reply
  rig.view.Type("Slaveaddr", "9");
  Read(rig);                           // no answer
  rig.view.Type("Slaveaddr", "1");
  rig.library.SetEcho(1, true);
  Read(rig);                           // echo and reply
  rig.library.SetEcho(1, false);
  rig.modulePeer.Peer().Send(WithCrc("05 03 02 00 01"));
  rig.time.AdvanceBy(1000);            // unasked
  const std::uint32_t lastReply = rig.protocol.Stats().lastReplyTick.value();
  EXPECT_EQ(Counts(rig.protocol.Stats()),
            (LineStats{.requests = 3, .replies = 2, .timeouts = 1, .echoes = 1, .unasked = 1,
                       .bytesSent = 24, .bytesReceived = 7 + 8 + 7 + 7}));
  // The last reply is the third read's, taken about 0.4 s after its press.
  EXPECT_GT(rig.time.Ticks() - lastReply, 3000u);
  EXPECT_LT(rig.time.Ticks() - lastReply, 3200u);

  rig.protocol.ResetStats();
  EXPECT_EQ(rig.protocol.Stats(), LineStats{});
  Read(rig);
  EXPECT_EQ(Counts(rig.protocol.Stats()),
            (LineStats{.requests = 1, .replies = 1, .bytesSent = 8, .bytesReceived = 7}));
}

}  // namespace
}  // namespace faults
