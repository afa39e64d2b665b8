// The transaction client on the simulated line in virtual time: a scripted far end answers
// each request as a case says, and the client must take exactly the right frame, at the right
// moment, and tell every failure apart.
#include "client/RtuClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "client/AutoSendHold.h"
#include "codec/FrameCodec.h"
#include "support/MisbehavingPeer.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"

namespace {

using client::Bytes;
using client::Outcome;
using testsupport::LineSettings;

Bytes Hex(std::string_view text) {
  return codec::GetByteArrForHexString(text, " ").value_or(Bytes{});
}
Bytes WithCrc(std::string_view text) {
  Bytes frame = Hex(text);
  codec::AppendCRC(frame);
  return frame;
}
Bytes Cat(std::vector<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class RtuClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library.AddPort(1);
    peer = &library.Attach(1, LineSettings{9600, serial::kDataBits8});
    ASSERT_EQ(port.Open(client::Line{}), client::OpenStatus::Opened);
  }
  // The far end answers the n-th request (from 0) with answer(n) after delayMs.
  void Answer(std::function<Bytes(std::size_t n, const Bytes& request)> answer,
              std::uint64_t delayMs = 0) {
    peer->OnReceive([this, answer, delayMs](const Bytes& request) {
      const Bytes reply = answer(requests++, request);
      if (!reply.empty()) peer->SendAfter(delayMs, reply);
    });
  }

  testsupport::VirtualTime time{0xFFFFFF00u};  // the tick wraps during the tests
  testsupport::SimSerialLibrary library{time};
  testsupport::SimPeer* peer = nullptr;
  client::SerialPort port{library, 1};
  client::RtuClient rtu{port, time};
  std::size_t requests = 0;
};

const Bytes kReadTemperature = Hex("01 03 00 00 00 01 84 0A");
const Bytes kReply = WithCrc("01 03 02 00 FD");  // 25.3

TEST_F(RtuClientTest, ARequestGoesOutAndItsReplyIsTakenTheMomentItIsIn) {
  Answer([](std::size_t, const Bytes&) { return kReply; });
  const auto start = time.Now();
  const auto result = rtu.Read(1, 0x0000);
  ASSERT_EQ(result.outcome, Outcome::Ok);
  EXPECT_EQ(result.reply, kReply);
  EXPECT_EQ(result.Value(), 0x00FD);
  EXPECT_EQ(library.Writes(1).at(0).bytes, kReadTemperature);
  // 8 + 7 bytes at 10 bits a byte and 9600 baud: the far end has the request at 9 ms (whole
  // milliseconds), the reply is in at 16.3 ms and taken at 17 ms.
  EXPECT_EQ(time.Now() - start, 17u);
  EXPECT_EQ(result.attempts, 1);
}

TEST_F(RtuClientTest, TheDefaultTimeOutIsTheLineTimePlusTheSecondASlowModuleTakes) {
  EXPECT_EQ(rtu.TimeoutMs(kReadTemperature), 16u + 1000u);
  ASSERT_EQ(port.SetLine({300, client::Parity::Even, 2}), client::OpenStatus::Opened);
  // 15 bytes of 12 bits at 300 baud: 600 ms.
  EXPECT_EQ(rtu.TimeoutMs(kReadTemperature), 600u + 1000u);
  client::RtuClient fixed(port, time, {.timeoutMs = 50, .retries = 0});
  EXPECT_EQ(fixed.TimeoutMs(kReadTemperature), 50u);
}

TEST_F(RtuClientTest, SilenceIsRetriedThenReportedAfterEveryTry) {
  Answer([](std::size_t, const Bytes&) { return Bytes{}; });
  const auto start = time.Now();
  const auto result = rtu.Read(1, 0x0000);
  EXPECT_EQ(result.outcome, Outcome::NoAnswer);
  EXPECT_EQ(result.attempts, 3);
  EXPECT_EQ(library.Writes(1).size(), 3u);
  // Each try, then the window in which a late answer could still come.
  EXPECT_EQ(time.Now() - start, 4u * 1016u);
  EXPECT_EQ(client::Explain(result), "no answer after 3 tries");
}

TEST_F(RtuClientTest, ASecondTryIsTakenWhenTheFirstGoesUnanswered) {
  Answer([](std::size_t n, const Bytes&) { return n == 0 ? Bytes{} : kReply; });
  const auto result = rtu.Read(1, 0x0000);
  EXPECT_EQ(result.outcome, Outcome::Ok);
  EXPECT_EQ(result.attempts, 2);
}

struct FrameCase {
  const char* what;
  std::function<Bytes(const Bytes& request)> answer;
  Outcome outcome;
  Bytes reply;        // the frame taken
  std::uint8_t code;  // exception code
};

class RtuClientFrames : public RtuClientTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(RtuClientFrames, AreRecognisedByTheirFraming) {
  const FrameCase& c = GetParam();
  Answer([&](std::size_t n, const Bytes& request) { return n == 0 ? c.answer(request) : Bytes{}; });
  const auto result = client::RtuClient(port, time, {.timeoutMs = std::nullopt, .retries = 0}).Read(1, 0x0000);
  EXPECT_EQ(result.outcome, c.outcome) << c.what;
  EXPECT_EQ(result.reply, c.reply) << c.what;
  EXPECT_EQ(result.exceptionCode, c.code) << c.what;
}

const Bytes kAutoFrame = WithCrc("01 03 0A 00 FA 00 01 00 00 00 05 00 00");  // automatic sending
const Bytes kOtherStation = WithCrc("02 03 02 00 11");
const Bytes kException = WithCrc("01 83 02");

INSTANTIATE_TEST_SUITE_P(
    Cases, RtuClientFrames,
    ::testing::Values(
        FrameCase{"the local echo first", [](const Bytes& r) { return Cat({r, kReply}); },
                  Outcome::Ok, kReply, 0},
        FrameCase{"an exception", [](const Bytes&) { return kException; }, Outcome::Exception,
                  kException, 2},
        FrameCase{"an automatic frame first",
                  [](const Bytes&) { return Cat({kAutoFrame, kReply}); }, Outcome::Ok, kReply, 0},
        FrameCase{"another station first",
                  [](const Bytes&) { return Cat({kOtherStation, kReply}); }, Outcome::Ok, kReply,
                  0},
        FrameCase{"noise first", [](const Bytes&) { return Cat({Hex("FF 00 13"), kReply}); },
                  Outcome::Ok, kReply, 0},
        FrameCase{"a reply with one wrong byte",
                  [](const Bytes&) {
                    Bytes bad = kReply;
                    bad[4] ^= 1;
                    return bad;
                  },
                  Outcome::NoAnswer, {}, 0},
        FrameCase{"only an automatic frame", [](const Bytes&) { return kAutoFrame; },
                  Outcome::NoAnswer, {}, 0},
        FrameCase{"half a reply", [](const Bytes&) { return Bytes(kReply.begin(), kReply.begin() + 4); },
                  Outcome::NoAnswer, {}, 0}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST_F(RtuClientTest, StationZeroTakesTheReplyOfWhicheverStationAnswers) {
  Answer([](std::size_t, const Bytes&) { return kOtherStation; });
  const auto result = rtu.Read(0, 0x0000);
  ASSERT_EQ(result.outcome, Outcome::Ok);
  EXPECT_EQ(result.reply[0], 0x02);
}

TEST_F(RtuClientTest, AWriteEchoThatDiffersIsAMismatch) {
  Answer([](std::size_t, const Bytes& r) {
    return r[1] == 0x03 ? WithCrc("01 03 02 00 01") : WithCrc("01 06 00 04 00 0D");
  });
  const auto result = rtu.Write(1, 0x0004, 0x000C);
  EXPECT_EQ(result.outcome, Outcome::Mismatch);
}

// On a line that echoes, a write's echo equals the module's answer. After a read has shown
// the echo, the first copy is skipped; an exception behind it is the module's refusal.
TEST_F(RtuClientTest, OnAnEchoingLineAWritesRefusalIsNotTakenForItsEcho) {
  Answer([](std::size_t n, const Bytes& r) {
    return n == 0 ? Cat({r, kReply}) : Cat({r, WithCrc("01 86 03")});
  });
  ASSERT_EQ(rtu.Read(1, 0x0000).outcome, Outcome::Ok);
  EXPECT_TRUE(rtu.EchoSeen());
  const auto result = rtu.Write(1, 0x0004, 0x000C);
  EXPECT_EQ(result.outcome, Outcome::Exception);
  EXPECT_EQ(result.exceptionCode, 3);
}

TEST_F(RtuClientTest, AWriteBeforeAnyReadWaitsForASecondCopyOrARefusal) {
  // The echo and then, late, the refusal: the refusal counts.
  Answer([this](std::size_t, const Bytes& r) {
    peer->Send(r);
    peer->SendAfter(40, WithCrc("01 86 03"));
    return Bytes{};
  });
  const auto refused = rtu.Write(1, 0x0004, 0x000C);
  EXPECT_EQ(refused.outcome, Outcome::Exception);
  EXPECT_TRUE(rtu.EchoSeen());
}

TEST_F(RtuClientTest, BeforeItsFirstWriteTheClientReadsToLearnTheLineThenACopyIsTheAnswer) {
  Answer([](std::size_t, const Bytes& r) { return r[1] == 0x03 ? WithCrc("01 03 02 00 01") : r; });
  const auto start = time.Now();
  const auto result = rtu.Write(1, 0x0004, 0x000C);
  EXPECT_EQ(result.outcome, Outcome::Ok);
  EXPECT_FALSE(rtu.EchoSeen());
  ASSERT_EQ(library.Writes(1).size(), 2u);
  EXPECT_EQ(library.Writes(1)[0].bytes, client::ReadRequest(1, 0x0001));
  // The read (17 ms), then the write's copy, taken as it is in: no grace to wait.
  EXPECT_EQ(time.Now() - start, 17u + 18u);
  const auto again = time.Now();
  EXPECT_EQ(rtu.Write(1, 0x0004, 0x000C).outcome, Outcome::Ok);
  EXPECT_EQ(time.Now() - again, 18u);
}

// An echoing adapter with no module behind it: every request comes back as its own copy and
// nothing else. No write, restart or reset is ever done from that.
TEST_F(RtuClientTest, AnEchoAloneIsNeverAnAnswer) {
  Answer([](std::size_t, const Bytes& r) { return r; });
  client::RtuClient once(port, time, {.timeoutMs = std::nullopt, .retries = 0});
  const auto result = once.Write(1, 0x0025, 0x55AA);
  EXPECT_EQ(result.outcome, Outcome::NoAnswer);
  EXPECT_TRUE(result.echoOnly);
  EXPECT_TRUE(once.EchoSeen());
  EXPECT_THAT(client::Explain(result), ::testing::HasSubstr("only the request's own copy"));
  const auto read = once.Read(1, 0x0000);
  EXPECT_EQ(read.outcome, Outcome::NoAnswer);
}

// Nothing answers the learning read: the write is not sent at all.
TEST_F(RtuClientTest, AWriteToAModuleThatAnswersNoReadIsNotSent) {
  Answer([](std::size_t, const Bytes&) { return Bytes{}; });
  client::RtuClient once(port, time, {.timeoutMs = 100, .retries = 0});
  const auto result = once.Write(1, 0x0004, 0x000C);
  EXPECT_EQ(result.outcome, Outcome::NoAnswer);
  ASSERT_EQ(library.Writes(1).size(), 1u);
  EXPECT_EQ(library.Writes(1)[0].bytes[1], 0x03);
  EXPECT_EQ(client::Explain(result), "no answer to a read of the station address, so nothing was written");
}

// A slow module answers each request this long after it arrived: a reply that misses its
// try's time-out is waited out and reported, and never lands on the next register.
// A slow module answers each request this long after it arrived: a reply that misses its
// try's time-out is waited out and reported, and never lands on the next register (a retry
// asks the same question again, so an earlier try's answer is still its answer). Good up to
// two time-outs.
TEST_F(RtuClientTest, ALateReplyNeverLandsOnTheNextRegister) {
  for (const std::uint64_t lateMs : {300u, 450u, 600u, 700u, 850u, 950u}) {
    SCOPED_TRACE(lateMs);
    Answer([](std::size_t, const Bytes& r) {
      return WithCrc(std::string("01 03 02 00 ") + (r[3] == 0x00 ? "AA" : "BB"));
    }, lateMs);
    for (const int retries : {0, 1, 2}) {
      SCOPED_TRACE(retries);
      client::RtuClient c(port, time, {.timeoutMs = 500, .retries = retries});
      std::vector<client::TraceEvent::Kind> kinds;
      c.trace = [&](const client::TraceEvent& e) { kinds.push_back(e.kind); };
      for (int round = 0; round < 3; ++round) {
        const auto first = c.Read(1, 0x0000);
        const auto second = c.Read(1, 0x0001);
        if (first.Ok()) {
          EXPECT_EQ(first.Value(), 0x00AA);
        }
        if (second.Ok()) {
          EXPECT_EQ(second.Value(), 0x00BB);
        }
        if (lateMs < 500) {
          EXPECT_TRUE(first.Ok() && second.Ok());
        } else if (retries == 0) {
          EXPECT_EQ(first.outcome, Outcome::NoAnswer);
          ASSERT_TRUE(first.lateAnswerMs.has_value());
          EXPECT_GE(*first.lateAnswerMs, lateMs);
          EXPECT_THAT(client::Explain(first), ::testing::HasSubstr("after the time-out"));
        }
      }
      if (lateMs >= 500) {
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), client::TraceEvent::Kind::Late),
                  kinds.end());
      }
      time.AdvanceBy(5000);
      c.NextFrame(0);
    }
  }
}

// A module that sends each reply twice, back to back: the second copy is under way when the
// next request goes out, is complete before any answer to it could be, and is not taken.
TEST_F(RtuClientTest, ASecondCopyOfAReplyDoesNotLandOnTheNextRegister) {
  Answer([this](std::size_t, const Bytes& r) {
    const Bytes reply = WithCrc(std::string("01 03 02 00 ") + (r[3] == 0x00 ? "AA" : "BB"));
    peer->Send(reply);
    peer->SendAfter(4, reply);
    return Bytes{};
  });
  std::vector<client::TraceEvent::Kind> kinds;
  rtu.trace = [&](const client::TraceEvent& e) { kinds.push_back(e.kind); };
  EXPECT_EQ(rtu.Read(1, 0x0000).Value(), 0x00AA);
  EXPECT_EQ(rtu.Read(1, 0x0001).Value(), 0x00BB);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), client::TraceEvent::Kind::Early), kinds.end());
}

// The same module on a busy host, which looks at the line only some time after each request
// went out, when the second copy of the last reply is complete and could have been the answer
// by its timing. Once the line has shown a second copy, each request waits for the line to go
// quiet first: the copy is gone before the request, and each register gets its own value.
TEST_F(RtuClientTest, OnABusyHostASecondCopyOfAReplyIsGoneBeforeTheNextRequest) {
  Answer([this](std::size_t, const Bytes& r) {
    const Bytes reply = WithCrc("01 03 02 00 " + std::string(1, "0123456789ABCDEF"[r[3] / 16]) +
                                std::string(1, "0123456789ABCDEF"[r[3] % 16]));
    peer->Send(reply);
    peer->SendAfter(4, reply);
    return Bytes{};
  });
  EXPECT_EQ(rtu.Read(1, 0x0000).Value(), 0x0000);
  EXPECT_EQ(rtu.Read(1, 0x0001).Value(), 0x0001);  // the copy of the first reply came early
  std::uint16_t address = 2;
  for (const std::uint64_t busyMs : {0u, 12u, 14u, 16u, 18u, 20u, 25u, 40u}) {
    SCOPED_TRACE(busyMs);
    const Bytes request = client::ReadRequest(1, address);
    ASSERT_TRUE(rtu.Send(request).Ok());
    time.AdvanceBy(busyMs);
    const auto result = rtu.Await(request, rtu.TimeoutMs(request));
    // Looked at later still, the answer's own copy is in beside it: two answers, no value.
    if (busyMs >= 20 && result.outcome == Outcome::Ambiguous) {
      ++address;
      continue;
    }
    ASSERT_EQ(result.outcome, Outcome::Ok);
    EXPECT_EQ(result.Value(), address);
    ++address;
  }
}

// An automatic frame already under way when the request went out looks like a one-register
// reply, but is complete before an answer could be.
TEST_F(RtuClientTest, AFrameUnderWayWhenTheRequestWentOutIsNotItsAnswer) {
  peer->SendAfter(0, WithCrc("01 03 02 00 FD"));
  time.AdvanceBy(2);  // its first bytes are on the line
  Answer([](std::size_t, const Bytes&) { return WithCrc("01 03 02 12 34"); });
  const auto result = rtu.Read(1, 0x0021);
  EXPECT_EQ(result.outcome, Outcome::Ok);
  EXPECT_EQ(result.Value(), 0x1234);
}

// Both in by the time the client looks (a busy host, an adapter that hands over in bursts).
TEST_F(RtuClientTest, TwoFramesThatAnswerOneRequestAreAmbiguous) {
  Answer([](std::size_t, const Bytes&) {
    return Cat({WithCrc("01 03 02 00 01"), WithCrc("01 03 02 00 02")});
  });
  ASSERT_TRUE(rtu.Send(kReadTemperature).Ok());
  time.AdvanceBy(100);
  const auto result = rtu.Await(kReadTemperature, rtu.TimeoutMs(kReadTemperature));
  EXPECT_EQ(result.outcome, Outcome::Ambiguous);
  EXPECT_THAT(client::Explain(result), ::testing::HasSubstr("no value taken"));
}

TEST_F(RtuClientTest, StaleBytesAreDroppedBeforeTheRequestGoesOut) {
  peer->Send(kReply);  // a late answer to something earlier
  time.AdvanceBy(50);
  std::vector<client::TraceEvent::Kind> kinds;
  rtu.trace = [&](const client::TraceEvent& e) { kinds.push_back(e.kind); };
  Answer([](std::size_t, const Bytes&) { return WithCrc("01 03 02 01 00"); });
  const auto result = rtu.Read(1, 0x0000);
  EXPECT_EQ(result.Value(), 0x0100);
  using K = client::TraceEvent::Kind;
  EXPECT_EQ(kinds, (std::vector<K>{K::Stale, K::Sent, K::Received}));
}

TEST_F(RtuClientTest, APortThatGoesEndsTheTransactionAtOnce) {
  Answer([this](std::size_t, const Bytes&) {
    library.Unplug(1);
    return Bytes{};
  });
  const auto result = rtu.Read(1, 0x0000);
  EXPECT_EQ(result.outcome, Outcome::PortLost);
  EXPECT_EQ(result.attempts, 1);
}

TEST_F(RtuClientTest, NextFrameTakesUnaskedFramesWhole) {
  peer->SendAfter(100, kAutoFrame);
  const auto frame = rtu.NextFrame(1000);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(*frame, kAutoFrame);
  EXPECT_FALSE(rtu.NextFrame(300).has_value());
}

}  // namespace

namespace campaign {

// tw17ctl's client against the misbehaving far end of support/MisbehavingPeer, in each of its
// scenarios (the window model's campaign, tests/faults/CampaignTest, runs the same): hundreds of
// reads with a write now and then, automatic sending held off for the run as tw17ctl holds it
// (client/AutoSendHold). Register a reads 0x1000 + a, so a value taken from another register's
// reply, a late reply, an automatic frame or an echo is seen at once. Counts wrong values (an Ok
// read whose value is not its register's) and false successes (an Ok read or write the module
// never heard); both must be 0. tw17ctl's saves and log samples, whole commands over the same far
// end, are tests/cli/CtlCampaignTest.
struct Tally {
  int reads = 0, ok = 0, wrong = 0, writes = 0, writesOk = 0, falseSuccess = 0;
};

class ClientCampaign : public ::testing::TestWithParam<testsupport::Misbehaviour> {};

TEST_P(ClientCampaign, NoWrongValueAndNoFalseSuccess) {
  const testsupport::Misbehaviour& how = GetParam();
  using testsupport::MisbehavingPeer;
  testsupport::VirtualTime time{0xFFFF0000u};
  testsupport::SimSerialLibrary library{time};
  library.AddPort(1);
  MisbehavingPeer peer(time, library, 1, how, 20261231);
  client::SerialPort port{library, 1};
  ASSERT_EQ(port.Open(client::Line{}), client::OpenStatus::Opened);
  client::RtuClient c(port, time);
  client::AutoSendHold hold(c, MisbehavingPeer::kStation);
  time.AdvanceBy(500);
  std::mt19937 rng(7);
  Tally t;
  for (int i = 0; i < 300; ++i) {
    // Clear of the automatic-sending registers, which the hold looks after.
    const auto address = static_cast<std::uint16_t>(0x20 + rng() % 40);
    hold.Engage();
    const std::uint64_t heard = peer.Answered();
    if (i % 5 == 4) {
      const auto result = c.Write(MisbehavingPeer::kStation, address, static_cast<std::uint16_t>(i));
      ++t.writes;
      if (result.Ok()) {
        ++t.writesOk;
        if (peer.Answered() == heard) ++t.falseSuccess;
      }
      continue;
    }
    const auto result = c.Read(MisbehavingPeer::kStation, address);
    ++t.reads;
    if (!result.Ok()) continue;
    ++t.ok;
    if (result.Value() != MisbehavingPeer::ValueOf(address)) ++t.wrong;
    if (peer.Answered() == heard) ++t.falseSuccess;
  }
  hold.Release();
  std::printf("tw17ctl campaign %s%s: %d reads, %d answered, %d wrong values; %d writes, %d done; "
              "%d false successes\n",
              how.name, how.halfDuplex ? " (half duplex)" : "", t.reads, t.ok, t.wrong, t.writes,
              t.writesOk, t.falseSuccess);
  EXPECT_EQ(t.wrong, 0);
  EXPECT_EQ(t.falseSuccess, 0);
  if (how.echoNoModule) {
    EXPECT_EQ(t.ok + t.writesOk, 0);
  } else {
    EXPECT_GT(t.ok, t.reads / 4);
  }
  // Automatic sending held off for the run is on again at its end.
  if (how.autoSendMs > 0) {
    EXPECT_TRUE(peer.AutoSending());
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ClientCampaign, ::testing::ValuesIn(testsupport::CampaignScenarios()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name + (info.param.halfDuplex ? "_half_duplex" : "_full_duplex");
                         });

}  // namespace campaign
