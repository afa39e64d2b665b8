// The window model's campaign: the pipeline (pipeline::Protocol on a real cComm) against a far end
// that misbehaves (support/MisbehavingPeer, the same scenarios as tw17ctl's campaign), hundreds
// of reads per scenario pressed as 全部读取 presses them (the next once the one before is answered
// or given up), with a write now and then. Counted:
//   wrong value     a field (the read's own, or 实时温度) shows a value that is not the module's
//                   reply to that read
//   false success   a field shows the right value though the module never heard the read, or
//                   "复位成功" shows for a reset the module never heard
// Both must be 0. In the automatic-sending scenario the reads are pressed first while the
// module sends (the window then sends none but the temperature's), then after 关闭自动发送.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "PipelineRig.h"
#include "device/RegisterMap.h"
#include "pipeline/CommandTables.h"
#include "pipeline/Decode.h"
#include "pipeline/Protocol.h"
#include "serial/cComm.h"
#include "support/MisbehavingPeer.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"

namespace faults {
namespace {

using pipelinetest::FakeView;
using testsupport::MisbehavingPeer;

class CountingDialogs : public platform::Dialogs {
 public:
  void MsgBox(const std::string& text, const std::string&, platform::MsgIcon,
              platform::MsgButtons) override {
    shown.push_back(text);
  }
  std::vector<std::string> shown;
};

struct Tally {
  int reads = 0, answered = 0, refused = 0, wrong = 0, falseSuccess = 0;
  int resets = 0, resetsConfirmed = 0;
};

// The reads whose field shows the register's number as text: a wrong one is seen in the text.
std::vector<const pipeline::ReadCommand*> TextReads() {
  std::vector<const pipeline::ReadCommand*> reads;
  for (const auto& row : pipeline::kReadCommands) {
    switch (row.decoding) {
      case device::Decoding::Unsigned16:
      case device::Decoding::SignedTenths:
      case device::Decoding::SignedTenthsErrorMarker:
        reads.push_back(&row);
        break;
      default:
        break;
    }
  }
  return reads;
}

std::string ShownFor(const pipeline::ReadCommand& row, const codec::Bytes& reply) {
  FakeView scratch;
  float value = 0.0F;
  pipeline::Decode(row.decoding, reply, scratch, row.target, value);
  return scratch.Text(row.target);
}

class WindowRig {
 public:
  WindowRig(const testsupport::Misbehaviour& how, std::uint32_t seed)
      : peer(time, (library.AddPort(1), library), 1, how, seed),
        protocol(view, dialogs, oComm, Timer1) {
    oComm.InitObject(pollTimer);
    Timer1.SetInterval(300);
    view.Type("Slaveaddr", "1");
    EXPECT_EQ(oComm.OpenComm(1, 9600, 0, 0), serial::cComm::kOpened);
  }
  // Presses and waits as 全部读取 does: until the request is answered or given up and taken.
  void PressAndWait(std::string_view button) {
    ASSERT_TRUE(protocol.Press(button));
    ASSERT_TRUE(time.RunUntil(
        [&] { return protocol.OutstandingRequests() == 0 && !Timer1.Enabled(); }, 8000));
  }

  testsupport::VirtualTime time{0xFFFF0000u};
  testsupport::SimSerialLibrary library{time};
  MisbehavingPeer peer;
  testsupport::VirtualTimer pollTimer{time};
  testsupport::VirtualTimer Timer1{time};
  serial::cComm oComm{library, time};
  FakeView view;
  CountingDialogs dialogs;
  pipeline::Protocol protocol;
};

void Print(const char* what, const testsupport::Misbehaviour& how, const Tally& t, const WindowRig& rig) {
  std::printf("%s %s%s: %d reads, %d answered, %d not sent, %d wrong values; %d resets, %d "
              "confirmed; %d false successes; %llu line collisions\n",
              what, how.name, how.halfDuplex ? " (half duplex)" : "", t.reads, t.answered,
              t.refused, t.wrong, t.resets, t.resetsConfirmed, t.falseSuccess,
              static_cast<unsigned long long>(rig.library.Collisions(1)));
}

void RunReads(WindowRig& rig, std::mt19937& rng, int count, Tally& t) {
  static const auto reads = TextReads();
  const std::string temperature = ShownFor(*reads.front(), MisbehavingPeer::ReplyOf(0));
  for (int i = 0; i < count; ++i) {
    if (i % 5 == 0) {
      // Now and then the reset, whose answer is the one write the window confirms; the first
      // press of all, before any read has shown whether the line echoes.
      const std::uint64_t heard = rig.peer.Answered();
      const std::size_t boxes = rig.dialogs.shown.size();
      rig.PressAndWait("Command25");
      ++t.resets;
      const bool confirmed = rig.dialogs.shown.size() > boxes;
      if (confirmed) ++t.resetsConfirmed;
      if (confirmed && rig.peer.Answered() == heard) ++t.falseSuccess;
      rig.time.AdvanceBy(rng() % 200);
      continue;
    }
    const pipeline::ReadCommand& row = *reads[rng() % reads.size()];
    const std::string expected = ShownFor(row, MisbehavingPeer::ReplyOf(row.reg));
    const std::uint64_t heard = rig.peer.Answered();
    const std::size_t lines = rig.view.monitor.size();
    rig.PressAndWait(row.button);
    ++t.reads;
    const std::string shown = rig.view.Text(row.target);
    const bool refused = std::find(rig.view.monitor.begin() + static_cast<std::ptrdiff_t>(lines),
                                   rig.view.monitor.end(),
                                   pipeline::kAutoSendBlocksReadText) != rig.view.monitor.end();
    if (refused) ++t.refused;
    if (shown == expected) {
      ++t.answered;
      // 实时温度 also shows the module's automatic frames: there a right value needs no reply.
      const bool automatic = row.target == "TC" && rig.peer.AutoSending();
      if (rig.peer.Answered() == heard && !automatic) ++t.falseSuccess;
    } else if (!shown.empty() && shown != " ") {
      ++t.wrong;
      ADD_FAILURE() << row.button << " shows " << shown << ", the module's reply is " << expected;
    }
    const std::string tc = rig.view.Text("TC");
    if (!tc.empty() && tc != temperature) {
      ++t.wrong;
      ADD_FAILURE() << "实时温度 shows " << tc;
    }
    rig.time.AdvanceBy(rng() % 200);
  }
}

class WindowCampaign : public testing::TestWithParam<testsupport::Misbehaviour> {};

TEST_P(WindowCampaign, NoWrongValueAndNoFalseSuccess) {
  const testsupport::Misbehaviour& how = GetParam();
  WindowRig rig(how, 20261231);
  std::mt19937 rng(7);
  rig.time.AdvanceBy(500);  // the port has been open a moment
  Tally t;
  RunReads(rig, rng, 300, t);
  if (how.autoSendMs > 0) {
    // Switched off as the monitor box asks; a frame garbled on the way is pressed again.
    for (int i = 0; i < 20 && rig.peer.AutoSending(); ++i) rig.PressAndWait("Command22");
    ASSERT_FALSE(rig.peer.AutoSending());
    rig.time.AdvanceBy(500);
    RunReads(rig, rng, 300, t);
  }
  Print("window campaign", how, t, rig);
  RecordProperty("reads", t.reads);
  RecordProperty("answered", t.answered);
  RecordProperty("wrong", t.wrong);
  RecordProperty("false_successes", t.falseSuccess);
  EXPECT_EQ(t.wrong, 0);
  EXPECT_EQ(t.falseSuccess, 0);
  // The campaign reached the field at all, except where nothing can answer.
  if (how.echoNoModule) {
    EXPECT_EQ(t.answered, 0);
    EXPECT_EQ(t.resetsConfirmed, 0);
  } else {
    EXPECT_GT(t.answered, t.reads / 4);
  }
}

// Beyond the two seconds the window waits for a reply: every reply comes 2.1 to 3.8 s after its
// request, after "无应答". Each late reply must be told as late, never taken by the read pressed
// after the give-up (it waits for that reply); nearly nothing is answered, and nothing wrongly.
TEST(WindowCampaignBeyondTheWait, RepliesLaterThanTheWindowWaitsGiveNoWrongValue) {
  for (const bool half : {false, true}) {
    const testsupport::Misbehaviour how{.name = "late 2.1 to 3.8 s", .lateMinMs = 2100,
                                        .lateMaxMs = 3800, .halfDuplex = half};
    WindowRig rig(how, 20261231);
    std::mt19937 rng(7);
    rig.time.AdvanceBy(500);
    Tally t;
    RunReads(rig, rng, 200, t);
    Print("window campaign", how, t, rig);
    EXPECT_EQ(t.wrong, 0);
    EXPECT_EQ(t.falseSuccess, 0);
    // The replies came, and were told as late.
    EXPECT_GT(std::count(rig.view.monitor.begin(), rig.view.monitor.end(), std::string(pipeline::kLateNote)),
              100);
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, WindowCampaign, testing::ValuesIn(testsupport::CampaignScenarios()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name + (info.param.halfDuplex ? "_half_duplex" : "_full_duplex");
                         });

}  // namespace
}  // namespace faults
