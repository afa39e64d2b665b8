// The module behind a wire, in virtual nanoseconds: when each byte of an answer goes out, the
// turnaround, strict timing and the echo. The link is driven as the pty server drives it: woken
// at NextWake, then PassTo and Send.
#include "sim/WireLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using sim::HostLine;
using sim::Nanos;
using sim::Output;
using sim::Parity;
using sim::StopBits;

constexpr Nanos kStart = 1'000'000'000'000;  // 1000 s
const sim::Bytes kRead{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};

// Every byte written, with its moment and the kind of frame it belongs to.
struct Written {
  Nanos at;
  Output::Kind kind;
  std::uint8_t byte;
};

class RecordingSink final : public sim::OutboundWire::Sink {
 public:
  Nanos now = 0;
  std::vector<Written> bytes;
  bool Begin(const Output&) override { return true; }
  bool Write(const Output& output, std::span<const std::uint8_t> piece) override {
    for (std::uint8_t b : piece) bytes.push_back({now, output.kind, b});
    return true;
  }
  void End(const Output&) override {}
};

struct Rig {
  explicit Rig(sim::ModuleConfig config = {}, sim::WireLink::Options options = {})
      : model(config, static_cast<std::uint32_t>(kStart / 1'000'000)),
        link(model, options, kStart, log) {}

  // Wakes the link at every moment it asks for, up to end.
  void RunUntil(Nanos end) {
    while (now < end) {
      now = std::clamp(link.NextWake(), now + 1, end);
      link.PassTo(now);
      sink.now = now;
      link.Send(now, sink);
    }
  }
  void Hear(const sim::Bytes& bytes, Nanos at, const HostLine& host) {
    RunUntil(at);
    link.Hear(bytes, at, host);
    sink.now = at;
    link.Send(at, sink);
  }
  // The moments of the bytes of one kind, relative to kStart.
  std::vector<Nanos> TimesOf(Output::Kind kind) const {
    std::vector<Nanos> times;
    for (const Written& w : sink.bytes) {
      if (w.kind == kind) times.push_back(w.at - kStart);
    }
    return times;
  }

  std::ostringstream log;
  sim::Tw17Model model;
  sim::WireLink link;
  RecordingSink sink;
  Nanos now = kStart;
};

HostLine Host(std::int32_t baud, std::optional<Parity> parity = Parity::None, int stopBits = 1) {
  return HostLine{baud, 8, parity, stopBits};
}

// A character of `bits` at `baud`, as TimingOf computes it.
Nanos Character(int bits, std::int32_t baud) { return bits * 1'000'000'000LL / baud; }

TEST(WireLink, AnAnswerFollowsTheRequestsLastByteAfterTheTurnaroundAtTheModulesPace) {
  struct Case {
    const char* what;
    sim::ModuleConfig module;
    HostLine host;
    Nanos request;   // a character of the tool's
    Nanos answer;    // a character of the module's
    Nanos turnaround;
  } cases[] = {
      {"9600 8N1", {}, Host(9600), Character(10, 9600), Character(10, 9600),
       Character(10, 9600) * 7 / 2},
      // The pty shows no parity: the module's own is taken for the tool's bytes too.
      {"9600 8E1, parity unseen", {.parity = Parity::Even}, Host(9600, std::nullopt),
       Character(11, 9600), Character(11, 9600), Character(11, 9600) * 7 / 2},
      // The tool sends with one stop bit, the module answers with two.
      {"9600 8N2 against 8N1", {.stop = StopBits::Two}, Host(9600), Character(10, 9600),
       Character(11, 9600), Character(11, 9600) * 7 / 2},
      {"300 8N1", {.baudIndex = *sim::BaudIndexOf(300)}, Host(300), Character(10, 300),
       Character(10, 300), Character(10, 300) * 7 / 2},
      {"115200 8N1: t3.5 is 1.75 ms", {.baudIndex = *sim::BaudIndexOf(115200)}, Host(115200),
       Character(10, 115200), Character(10, 115200), 1'750'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(c.module);
    rig.Hear(kRead, kStart, c.host);
    rig.RunUntil(kStart + 1'000'000'000);
    const std::vector<Nanos> times = rig.TimesOf(Output::Kind::Reply);
    ASSERT_EQ(times.size(), 7U);
    const Nanos lastRequestByte = 8 * c.request;
    for (std::size_t i = 0; i < times.size(); ++i) {
      EXPECT_EQ(times[i], lastRequestByte + c.turnaround + static_cast<Nanos>(i + 1) * c.answer)
          << "byte " << i;
    }
    EXPECT_EQ(rig.sink.bytes[0].byte, 0x01);
    EXPECT_EQ(rig.sink.bytes[1].byte, 0x03);
  }
}

TEST(WireLink, TheReplyDelayComesOnTopOfTheTurnaround) {
  Rig rig({}, {.replyDelayMs = 50});
  rig.Hear(kRead, kStart, Host(9600));
  rig.RunUntil(kStart + 1'000'000'000);
  const std::vector<Nanos> times = rig.TimesOf(Output::Kind::Reply);
  ASSERT_EQ(times.size(), 7U);
  const Nanos c = Character(10, 9600);
  EXPECT_EQ(times[0], 8 * c + c * 7 / 2 + 50'000'000 + c);
}

// A request in two pieces: 3 bytes, then the other 5 after a silence on the wire.
TEST(WireLink, StrictTimingDropsARequestBrokenByMoreThanOnePointFiveCharacters) {
  struct Case {
    std::int32_t baud;
    Nanos silence;
    bool strict;
    bool answered;
  };
  const Nanos c = Character(10, 9600);
  const Nanos fast = Character(10, 115200);
  const Case cases[] = {
      {9600, 2 * c, false, true},         // the model's own framing takes it
      {9600, 2 * c, true, false},         // more than t1.5
      {9600, c, true, true},              // within t1.5
      {115200, 500'000, true, true},      // above 19200 t1.5 is 750 us, not 1.5 characters
      {115200, 1'000'000, true, false},
      {115200, 1'000'000, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.baud) + " baud, " + std::to_string(k.silence) + " ns, " +
                 (k.strict ? "strict" : "lenient"));
    Rig rig({.baudIndex = *sim::BaudIndexOf(k.baud)}, {.strictTiming = k.strict});
    const Nanos character = k.baud == 9600 ? c : fast;
    rig.Hear(sim::Bytes(kRead.begin(), kRead.begin() + 3), kStart, Host(k.baud));
    rig.Hear(sim::Bytes(kRead.begin() + 3, kRead.end()), kStart + 3 * character + k.silence,
             Host(k.baud));
    rig.RunUntil(kStart + 500'000'000);
    EXPECT_EQ(rig.TimesOf(Output::Kind::Reply).size(), k.answered ? 7U : 0U);
    EXPECT_EQ(rig.log.str().find("rx dropped (a silence of ") != std::string::npos, !k.answered)
        << rig.log.str();
    // A whole request is answered in every case.
    rig.sink.bytes.clear();
    rig.Hear(kRead, kStart + 500'000'000, Host(k.baud));
    rig.RunUntil(kStart + 1'000'000'000);
    EXPECT_EQ(rig.TimesOf(Output::Kind::Reply).size(), 7U);
  }
}

TEST(WireLink, TheEchoGoesBackAtTheToolsPaceBeforeTheAnswerAndAlsoAtAnotherRate) {
  const Nanos c = Character(10, 9600);
  {
    Rig rig({}, {.echo = true});
    rig.Hear(kRead, kStart, Host(9600));
    rig.RunUntil(kStart + 1'000'000'000);
    const std::vector<Nanos> echo = rig.TimesOf(Output::Kind::Echo);
    ASSERT_EQ(echo.size(), 8U);
    for (std::size_t i = 0; i < echo.size(); ++i) {
      EXPECT_EQ(echo[i], static_cast<Nanos>(i + 1) * c);
    }
    EXPECT_EQ(rig.sink.bytes[7].byte, 0x0A);
    const std::vector<Nanos> reply = rig.TimesOf(Output::Kind::Reply);
    ASSERT_EQ(reply.size(), 7U);
    EXPECT_EQ(reply[0], 8 * c + c * 7 / 2 + c);
  }
  {
    // The tool at 19200 against a module at 9600: the module hears nothing, the echo comes at
    // the tool's rate.
    Rig rig({}, {.echo = true});
    rig.Hear(kRead, kStart, Host(19200));
    rig.RunUntil(kStart + 1'000'000'000);
    const std::vector<Nanos> echo = rig.TimesOf(Output::Kind::Echo);
    ASSERT_EQ(echo.size(), 8U);
    EXPECT_EQ(echo.back(), 8 * Character(10, 19200));
    EXPECT_TRUE(rig.TimesOf(Output::Kind::Reply).empty());
    EXPECT_NE(rig.log.str().find("rx ignored (tool at 19200"), std::string::npos) << rig.log.str();
  }
}

TEST(WireLink, PiecesWrittenFasterThanTheWireQueueBehindEachOther) {
  // Two requests written at once: the second is heard after the first's 8 characters, and
  // its answer follows the first answer on the wire.
  const Nanos c = Character(10, 9600);
  Rig rig;
  rig.Hear(kRead, kStart, Host(9600));
  rig.Hear(kRead, kStart, Host(9600));
  rig.RunUntil(kStart + 1'000'000'000);
  const std::vector<Nanos> reply = rig.TimesOf(Output::Kind::Reply);
  ASSERT_EQ(reply.size(), 14U);
  EXPECT_EQ(reply[0], 8 * c + c * 7 / 2 + c);
  // The second request ends at 16 characters; its answer may begin t3.5 later, but the first
  // answer holds the wire until 8 + 3.5 + 7 characters.
  EXPECT_EQ(reply[7], std::max(16 * c + c * 7 / 2, 8 * c + c * 7 / 2 + 7 * c) + c);
}

}  // namespace
