// The one table of RTU frame lengths and the one splitter, over every case that the former
// copies (the codec's take splitter, the client's scan, the window's matcher, the simulated
// module, the detector) each used to decide for themselves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/FrameCodec.h"
#include "codec/RtuFrames.h"

namespace {

using codec::Bytes;
using Kind = codec::FrameScan::Kind;

// A malformed literal throws from value() here, so a typing error in a case cannot pass as an
// empty frame.
Bytes Hex(std::string_view text) { return codec::GetByteArrForHexString(text, " ").value(); }

// Works on its own copy, so the caller's bytes keep their length.
Bytes WithCrc(Bytes frame) {
  codec::AppendCRC(frame);
  return frame;
}

// A 03 reply with this byte count (values all 0x11), right CRC.
Bytes ReplyWithCount(std::size_t count) {
  // The count must fit in one byte, since the cast would cut a larger one. The finished frame has
  // count + 5 bytes: three before the values and two of CRC.
  Bytes f{0x01, 0x03, static_cast<std::uint8_t>(count)};
  f.insert(f.end(), count, 0x11);
  return WithCrc(f);
}

// The scan and the splitter may rightly disagree on the same bytes. The scan reads only a reply
// and stops after the first frame, while the splitter also takes requests and must use up every
// byte.
struct LengthCase {
  std::string name;
  Bytes bytes;
  Kind scan;               // read as a reply, at the front
  std::size_t length;      // of the frame, for Kind::Frame
  bool splitsAlone;        // the bytes are one or more whole frames (take splitter)
};
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

// Nearly all of these frames carry a right CRC, so a rejection comes from the length rules alone.
// Byte count 250 gives 255 bytes and is accepted; 252 is refused. Byte count 3 gives 3 + 3 + 2 = 8
// bytes, which the scan refuses as a reply but the splitter accepts as a request. An exception is
// five bytes for any function: 0x90 is 0x10 with the top bit set, and passes although 0x10 itself
// is not in the table.
std::vector<LengthCase> LengthCases() {
  return {
      {"03 reply, one register", Hex("01 03 02 00 FD 79 C5"), Kind::Frame, 7, true},
      {"03 reply, five registers", ReplyWithCount(10), Kind::Frame, 15, true},
      {"03 reply, 125 registers: the largest frame", ReplyWithCount(250), Kind::Frame, 255, true},
      {"03 reply, byte count 252 (126 registers)", ReplyWithCount(252), Kind::Bad, 0, false},
      {"03 reply, byte count 255", ReplyWithCount(255), Kind::Bad, 0, false},
      {"03 reply, odd byte count 5", ReplyWithCount(5), Kind::Bad, 0, false},
      {"03 reply, odd byte count 3: eight bytes, the length of a request", ReplyWithCount(3),
       Kind::Bad, 0, true},
      {"03 reply, odd byte count 1", ReplyWithCount(1), Kind::Bad, 0, false},
      {"03 reply, byte count 0", ReplyWithCount(0), Kind::Bad, 0, false},
      {"03 request (an echo): a take frame, not a reply", Hex("01 03 00 00 00 01 84 0A"), Kind::Bad,
       0, true},
      {"06 request and reply", Hex("01 06 00 04 00 0C C8 0E"), Kind::Frame, 8, true},
      {"exception to 03", Hex("01 83 02 C0 F1"), Kind::Frame, 5, true},
      {"exception to 06", WithCrc(Hex("01 86 03")), Kind::Frame, 5, true},
      {"exception to a function not in the table", WithCrc(Hex("01 90 01")), Kind::Frame, 5, true},
      {"function 10, not in the table", WithCrc(Hex("01 10 00 04 00 01")), Kind::Bad, 0, false},
      {"a reply cut short", Hex("01 03 02 00 FD 79"), Kind::Incomplete, 0, false},
      {"function and nothing more", Hex("01 03"), Kind::Incomplete, 0, false},
      {"a wrong CRC", Hex("01 03 02 00 FD 79 C6"), Kind::Bad, 0, false},
      {"a reply then the start of another", Hex("01 03 02 00 FD 79 C5 01 03"), Kind::Frame, 7,
       false},
  };
}

class FrameLength : public testing::TestWithParam<LengthCase> {};

// The splitter and the burst-end check share one expectation. That holds only while no case puts
// stray bytes before a whole frame: the burst-end check would accept such bytes and the splitter
// would not.
TEST_P(FrameLength, OneTableDecidesForTheScanTheSplitterAndTheBurstEnd) {
  const LengthCase& c = GetParam();
  const codec::FrameScan scan = codec::ScanFrame(c.bytes);
  EXPECT_EQ(scan.kind, c.scan);
  EXPECT_EQ(scan.length, c.length);
  EXPECT_EQ(codec::SplitFrames(c.bytes).has_value(), c.splitsAlone);
  EXPECT_EQ(codec::EndsInWholeFrames(c.bytes), c.splitsAlone);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameLength, testing::ValuesIn(LengthCases()),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these names
                           // and needs them unique, so two case names must not differ in
                           // punctuation alone. The cast matters because isalnum is undefined for
                           // negative char values.
                           std::string name;
                           for (char ch : info.param.name) {
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

// A read reply has 5 + 2 × registers bytes: 7 for one, 15 for five, 255 for 125. A write reply is
// as long as its request, 8.
TEST(FrameLengths, EveryFunctionOfTheTableAndItsRequests) {
  EXPECT_EQ(codec::RequestLength(0x03), 8u);
  EXPECT_EQ(codec::RequestLength(0x06), 8u);
  EXPECT_EQ(codec::RequestLength(0x10), std::nullopt);  // ends at silence
  EXPECT_EQ(codec::RequestLength(0x2B), std::nullopt);
  EXPECT_EQ(codec::ExpectedReplyLength(codec::ReadRequest(1, 0, 1)), 7u);
  EXPECT_EQ(codec::ExpectedReplyLength(codec::ReadRequest(1, 0, 5)), 15u);
  EXPECT_EQ(codec::ExpectedReplyLength(codec::ReadRequest(1, 0, 125)), 255u);
  EXPECT_EQ(codec::ExpectedReplyLength(codec::WriteRequest(1, 0x0E, 1)), 8u);
  EXPECT_EQ(codec::ReadRequest(1, 0x0000), Hex("01 03 00 00 00 01 84 0A"));
  EXPECT_EQ(codec::WriteRequest(1, 0x010A, 0x0001), Hex("01 06 01 0A 00 01 69 F4"));
  // No frame of the table is longer than the largest RTU frame.
  EXPECT_LE(codec::kByteCountOverhead + codec::kMaxByteCount, codec::kMaxFrameLength);
  // Goes through the whole table, so a row added later is held to the same limit.
  for (const auto& row : codec::kFunctionFrames) {
    EXPECT_LE(row.request, codec::kMaxFrameLength);
    EXPECT_LE(row.reply, codec::kMaxFrameLength);
  }
}

// The result has one flag per start position, true when the bytes from there to the end have a
// right CRC and are at least the given minimum long.
TEST(RightCrcTails, MarksEveryStartWhoseTailIsAFrame) {
  const Bytes reply = Hex("01 03 02 00 FD 79 C5");
  Bytes bytes = Hex("55 AA");
  bytes.insert(bytes.end(), reply.begin(), reply.end());
  const std::vector<bool> right = codec::RightCrcTails(bytes, 4);
  ASSERT_EQ(right.size(), bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The expected flag is worked out by checking each tail separately. Of the nine bytes, starts
    // 0 to 5 leave four or more; starts 6 to 8 are too short and must be false whatever their CRC.
    const bool expected = codec::CheckCRC(std::span(bytes).subspan(i),
                                          static_cast<std::int16_t>(bytes.size() - i))
                              .value_or(false) &&
                          bytes.size() - i >= 4;
    EXPECT_EQ(right[i], expected) << i;
  }
  // The reply begins after the two stray bytes. This fixed expectation keeps the loop from passing
  // on flags that are all false.
  EXPECT_TRUE(right[2]);
}

}  // namespace
