// The module model in model time. Expected frames are written out by hand; where a test builds a
// frame itself, its CRC comes from the bitwise reference below, not from the codec.
#include "sim/Tw17Model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using sim::Bytes;
using sim::Output;
using sim::Tw17Model;

// Bitwise CRC-16 as Modbus RTU uses it: start at 0xFFFF, XOR each byte into the low end, then
// shift right eight times, folding in 0xA001 whenever a 1 falls out. The tests rest on this
// function, so it must stay independent of the model's own code. Empty data gives 0xFFFF.
std::uint16_t ReferenceCrc(const Bytes& data) {
  std::uint32_t reg = 0xFFFF;
  for (std::uint8_t b : data) {
    reg ^= b;
    for (int i = 0; i < 8; ++i) reg = (reg & 1U) != 0 ? (reg >> 1) ^ 0xA001U : reg >> 1;
  }
  return static_cast<std::uint16_t>(reg);
}

// Reads pieces separated by white space, each one byte in hex. A piece such as "0102" would lose
// its high digits in the cast and become 02, so keep the spaces. std::stoul throws on text that is
// not a number, which fails the test at once.
Bytes Hex(const std::string& text) {
  Bytes bytes;
  std::istringstream in(text);
  std::string piece;
  while (in >> piece) bytes.push_back(static_cast<std::uint8_t>(std::stoul(piece, nullptr, 16)));
  return bytes;
}

// The leading bytes with the reference CRC appended, low byte first.
Bytes WithCrc(const std::string& text) {
  Bytes frame = Hex(text);
  // Must be computed before the first push_back, or the CRC would cover its own low byte.
  const std::uint16_t crc = ReferenceCrc(frame);
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  return frame;
}

// Splits off the last two bytes as the CRC, low byte first, and recomputes it over the rest. A
// frame needs at least one body byte besides the CRC, so anything under three bytes is refused
// before the iterators are formed.
bool ReferenceCrcOk(const Bytes& frame) {
  if (frame.size() < 3) return false;
  const Bytes body(frame.begin(), frame.end() - 2);
  const std::uint16_t crc = ReferenceCrc(body);
  return frame[frame.size() - 2] == (crc & 0xFF) && frame.back() == (crc >> 8);
}

// Gives upper-case digits, one space between bytes and none at the end. The expected frames are
// compared as strings, so this format must match the literals in the tests; Hex turns the text
// back into the same bytes.
std::string HexOf(const Bytes& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) text += ' ';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0xF];
  }
  return text;
}

// Keeps just the bytes of each output, in order. Tests that care about the line settings or the
// kind of an output look at the Output itself.
std::vector<std::string> Frames(const std::vector<Output>& outputs) {
  std::vector<std::string> frames;
  for (const Output& o : outputs) frames.push_back(HexOf(o.frame));
  return frames;
}

// A model with its own clock, so each test reads as a sequence of moments.
struct Module {
  // The clock and the model start from the same tick, so the model's power-up falls at the value
  // of now. Windows and intervals in the tests are counted from there.
  explicit Module(sim::ModuleConfig config = {}, std::uint32_t start = 1000)
      : now(start), model(config, start) {}

  // Does not move the clock: all the bytes arrive at the moment now, and calls without a Wait
  // between them are one unbroken stream to the model.
  std::vector<Output> Send(const Bytes& bytes) { return model.Receive(bytes, now); }
  std::vector<std::string> Ask(const std::string& text) { return Frames(Send(Hex(text))); }
  // Moves the clock first, then lets the model catch up and return what fell due. A test that adds
  // to now directly leaves the model unaware of the new time until its next Send or Wait.
  std::vector<Output> Wait(std::uint32_t ms) {
    now += ms;
    return model.Advance(now);
  }
  // Looks at the register from inside, without a frame, so it works whatever station or line the
  // module is on and leaves the receive buffer alone.
  std::uint16_t Reg(std::uint16_t address) { return model.Register(address).value(); }

  std::uint32_t now;
  Tw17Model model;
};

using Replies = std::vector<std::string>;

TEST(ModelReferenceFrames, HandWrittenFramesCarryTheReferenceCrc) {
  // Guards the vectors used below against a typing slip.
  for (const char* frame : {"01 03 00 00 00 01 84 0A", "01 03 02 00 FD 79 C5", "01 06 00 04 FF FB C8 78",
                            "01 83 02 C0 F1", "01 86 02 C3 A1", "00 03 00 00 00 05 84 18",
                            "01 03 02 F8 00 FB 84", "01 03 02 00 10 B9 88", "01 03 00 11 00 01 D4 0F",
                            "01 03 00 04 00 01 C5 CB", "01 03 00 01 00 01 D5 CA", "01 03 00 07 00 01 35 CB",
                            "01 03 02 00 0A 38 43", "01 03 00 05 00 01 94 0B", "01 03 02 00 01 79 84",
                            "01 03 02 00 05 78 47", "01 03 02 00 00 B8 44", "01 03 02 FF FB B8 37"}) {
    EXPECT_TRUE(ReferenceCrcOk(Hex(frame))) << frame;
  }
}

// Reads the temperature, then writes a correction to register 4 that makes the next reading a
// known number, so that a whole temperature reply can be compared with a literal.
TEST(ModelRead, TemperatureReplyWithCorrectionGivesTheHandWrittenFrame) {
  Module m;
  const Replies first = m.Ask("01 03 00 00 00 01 84 0A");
  ASSERT_EQ(first.size(), 1U);
  const Bytes reply = Hex(first[0]);
  ASSERT_EQ(reply.size(), 7U);
  EXPECT_TRUE(ReferenceCrcOk(reply));
  EXPECT_EQ(HexOf(Bytes(reply.begin(), reply.begin() + 3)), "01 03 02");
  // Registers travel high byte first and the unit is a tenth of a degree: 00 FD is 253, or 25.3
  // degrees.
  const int raw = reply[3] * 256 + reply[4];
  EXPECT_GE(raw, 230);  // about 25 degrees at power-up
  EXPECT_LE(raw, 270);

  // Correct the sensor so that it reads 25.3 before the next measurement.
  const Replies echo = m.Ask(HexOf(WithCrc("01 06 00 04 00 " + HexOf({static_cast<std::uint8_t>(253 - raw)}))));
  ASSERT_EQ(echo.size(), 1U);
  // No time passes between the two reads, so the correction alone changes the value. A first
  // reading of 250 gets a correction of 3, and the reply then carries 253 as 00 FD.
  EXPECT_EQ(m.Ask("01 03 00 00 00 01 84 0A"), Replies{"01 03 02 00 FD 79 C5"});
}

TEST(ModelRead, ConfigurationRegistersGiveTheHandWrittenReplies) {
  Module m;
  struct Case {
    std::uint16_t address;
    const char* reply;
  };
  // Station 1, baud index 5, sensor K, auto-send off, interval 10, protocol 0.
  for (const Case& c : {Case{0x0001, "01 03 02 00 01 79 84"}, Case{0x0003, "01 03 02 00 05 78 47"},
                        Case{0x0007, "01 03 02 00 10 B9 88"}, Case{0x000E, "01 03 02 00 00 B8 44"},
                        Case{0x000F, "01 03 02 00 0A 38 43"}, Case{0x0010, "01 03 02 00 00 B8 44"}}) {
    // Only the low address byte comes from the case, the high one being fixed at 00, so a case at
    // 0x0100 or above would need a different request.
    const std::string request = HexOf(WithCrc("01 03 00 " + HexOf({static_cast<std::uint8_t>(c.address)}) + " 00 01"));
    EXPECT_EQ(m.Ask(request), Replies{c.reply}) << std::hex << c.address;
  }
}

// FF FB is -5 in two's complement, half a degree down. The read gives the same bits back, so the
// sign survives storage.
TEST(ModelWrite, EchoesAndStores) {
  Module m;
  EXPECT_EQ(m.Ask("01 06 00 04 FF FB C8 78"), Replies{"01 06 00 04 FF FB C8 78"});
  EXPECT_EQ(m.Ask("01 03 00 04 00 01 C5 CB"), Replies{"01 03 02 FF FB B8 37"});
}

// Writes a legal value to each listed register over the wire and reads it back the same way. A
// fresh module per case keeps one setting from affecting the next.
TEST(ModelWrite, EveryWritableRegisterReadsBackWhatWasWritten) {
  struct Case {
    std::uint16_t address;
    std::uint16_t value;
  };
  const Case cases[] = {
      {0x0001, 17},   {0x0003, 6},    {0x0004, 0xFF80}, {0x0006, 0x007F}, {0x0007, 0x1E},
      {0x0008, 2},    {0x0009, 1},    {0x000E, 1},      {0x000F, 255},    {0x0010, 1},
      {0x010A, 1},    {0x010B, 4},    {0x010C, 200},    {0x010D, 3},      {0x010E, 64},
      {0x01A4, 0xFFFF}, {0x021C, 0x03E8}, {0x0230, 0xFF9C},
  };
  for (const Case& c : cases) {
    Module m;
    const Bytes write = WithCrc("01 06 " + HexOf({static_cast<std::uint8_t>(c.address >> 8),
                                                  static_cast<std::uint8_t>(c.address),
                                                  static_cast<std::uint8_t>(c.value >> 8),
                                                  static_cast<std::uint8_t>(c.value)}));
    EXPECT_EQ(Frames(m.Send(write)), Replies{HexOf(write)}) << std::hex << c.address;
    // Still addressed to station 1, even in the case that has just written 17 to the station
    // register: a new station waits for a restart.
    const Bytes read = WithCrc("01 03 " + HexOf({static_cast<std::uint8_t>(c.address >> 8),
                                                 static_cast<std::uint8_t>(c.address)}) + " 00 01");
    const Bytes expected = WithCrc("01 03 02 " + HexOf({static_cast<std::uint8_t>(c.value >> 8),
                                                        static_cast<std::uint8_t>(c.value)}));
    EXPECT_EQ(Frames(m.Send(read)), Replies{HexOf(expected)}) << std::hex << c.address;
  }
}

// Each case sends a value just outside what the register takes, or a wrong guard word, and expects
// exception 03 with the register as it was. 0x55AA is the word that restarts through 0x0025, yet
// at 0x0109 it is refused.
TEST(ModelWrite, ValuesARegisterDoesNotTakeGetExceptionThreeAndChangeNothing) {
  struct Case {
    const char* what;
    std::uint16_t address;
    std::uint16_t value;
  };
  const Case cases[] = {
      {"station 0", 0x0001, 0},         {"station 248", 0x0001, 248},   {"baud index 12", 0x0003, 12},
      {"stop index 3", 0x0008, 3},      {"parity 3", 0x0009, 3},        {"sensor code 0x1F", 0x0007, 0x1F},
      {"interval 0", 0x000F, 0},        {"interval 300", 0x000F, 300},  {"protocol 0xFF", 0x0010, 0xFF},
      {"auto-send 2", 0x000E, 2},       {"restart 0x1234", 0x0025, 0x1234}, {"reset 0x55AA", 0x0109, 0x55AA},
  };
  for (const Case& c : cases) {
    Module m;
    // Taken before the write, so the test needs no table of power-up values.
    const auto before = m.Reg(c.address);
    const Bytes write = WithCrc("01 06 " + HexOf({static_cast<std::uint8_t>(c.address >> 8),
                                                  static_cast<std::uint8_t>(c.address),
                                                  static_cast<std::uint8_t>(c.value >> 8),
                                                  static_cast<std::uint8_t>(c.value)}));
    EXPECT_EQ(Frames(m.Send(write)), Replies{HexOf(WithCrc("01 86 03"))}) << c.what;
    EXPECT_EQ(m.Reg(c.address), before) << c.what;
    // Matters for the restart case: a wrong guard must not start a boot. The clock has not moved,
    // so the reset window is still open and the refusal of 0x55AA comes from its value.
    EXPECT_FALSE(m.model.Rebooting()) << c.what;
  }
}

// An exception reply carries the function code with its top bit set: 03 comes back as 83, 06 as
// 86, 10 as 90. The byte after it is the reason: 01 function, 02 register, 03 value or count.
TEST(ModelExceptions, UnknownAndReadOnlyRegistersAndOtherFunctions) {
  Module m;
  // A register the module does not have.
  EXPECT_EQ(m.Ask("01 03 00 11 00 01 D4 0F"), Replies{"01 83 02 C0 F1"});
  // A block that runs past the last register of a run.
  EXPECT_EQ(m.Ask(HexOf(WithCrc("01 03 00 10 00 02"))), Replies{"01 83 02 C0 F1"});
  // Read-only: the temperature and the hardware ID.
  EXPECT_EQ(m.Ask(HexOf(WithCrc("01 06 00 00 01 00"))), Replies{"01 86 02 C3 A1"});
  EXPECT_EQ(m.Ask(HexOf(WithCrc("01 06 00 21 12 34"))), Replies{"01 86 02 C3 A1"});
  // Counts of 0 and 126.
  EXPECT_EQ(m.Ask(HexOf(WithCrc("01 03 00 00 00 00"))), Replies{HexOf(WithCrc("01 83 03"))});
  // 126 registers from 0 would also run over the missing register 0x0011, which by itself gives
  // exception 02. The expected 03 shows that the count is judged before the addresses.
  EXPECT_EQ(m.Ask(HexOf(WithCrc("01 03 00 00 00 7E"))), Replies{HexOf(WithCrc("01 83 03"))});
  // Function 04 has no length rule here: it is a frame once the line falls silent.
  EXPECT_TRUE(m.Send(WithCrc("01 04 00 00 00 01")).empty());
  EXPECT_EQ(Frames(m.Wait(10)), Replies{HexOf(WithCrc("01 84 01"))});
  // Function 10 is handled like 04: nothing comes back at first, and the refusal follows once the
  // line has been silent.
  EXPECT_EQ(Frames(m.Send(WithCrc("01 10 00 04 00 01 02 00 05"))), Replies{});
  EXPECT_EQ(Frames(m.Wait(10)), Replies{HexOf(WithCrc("01 90 01"))});
}

TEST(ModelAddressing, StationZeroIsAnsweredOtherStationsAndBadCrcAreNot) {
  sim::ModuleConfig config;
  config.station = 7;
  Module m(config);
  // The detector's probe: five registers from 0, answered with the module's own address.
  const Replies probe = m.Ask("00 03 00 00 00 05 84 18");
  ASSERT_EQ(probe.size(), 1U);
  const Bytes reply = Hex(probe[0]);
  // Three bytes of header, five registers of two bytes and two of CRC make 15.
  ASSERT_EQ(reply.size(), 15U);
  EXPECT_TRUE(ReferenceCrcOk(reply));
  EXPECT_EQ(HexOf(Bytes(reply.begin(), reply.begin() + 3)), "07 03 0A");
  // Bytes 5 to 12 are registers 1 to 4: station 7, 0, baud index 5, correction 0. Register 0 in
  // bytes 3 and 4 is left out because the temperature varies.
  EXPECT_EQ(HexOf(Bytes(reply.begin() + 5, reply.begin() + 13)), "00 07 00 00 00 05 00 00");
  // A write to station 0 is echoed as sent.
  EXPECT_EQ(m.Ask(HexOf(WithCrc("00 06 00 0F 00 14"))), Replies{HexOf(WithCrc("00 06 00 0F 00 14"))});
  EXPECT_EQ(m.Reg(0x000F), 20);

  EXPECT_EQ(m.Ask(HexOf(WithCrc("07 03 00 01 00 01"))), Replies{HexOf(WithCrc("07 03 02 00 07"))});
  EXPECT_EQ(m.Ask("01 03 00 00 00 01 84 0A"), Replies{});              // station 1
  Bytes badCrc = WithCrc("07 06 00 0F 00 1E");
  // One flipped bit spoils the CRC of a write that would otherwise set the interval to 30. It must
  // stay at the 20 written before, with no exception sent, not even after silence.
  badCrc.back() ^= 0x01;
  EXPECT_TRUE(m.Send(badCrc).empty());
  EXPECT_EQ(m.Reg(0x000F), 20);
  EXPECT_TRUE(m.Wait(50).empty());
}

// Sends requests in awkward pieces and expects the same answers as for whole ones. The seven gaps
// of 1 ms are shorter than the silence that ends a frame.
TEST(ModelDelimiting, ByteByByteGarbageFirstAndTwoFramesInOneChunk) {
  Module m;
  const Bytes request = Hex("01 03 00 01 00 01 D5 CA");
  for (std::size_t i = 0; i + 1 < request.size(); ++i) {
    EXPECT_TRUE(m.Send(Bytes{request[i]}).empty());
    m.now += 1;  // one byte at 9600 baud
  }
  EXPECT_EQ(Frames(m.Send(Bytes{request.back()})), Replies{"01 03 02 00 01 79 84"});

  // Noise in front of a request: the length rule fails on the CRC and resyncs byte by byte.
  Bytes noisy = Hex("FF 01 03 00");
  // The noise holds a false start: 01 03 00 together with the first five bytes of the request has
  // the length of a read but a wrong CRC. The model must give up one byte at a time, or it would
  // swallow the real request.
  noisy.insert(noisy.end(), request.begin(), request.end());
  EXPECT_EQ(Frames(m.Send(noisy)), Replies{"01 03 02 00 01 79 84"});

  // Two requests back to back are two answers.
  Bytes two = request;
  const Bytes second = Hex("01 03 00 07 00 01 35 CB");
  two.insert(two.end(), second.begin(), second.end());
  // The extra parentheses keep the preprocessor from taking the comma inside the braces as one
  // between macro arguments.
  EXPECT_EQ(Frames(m.Send(two)), (Replies{"01 03 02 00 01 79 84", "01 03 02 00 10 B9 88"}));
}

// Cuts a request in two with a gap between the parts. Gaps of 1 and 3 ms leave it whole; from 5 ms
// on the head is thrown away and the tail alone gets no answer, even when just the last byte was
// missing.
TEST(ModelDelimiting, SilenceDiscardsAPartialFrame) {
  const Bytes request = Hex("01 03 00 01 00 01 D5 CA");
  struct Case {
    std::size_t headBytes;
    std::uint32_t gapMs;
    bool answered;
  };
  // 3.5 characters at 9600 baud are about 3.6 ms.
  for (const Case& c : {Case{5, 1, true}, Case{5, 3, true}, Case{5, 5, false}, Case{5, 100, false},
                        Case{1, 3, true}, Case{1, 5, false}, Case{7, 5, false}}) {
    Module m;
    const Bytes head(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(c.headBytes));
    const Bytes tail(request.begin() + static_cast<std::ptrdiff_t>(c.headBytes), request.end());
    EXPECT_TRUE(m.Send(head).empty());
    m.Wait(c.gapMs);
    EXPECT_EQ(m.Send(tail).size(), c.answered ? 1U : 0U) << c.headBytes << " then " << c.gapMs << " ms";
    // This silence also clears a tail that stayed in the buffer, so that the request below starts
    // on an empty one.
    EXPECT_TRUE(m.Wait(10).empty());
    // Whatever happened, the next whole request is answered.
    EXPECT_EQ(Frames(m.Send(request)), Replies{"01 03 02 00 01 79 84"}) << c.headBytes;
  }
}

// DropFrameInMaking hands back the bytes it removes and leaves the buffer empty; with nothing
// buffered it returns nothing.
TEST(ModelDelimiting, DroppingTheFrameInTheMakingForgetsItsBytesOnly) {
  const Bytes request = Hex("01 03 00 01 00 01 D5 CA");
  Module m;
  EXPECT_TRUE(m.Send(Bytes(request.begin(), request.begin() + 3)).empty());
  EXPECT_EQ(m.model.BufferedBytes(), 3U);
  EXPECT_EQ(m.model.DropFrameInMaking(), Hex("01 03 00"));
  EXPECT_EQ(m.model.BufferedBytes(), 0U);
  // The rest alone is no request, and what follows is answered as ever.
  EXPECT_TRUE(m.Send(Bytes(request.begin() + 3, request.end())).empty());
  // The five orphaned bytes are closed by silence and dropped here. Without the wait they would
  // stand in front of the next request.
  m.Wait(10);
  EXPECT_EQ(Frames(m.Send(request)), Replies{"01 03 02 00 01 79 84"});
  EXPECT_TRUE(m.model.DropFrameInMaking().empty());
}

// The wait is counted from the present moment and must be exact: one millisecond less gives
// nothing, the last one brings the answer. The lower bound of 1 matters too, since wait - 1 is
// unsigned and would wrap at 0.
TEST(ModelDelimiting, NextEventTellsWhenASilentFrameCloses) {
  Module m;
  EXPECT_TRUE(m.Send(WithCrc("01 2B 0E 01 00")).empty());
  const std::uint32_t wait = m.model.MsUntilNextEvent();
  EXPECT_GE(wait, 1U);
  EXPECT_LE(wait, 5U);
  EXPECT_TRUE(m.Wait(wait - 1).empty());
  EXPECT_EQ(Frames(m.Wait(1)), Replies{HexOf(WithCrc("01 AB 01"))});
}

TEST(ModelDelimiting, TheFrameSinkHearsWholeFramesOfAnyStationAndNothingElse) {
  Module m;
  std::vector<std::string> heard;
  // The bytes are turned into text inside the callback, so nothing refers to the span after the
  // call.
  m.model.OnFrame([&](std::span<const std::uint8_t> f) { heard.push_back(HexOf(Bytes(f.begin(), f.end()))); });
  Bytes badCrc = WithCrc("01 03 00 00 00 01");
  badCrc.back() ^= 0x01;
  EXPECT_TRUE(m.Send(badCrc).empty());
  // Noise and a request for station 2 split across two calls.
  EXPECT_TRUE(m.Send(Hex("FF 01 03 00 02 03")).empty());
  // The noise contains 01 03 00 02 03, which with the next bytes looks like a read but fails the
  // CRC. Resyncing then finds 02 03 00 00 00 01 84 39. The sink hears it, though station 1 sends
  // no answer to it.
  EXPECT_TRUE(m.Send(Hex("00 00 00 01 84 39")).empty());
  // A frame closed by silence is heard when the silence closes it.
  EXPECT_TRUE(m.Send(WithCrc("01 2B 0E 01 00")).empty());
  // The 2B frame is in the buffer by now but not in the list, because only silence can end it.
  EXPECT_EQ(heard, (std::vector<std::string>{"02 03 00 00 00 01 84 39"}));
  EXPECT_EQ(m.Wait(10).size(), 1U);
  EXPECT_EQ(heard, (std::vector<std::string>{"02 03 00 00 00 01 84 39", HexOf(WithCrc("01 2B 0E 01 00"))}));
}

// Random noise with no right-CRC frame hidden in it, so that only the frame after it can answer.
Bytes CleanNoise(std::mt19937& rng, std::size_t length, const Bytes& frame) {
  // Draws fresh noise until no start inside it gives a valid frame. With length 0 the check has
  // nothing to look at and the empty noise is returned at once.
  while (true) {
    Bytes noise(length);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    Bytes all = noise;
    all.insert(all.end(), frame.begin(), frame.end());
    bool clean = true;
    for (std::size_t i = 0; i < noise.size() && clean; ++i) {
      // Two ways a false frame could arise from each start: all the bytes to the end, as silence
      // would close them, and the next eight, as the length rule would cut a read or a write.
      const Bytes tail(all.begin() + static_cast<std::ptrdiff_t>(i), all.end());
      const Bytes request(all.begin() + static_cast<std::ptrdiff_t>(i),
                          all.begin() + static_cast<std::ptrdiff_t>(std::min(i + 8, all.size())));
      clean = !ReferenceCrcOk(tail) && !(request.size() == 8 && ReferenceCrcOk(request));
    }
    if (clean) return noise;
  }
}

// Puts noise of many lengths before a 7-byte frame, among them lengths around the eight bytes of a
// request and totals of 256 to 258 bytes. The fixed seed makes each run use the same noise.
TEST(ModelDelimiting, AFrameClosedBySilenceIsFoundBehindNoiseOfAnyLength) {
  // An unknown function: delimited only by silence, answered with exception 01.
  const Bytes frame = WithCrc("01 2B 0E 01 00");
  const std::string answer = HexOf(WithCrc("01 AB 01"));
  std::mt19937 rng(17);
  for (std::size_t length : {0U, 1U, 2U, 7U, 8U, 9U, 100U, 249U, 250U, 251U, 300U, 1000U}) {
    Module m;
    Bytes bytes = CleanNoise(rng, length, frame);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    EXPECT_TRUE(m.Send(bytes).empty()) << length;
    // With 1000 bytes of noise the buffer cannot hold everything, so old bytes must go while the
    // frame at the end survives.
    EXPECT_LE(m.model.BufferedBytes(), sim::kMaxFrameBytes);
    EXPECT_EQ(Frames(m.Wait(10)), Replies{answer}) << length << " bytes of noise first";
    EXPECT_EQ(m.model.BufferedBytes(), 0U);
  }
}

// Feeds 1,048,576 bytes or slightly more, in chunks of 1 to 64, and records the fullest the buffer
// gets.
TEST(ModelDelimiting, AMebibyteOfNoiseStaysBoundedAndTheNextRequestIsAnswered) {
  Module m;
  std::mt19937 rng(5);
  std::size_t sent = 0;
  std::size_t most = 0;
  while (sent < (1U << 20)) {
    // Never a 03 or 06 anywhere, so nothing is ever delimited by length; the gaps are far
    // below the silence, so nothing closes either.
    Bytes chunk(1 + rng() % 64);
    for (auto& b : chunk) {
      // Draws again until the byte is neither 03 nor 06, the function codes that have a length
      // rule.
      do b = static_cast<std::uint8_t>(rng()); while (b == 0x03 || b == 0x06);
    }
    EXPECT_TRUE(m.Send(chunk).empty());
    most = std::max(most, m.model.BufferedBytes());
    sent += chunk.size();
    m.now += rng() % 2;  // 0 or 1 ms
    ASSERT_TRUE(m.model.Advance(m.now).empty());
  }
  // Equality, not just an upper bound: the buffer really fills to its limit, so the run does
  // exercise the cutting.
  EXPECT_EQ(most, sim::kMaxFrameBytes);
  m.Wait(10);  // silence: the last bytes are judged (and, being noise, dropped)
  EXPECT_EQ(m.model.BufferedBytes(), 0U);
  EXPECT_EQ(m.Ask("01 03 00 01 00 01 D5 CA"), Replies{"01 03 02 00 01 79 84"});

  // One big call is cut the same way.
  Bytes big(100000, 0xFF);
  const Bytes request = Hex("01 03 00 01 00 01 D5 CA");
  big.insert(big.end(), request.begin(), request.end());
  // The request comes in the same call as 100,000 bytes of FF, with no silence between, and is
  // answered without waiting.
  EXPECT_EQ(Frames(m.Send(big)), Replies{"01 03 02 00 01 79 84"});
  EXPECT_LE(m.model.BufferedBytes(), sim::kMaxFrameBytes);
}

// Writes new line settings and a new station, and follows the module through the restart.
// Registers hold the new values at once; ActiveStation and ActiveLine change when the boot ends.
TEST(ModelRestart, NewStationAndLineTakeEffectOnlyAfterTheReboot) {
  Module m;
  EXPECT_EQ(m.Ask(HexOf(WithCrc("01 06 00 01 00 05"))).size(), 1U);
  // Still sent to station 1, although the station register already holds 5. The writes that follow
  // depend on this too.
  EXPECT_EQ(m.Ask(HexOf(WithCrc("01 06 00 03 00 06"))).size(), 1U);  // 19200
  EXPECT_EQ(m.Ask(HexOf(WithCrc("01 06 00 09 00 02"))).size(), 1U);  // even
  EXPECT_EQ(m.Ask(HexOf(WithCrc("01 06 00 08 00 02"))).size(), 1U);  // 2 stop bits
  EXPECT_EQ(m.Ask(HexOf(WithCrc("01 06 01 0A 00 01"))).size(), 1U);  // setting mode
  // Stored and read back at once, but still answering as station 1 at 9600 8N1.
  EXPECT_EQ(m.Ask(HexOf(WithCrc("01 03 00 01 00 01"))), Replies{HexOf(WithCrc("01 03 02 00 05"))});
  EXPECT_EQ(m.model.ActiveLine(), (sim::LineSettings{9600, sim::Parity::None, sim::StopBits::One}));

  const std::vector<Output> echo = m.Send(WithCrc("01 06 00 25 55 AA"));
  // The echo of the restart command leaves on the old line settings, while the model already
  // counts as rebooting.
  ASSERT_EQ(echo.size(), 1U);
  EXPECT_EQ(HexOf(echo[0].frame), HexOf(WithCrc("01 06 00 25 55 AA")));
  EXPECT_EQ(echo[0].line, (sim::LineSettings{9600, sim::Parity::None, sim::StopBits::One}));
  EXPECT_TRUE(m.model.Rebooting());

  // One millisecond before the end of the boot. The request is addressed to the new station 5, so
  // the silence comes from the boot and not from a wrong address.
  m.now += sim::kRebootMs - 1;
  EXPECT_TRUE(m.Ask(HexOf(WithCrc("05 03 00 01 00 01"))).empty());  // deaf while booting
  m.Wait(1);
  EXPECT_FALSE(m.model.Rebooting());
  EXPECT_EQ(m.model.ActiveStation(), 5);
  EXPECT_EQ(m.model.ActiveLine(), (sim::LineSettings{19200, sim::Parity::Even, sim::StopBits::Two}));
  // Setting mode was switched on before the restart and does not survive it, unlike the station
  // and line registers.
  EXPECT_FALSE(m.model.SettingMode());
  EXPECT_TRUE(m.Ask(HexOf(WithCrc("01 03 00 01 00 01"))).empty());
  const std::vector<Output> reply = m.Send(WithCrc("05 03 00 01 00 01"));
  ASSERT_EQ(reply.size(), 1U);
  EXPECT_EQ(HexOf(reply[0].frame), HexOf(WithCrc("05 03 02 00 05")));
  EXPECT_EQ(reply[0].line.baud, 19200);
}

// The reset puts station and line back to their defaults at once, without a reboot. The window is
// open up to kResetWindowMs - 1 after power-up and closed at kResetWindowMs itself.
TEST(ModelReset, OnlyWithinTwoSecondsOfPowerUp) {
  sim::ModuleConfig config;
  config.station = 9;
  config.baudIndex = 7;  // 38400
  config.parity = sim::Parity::Odd;
  config.stop = sim::StopBits::Two;
  const std::string reset = HexOf(WithCrc("09 06 01 09 AA 55"));
  const sim::LineSettings defaults{9600, sim::Parity::None, sim::StopBits::One};

  {
    Module m(config);
    m.now += sim::kResetWindowMs - 1;
    const std::vector<Output> echo = m.Send(Hex(reset));
    ASSERT_EQ(echo.size(), 1U);
    // The echo repeats the command as sent, with station 9 in front, though the module is station
    // 1 from then on.
    EXPECT_EQ(HexOf(echo[0].frame), reset);
    EXPECT_EQ(echo[0].line, defaults);  // the echo already goes out at 9600 8N1
    EXPECT_EQ(m.model.ActiveLine(), defaults);
    EXPECT_EQ(m.model.ActiveStation(), 1);
    EXPECT_EQ(m.Reg(0x0001), 1);
    EXPECT_EQ(m.Reg(0x0003), 5);
    EXPECT_EQ(m.Reg(0x0008), 0);
    EXPECT_EQ(m.Reg(0x0009), 0);
  }
  {
    Module m(config);
    m.now += sim::kResetWindowMs;
    // Outside the window the right guard word gets exception 02, the answer a read-only register
    // gives, and nothing is changed.
    EXPECT_EQ(m.Ask(reset), Replies{HexOf(WithCrc("09 86 02"))});
    EXPECT_EQ(m.model.ActiveStation(), 9);
    EXPECT_EQ(m.model.ActiveLine().baud, 38400);
    EXPECT_EQ(m.Reg(0x0003), 7);
  }
  {
    // A restart opens the window again, counted from the end of the boot.
    Module m(config);
    m.now += 10000;
    ASSERT_EQ(m.Ask(HexOf(WithCrc("09 06 00 25 55 AA"))).size(), 1U);
    // The whole boot must pass before the window is counted; measured from the first power-up it
    // would have closed long ago.
    m.Wait(sim::kRebootMs);
    m.now += sim::kResetWindowMs - 1;
    EXPECT_EQ(m.Ask(reset), Replies{reset});
  }
  // A module given a shorter window keeps to it.
  config.resetWindowMs = 300;
  // The two cases stand on either side of the limit: 299 ms is taken, 300 ms is refused.
  for (const auto& [after, taken] : {std::pair{299U, true}, std::pair{300U, false}}) {
    Module m(config);
    m.now += after;
    EXPECT_EQ(m.Ask(reset), Replies{taken ? reset : HexOf(WithCrc("09 86 02"))}) << after;
  }
}

TEST(ModelReset, AModuleSwitchedOnLaterIsDeafUntilThenAndTakesTheResetAfter) {
  sim::ModuleConfig config;
  config.station = 9;
  config.powerOnAfterMs = 1500;
  const std::string reset = HexOf(WithCrc("09 06 01 09 AA 55"));
  Module m(config);
  m.now += 1400;
  EXPECT_TRUE(m.Ask(reset).empty());  // still off
  // 1400 + 100 reaches the 1500 ms of powerOnAfterMs exactly. The reset window runs from this
  // moment and not from the start of the clock, or the command below would come too late.
  m.Wait(100);                         // switched on now
  m.now += sim::kResetWindowMs - 1;
  EXPECT_EQ(m.Ask(reset), Replies{reset});
  EXPECT_EQ(m.model.ActiveStation(), 1);
}

// Starts 4096 ms before the 32-bit tick returns to 0, so the wrap falls between the frames at 3900
// and 4200 ms. A comparison of plain tick values would stall or burst there.
TEST(ModelAutoSend, FramesAtTheIntervalAcrossTheTickWrap) {
  Module m({}, 0xFFFFF000U);  // the tick wraps about four seconds in
  ASSERT_EQ(m.Ask(HexOf(WithCrc("01 06 00 0F 00 03"))).size(), 1U);  // 0.3 s
  ASSERT_EQ(m.Ask(HexOf(WithCrc("01 06 00 0E 00 01"))).size(), 1U);
  std::vector<std::uint32_t> times;
  const std::uint32_t start = m.now;
  for (int step = 0; step < 1000; ++step) {  // 10 s in 10 ms steps
    for (const Output& o : m.Wait(10)) {
      EXPECT_EQ(o.kind, Output::Kind::AutoSend);
      // Unsigned subtraction gives the right elapsed time across the wrap as well.
      times.push_back(m.now - start);
    }
  }
  // 10,000 ms hold 33 whole intervals of 300 ms, the last ending at 9900. The 10 ms step divides
  // 300, so each frame is seen at its exact time.
  ASSERT_EQ(times.size(), 33U);
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], 300U * (i + 1)) << i;

  ASSERT_EQ(m.Ask(HexOf(WithCrc("01 06 00 0E 00 00"))).size(), 1U);
  // Two seconds, more than six intervals, without a frame after auto-send is switched off.
  for (int step = 0; step < 200; ++step) EXPECT_TRUE(m.Wait(10).empty());
}

// An interval in the configuration switches auto-send on from power-up, with no write needed. The
// unit is a tenth of a second, so 2 means a frame every 200 ms.
TEST(ModelAutoSend, StoredOnItSendsFromPowerUpAtItsIntervalAndProtocol) {
  sim::ModuleConfig config;
  config.autoSendInterval = 2;
  config.autoSendProtocol = 1;
  Module m(config);
  EXPECT_EQ(m.Reg(0x000E), 1);
  EXPECT_EQ(m.Reg(0x000F), 2);
  EXPECT_EQ(m.Reg(0x0010), 1);
  std::size_t frames = 0;
  for (int step = 0; step < 100; ++step) {  // one second in 10 ms steps
    for (const Output& o : m.Wait(10)) {
      EXPECT_EQ(o.kind, Output::Kind::AutoSend);
      EXPECT_EQ(o.frame.size(), 15U);  // protocol 2: registers 0 to 4
      ++frames;
    }
  }
  // Frames at 200, 400, 600, 800 and 1000 ms; the fifth falls on the very last step.
  EXPECT_EQ(frames, 5U);
  // Out of range: off, as a module that was never switched on.
  config.autoSendInterval = 256;
  Module off(config);
  EXPECT_EQ(off.Reg(0x000E), 0);
  EXPECT_EQ(off.Reg(0x000F), 10);
  EXPECT_TRUE(off.Wait(30000).empty());
}

TEST(ModelAutoSend, ProtocolShapesCarryTheCurrentRegisters) {
  sim::ModuleConfig config;
  config.station = 3;
  Module m(config);
  ASSERT_EQ(m.Ask(HexOf(WithCrc("03 06 00 0E 00 01"))).size(), 1U);
  std::vector<Output> frames = m.Wait(1000);  // interval 10 = one second
  ASSERT_EQ(frames.size(), 1U);
  Bytes f = frames[0].frame;
  ASSERT_EQ(f.size(), 7U);
  EXPECT_TRUE(ReferenceCrcOk(f));
  EXPECT_EQ(HexOf(Bytes(f.begin(), f.begin() + 3)), "03 03 02");
  // The clock stands still after the frame, so the register still holds the value that was sent.
  EXPECT_EQ(f[3] * 256 + f[4], m.Reg(0x0000));

  ASSERT_EQ(m.Ask(HexOf(WithCrc("03 06 00 10 00 01"))).size(), 1U);
  frames = m.Wait(1000);
  ASSERT_EQ(frames.size(), 1U);
  f = frames[0].frame;
  ASSERT_EQ(f.size(), 15U);
  EXPECT_TRUE(ReferenceCrcOk(f));
  EXPECT_EQ(HexOf(Bytes(f.begin(), f.begin() + 3)), "03 03 0A");
  // Register r sits at bytes 3 + 2r and 4 + 2r, high byte first; r = 4 ends at byte 12, just
  // before the CRC.
  for (std::uint16_t r = 0; r < 5; ++r) EXPECT_EQ(f[3 + 2 * r] * 256 + f[4 + 2 * r], m.Reg(r)) << r;
}

// Auto-send at 0.1 s is stored before the restart and takes up again by itself. Times are counted
// from the restart command.
TEST(ModelAutoSend, StopsDuringARebootAndResumesAfterIt) {
  Module m;
  ASSERT_EQ(m.Ask(HexOf(WithCrc("01 06 00 0F 00 01"))).size(), 1U);
  ASSERT_EQ(m.Ask(HexOf(WithCrc("01 06 00 0E 00 01"))).size(), 1U);
  ASSERT_EQ(m.Ask(HexOf(WithCrc("01 06 00 25 55 AA"))).size(), 1U);
  std::vector<std::uint32_t> times;
  for (int step = 0; step < 80; ++step) {
    for (const Output& o : m.Wait(10)) {
      (void)o;
      times.push_back((step + 1) * 10);
    }
  }
  // Booted at 500 ms, first frame one interval later.
  ASSERT_FALSE(times.empty());
  EXPECT_EQ(times.front(), sim::kRebootMs + 100);
  // The loop covers 800 ms, so after the 500 ms boot there is room for frames at 600, 700 and 800.
  EXPECT_EQ(times.size(), 3U);
}

// With the sensor open, registers 0x0000 and 0x0005 both read F800 and the resistance reads FFFF.
// Clearing the error shows in the register at once, without waiting for a measurement.
TEST(ModelSensor, OpenSensorReportsTheErrorMarker) {
  sim::ModuleConfig config;
  config.sensorError = true;
  Module m(config);
  EXPECT_EQ(m.Ask("01 03 00 00 00 01 84 0A"), Replies{"01 03 02 F8 00 FB 84"});
  EXPECT_EQ(m.Ask("01 03 00 05 00 01 94 0B"), Replies{"01 03 02 F8 00 FB 84"});
  EXPECT_EQ(m.Reg(0x0050), 0xFFFF);
  m.model.SetSensorError(false);
  EXPECT_NE(m.Reg(0x0000), 0xF800);
}

TEST(ModelMeasurement, TemperatureMovesSlowlyWithLittleNoise) {
  Module m;
  std::vector<int> samples;
  for (int i = 0; i < 300; ++i) {  // 150 s, one sample per measurement
    // The register is a signed number in 16 bits, so the cast must come before the value is
    // widened to int.
    samples.push_back(static_cast<std::int16_t>(m.Reg(0x0000)));
    m.Wait(sim::kMeasureMs);
  }
  for (std::size_t i = 1; i < samples.size(); ++i) {
    // Neighbouring samples may differ by at most 0.3 degrees, while the whole run has to climb by
    // at least 1.0.
    EXPECT_LE(std::abs(samples[i] - samples[i - 1]), 3) << i;
    EXPECT_GE(samples[i], 220);
    EXPECT_LE(samples[i], 280);
  }
  // It moves over minutes, and it is not flat from one sample to the next.
  EXPECT_GE(samples.back() - samples.front(), 10);
  int changes = 0;
  // Each comparison adds 0 or 1. More than five of the 39 steps must change the value.
  for (std::size_t i = 1; i < 40; ++i) changes += samples[i] != samples[i - 1];
  EXPECT_GT(changes, 5);
  const int cold = static_cast<std::int16_t>(m.Reg(0x0005));
  EXPECT_GE(cold, 240);
  EXPECT_LE(cold, 290);
}

// Modules with the same seed must agree at each step as long as both clocks are moved alike. A
// different seed gives a different hardware ID, and the ID tested here is not 0.
TEST(ModelMeasurement, SameSeedSameModuleOtherSeedOtherId) {
  sim::ModuleConfig a;
  a.seed = 42;
  sim::ModuleConfig b = a;
  b.seed = 43;
  Module m1(a), m2(a), m3(b);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(m1.Reg(0x0000), m2.Reg(0x0000));
    m1.Wait(500);
    m2.Wait(500);
  }
  EXPECT_EQ(m1.Reg(0x0021), m2.Reg(0x0021));
  EXPECT_NE(m1.Reg(0x0021), m3.Reg(0x0021));
  EXPECT_NE(m1.Reg(0x0021), 0);
}

// The range follows from the type: a PT100 has about 109.7 ohms at 25 degrees, read as 1097, and a
// PT1000 ten times that. The new type counts at once, since no time passes between the write and
// the reading.
TEST(ModelMeasurement, ResistanceFollowsTheSensorType) {
  struct Case {
    const char* what;
    std::uint8_t code;
    int lo;
    int hi;  // tenths of an ohm around 25 degrees
  };
  for (const Case& c : {Case{"PT100", 0x00, 1085, 1110}, Case{"PT1000", 0x01, 10850, 11100},
                        Case{"RES", 0x1E, 1499, 1501}, Case{"K", 0x10, 1, 100}}) {
    Module m;
    ASSERT_EQ(m.Ask(HexOf(WithCrc("01 06 00 07 00 " + HexOf({c.code})))).size(), 1U) << c.what;
    const int r = m.Reg(0x0050);
    EXPECT_GE(r, c.lo) << c.what;
    EXPECT_LE(r, c.hi) << c.what;
  }
}

TEST(ModelMeasurement, PlatinumResistanceTracksTheTemperature) {
  Module m;
  ASSERT_EQ(m.Ask(HexOf(WithCrc("01 06 00 07 00 00"))).size(), 1U);
  for (int i = 0; i < 40; ++i) {
    const double celsius = static_cast<std::int16_t>(m.Reg(0x0000)) / 10.0;
    // The standard platinum curve for 100 ohms at 0 degrees, in tenths of an ohm: 25.0 degrees
    // gives 1097.3. The tolerance of 1.0 leaves room for rounding, as a tenth of a degree is worth
    // about 0.4.
    const double expected = 1000.0 * (1 + 3.9083e-3 * celsius - 5.775e-7 * celsius * celsius);
    EXPECT_NEAR(m.Reg(0x0050), expected, 1.0);
    m.Wait(sim::kMeasureMs * 10);
  }
}

// One row of the table. The module's settings are complete, while the host's data bits, parity and
// stop bits may be std::nullopt for unknown.
struct MatchCase {
  sim::LineSettings module;
  sim::HostLine host;
  bool matches;
};

// Empty because the parameter carries all that a case needs; it exists to give TEST_P a fixture.
class LineMatchTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(LineMatchTable, DecidesWhetherTheModuleUnderstandsTheHost) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(sim::LineMatches(c.module, c.host), c.matches)
      << sim::Describe(c.module) << " vs " << sim::Describe(c.host);
}

using P = sim::Parity;
using S = sim::StopBits;
// Rate, data bits and parity must agree where they are known; stop bits never decide. An unknown
// field is skipped, but a rate of 0 is not treated as unknown: it matches neither 9600 nor 43000.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineMatchTable,
    ::testing::Values(MatchCase{{9600, P::None, S::One}, {9600, 8, P::None, 1}, true},
                      MatchCase{{9600, P::None, S::One}, {19200, 8, P::None, 1}, false},
                      MatchCase{{9600, P::None, S::One}, {0, 8, P::None, 1}, false},
                      MatchCase{{9600, P::None, S::One}, {9600, 7, P::None, 1}, false},
                      MatchCase{{9600, P::None, S::One}, {9600, 8, P::Even, 1}, false},
                      MatchCase{{9600, P::Odd, S::One}, {9600, 8, P::Even, 1}, false},
                      MatchCase{{9600, P::Even, S::One}, {9600, 8, P::Even, 1}, true},
                      // A receiver checks only the first stop bit: every pairing matches.
                      MatchCase{{9600, P::None, S::One}, {9600, 8, P::None, 2}, true},
                      MatchCase{{9600, P::None, S::Two}, {9600, 8, P::None, 1}, true},
                      MatchCase{{9600, P::None, S::Two}, {9600, 8, P::None, 2}, true},
                      MatchCase{{9600, P::None, S::OneAndHalf}, {9600, 8, P::None, 2}, true},
                      MatchCase{{9600, P::None, S::OneAndHalf}, {9600, 8, P::None, 1}, true},
                      // ...but not a wrong parity or rate beside them.
                      MatchCase{{9600, P::Odd, S::Two}, {9600, 8, P::None, 1}, false},
                      MatchCase{{19200, P::None, S::One}, {9600, 8, P::None, 2}, false},
                      MatchCase{{43000, P::None, S::One}, {0, 8, P::None, 1}, false},
                      // Fields the host's terminal does not show are not held against it.
                      MatchCase{{9600, P::Even, S::One}, {9600, std::nullopt, std::nullopt, 1}, true},
                      MatchCase{{9600, P::Even, S::Two}, {9600, std::nullopt, std::nullopt, 1}, true},
                      MatchCase{{9600, P::Odd, S::Two}, {9600, 8, P::Odd, std::nullopt}, true},
                      MatchCase{{9600, P::Odd, S::Two}, {4800, std::nullopt, std::nullopt, std::nullopt}, false}));

}  // namespace
