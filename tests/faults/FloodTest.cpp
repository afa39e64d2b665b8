// A flood: 1 MiB of garbage with never a 100 ms gap, then silence, then a valid reply. The poll
// keeps its 50 ms pace and never gathers past the receive buffer's 20480 bytes; the one take
// after the silence is the first 20480 bytes received and is dropped; a button pressed during the
// flood still sends at once, and its request ends in "无应答" after the flood's take; the reply
// after the silence is decoded.
#include <gtest/gtest.h>

#include <ostream>

#include <random>
#include <string>
#include <vector>

#include "FaultRig.h"

namespace faults {
namespace {

constexpr std::size_t kFloodBytes = 1 << 20;

struct FloodCase {
  std::int32_t rate;
  std::uint32_t seed;
};
void PrintTo(const FloodCase& c, std::ostream* os) { *os << c.rate << " baud, seed " << c.seed; }

class Flood : public testing::TestWithParam<FloodCase> {};

TEST_P(Flood, NeverOverrunsTheBufferAndTheReplyAfterTheSilenceIsDecoded) {
  const FloodCase c = GetParam();
  SCOPED_TRACE(testing::Message() << "seed " << c.seed << " at " << c.rate
                                  << " baud (replay: TW17_FAULT_SEED=" << c.seed << ")");
  std::mt19937 rng(c.seed);
  FaultRig rig({.rate = c.rate, .startTick = 0xFFFF0000u});

  codec::Bytes flood(kFloodBytes);
  for (auto& b : flood) b = static_cast<std::uint8_t>(rng());
  // The take will be the flood's first 20480 bytes; they must not happen to carry a valid CRC.
  const codec::Bytes firstTake(flood.begin(), flood.begin() + serial::cComm::kRxBufferSize);
  ASSERT_FALSE(CrcOk(firstTake));

  const std::uint64_t floodStart = rig.time.Now() + 10;
  const std::uint64_t floodEnd = rig.modulePeer.Peer().SendAt(floodStart, flood);
  const std::uint64_t floodMs = floodEnd - floodStart;
  // 10 bits a byte: 91 s at 115200, 1092 s at 9600.
  EXPECT_NEAR(static_cast<double>(floodMs), kFloodBytes * 10.0 * 1000.0 / c.rate, 2.0);

  // Halfway through, the user presses a read: it goes out at once. Its reply queues behind the
  // flood on the line and becomes part of the flood's burst.
  rig.time.AdvanceBy(floodMs / 2);
  const std::uint64_t pollsBefore = rig.polls;
  const std::uint64_t pressedAt = rig.time.Now();
  ASSERT_TRUE(rig.protocol.Press("Command8"));
  ASSERT_EQ(rig.library.Writes(1).size(), 1u);
  EXPECT_EQ(rig.library.Writes(1).back().atMs, pressedAt);
  EXPECT_EQ(rig.view.Text("TC"), "");

  // Through the rest of the flood: no OnComm, the poll at its pace, the buffer full, not over.
  rig.time.AdvanceBy(floodEnd - rig.time.Now());
  EXPECT_EQ(rig.onComms, 0u);
  EXPECT_EQ(rig.takes.size(), 0u);
  EXPECT_NEAR(static_cast<double>(rig.polls - pollsBefore),
              static_cast<double>(floodEnd - pressedAt) / 50.0, 1.0);
  EXPECT_EQ(rig.oComm.DataLen(), serial::cComm::kRxBufferSize);
  EXPECT_EQ(rig.maxDataLen, serial::cComm::kRxBufferSize);
  EXPECT_EQ(rig.pollsOverBuffer, 0u);
  for (const auto& call : rig.library.Calls()) {
    if (call.op == testsupport::SioOp::Read) {
      ASSERT_EQ(call.a, serial::cComm::kRxChunkSize);
    }
  }

  // Silence: one OnComm, one take 300 ms later, dropped without a word.
  rig.time.AdvanceBy(1000);
  EXPECT_EQ(rig.onComms, 1u);
  ASSERT_EQ(rig.takes.size(), 1u);
  EXPECT_EQ(rig.takes[0], firstTake);
  EXPECT_EQ(rig.oComm.DataLen(), 0);
  EXPECT_EQ(rig.view.Text("TC"), "");

  // A valid reply after the silence is decoded and logged.
  ASSERT_TRUE(rig.protocol.Press("Command8"));
  rig.time.AdvanceBy(1000);
  ASSERT_EQ(rig.takes.size(), 2u);
  const codec::Bytes reply = rig.modulePeer.Sent().back().frame;
  EXPECT_EQ(rig.takes[1], reply);
  EXPECT_EQ(rig.view.Text("TC"), ExpectedText(Shown::TenthsWithMarker, reply));
  // The read pressed during the flood had its reply drowned: "无应答" once the flood's take
  // is done (not while its bytes were still arriving).
  const std::vector<std::string> expectedMonitor = {
      "发送: \r\n01 03 00 00 00 01 84 0A", "无应答", std::string(pipeline::kNoAnswerHint),
      "发送: \r\n01 03 00 00 00 01 84 0A",
      ReceivedLine(reply)};
  EXPECT_EQ(rig.view.monitor, expectedMonitor);
  EXPECT_EQ(rig.library.Writes(1).size(), 2u);
  EXPECT_TRUE(rig.dialogs.Shown().empty());
  EXPECT_EQ(rig.pollsOverBuffer, 0u);
}

std::vector<FloodCase> FloodCases() {
  std::vector<FloodCase> cases;
  const std::uint32_t seed = FaultSeeds().front();
  for (std::int32_t rate : {9600, 115200}) cases.push_back({rate, seed});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(OneMebibyte, Flood, testing::ValuesIn(FloodCases()),
                         [](const auto& info) { return std::to_string(info.param.rate); });

}  // namespace
}  // namespace faults
