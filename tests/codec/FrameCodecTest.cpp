/*
 * Checks the byte-level codec: computing, appending and verifying the CRC, writing and reading hex
 * text, and reading comma-separated integers. Fixed vectors anchor the CRC, and a slow bitwise
 * version then covers many more inputs than could be listed by hand. The parsers are tested as
 * all-or-nothing: one bad piece gives nullopt, not a partial list. Parameterized cases use PrintTo
 * so that a failing case shows its text or bytes.
 */
#include "codec/FrameCodec.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using codec::Bytes;

// The bitwise definition, written independently of the table-driven implementation.
std::uint16_t ReferenceCrc(const Bytes& data) {
  // The register is never negative, so % 2 reads its lowest bit and / 2 shifts right by one. 40961
  // is 0xA001, applied when a 1 bit is shifted out.
  long reg = 0xFFFF;
  for (std::uint8_t b : data) {
    reg ^= b;
    for (int i = 0; i < 8; ++i) reg = (reg % 2 == 1) ? (reg / 2) ^ 40961 : reg / 2;
  }
  return static_cast<std::uint16_t>(reg);
}

// The count is signed and separate from the data size, so a case can ask for fewer bytes than it
// holds, for none, or for a negative number.
struct CrcCase {
  Bytes data;
  std::int16_t nums;
  std::uint8_t crcL;
  std::uint8_t crcH;
};

void PrintTo(const CrcCase& c, std::ostream* os) { *os << codec::GetHEXString(c.data) << " /" << c.nums; }

class GetCrcVectors : public ::testing::TestWithParam<CrcCase> {};

TEST_P(GetCrcVectors, GivesTheKnownBytes) {
  const CrcCase& c = GetParam();
  std::uint8_t lo = 0;
  std::uint8_t hi = 0;
  // Stops here on failure, because the two bytes carry a CRC only when the call succeeds.
  ASSERT_TRUE(codec::GetCRC(c.data, c.nums, lo, hi));
  EXPECT_EQ(lo, c.crcL);
  EXPECT_EQ(hi, c.crcH);
}

// A count of zero or below is a success that leaves the register at its start value 0xFFFF, hence
// FF FF, even when data is present. The low byte comes first: 0x4B37 is expected as 0x37, then
// 0x4B.
INSTANTIATE_TEST_SUITE_P(
    Frames, GetCrcVectors,
    ::testing::Values(CrcCase{{0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, 6, 0x84, 0x0A},
                      CrcCase{{0x00, 0x03, 0x00, 0x00, 0x00, 0x05}, 6, 0x84, 0x18},
                      // Only the leading Nums bytes count, even with the CRC cells present.
                      CrcCase{{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x55, 0xAA}, 6, 0x84, 0x0A},
                      CrcCase{{0x01, 0x02}, 0, 0xFF, 0xFF}, CrcCase{{}, 0, 0xFF, 0xFF},
                      CrcCase{{0x01}, -5, 0xFF, 0xFF},
                      // "123456789": the published check value 0x4B37.
                      CrcCase{{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 9, 0x37, 0x4B}));

TEST(GetCrc, EqualsTheBitwiseDefinitionForEveryByteValueAndSomeLongRuns) {
  // Lengths run 1, 38, 75 and so on up to 297, nine in all, each with 256 first bytes: 2304
  // comparisons.
  for (int length = 1; length <= 300; length += 37) {
    Bytes data;
    // The step 89 is odd, so the truncated values go through all 256 bytes before they repeat.
    for (int i = 0; i < length; ++i) data.push_back(static_cast<std::uint8_t>(i * 89 + length));
    for (int first = 0; first < 256; ++first) {
      data[0] = static_cast<std::uint8_t>(first);
      std::uint8_t lo = 0;
      std::uint8_t hi = 0;
      ASSERT_TRUE(codec::GetCRC(data, static_cast<std::int16_t>(data.size()), lo, hi));
      const std::uint16_t expected = ReferenceCrc(data);
      ASSERT_EQ(lo, expected & 0xFF);
      ASSERT_EQ(hi, expected >> 8);
    }
  }
}

// The outputs start with recognizable values, so a write made before the length check would show.
// Three bytes cannot supply the four asked for.
TEST(GetCrc, FailsWithoutTouchingTheOutputsWhenDataIsShort) {
  std::uint8_t lo = 0x11;
  std::uint8_t hi = 0x22;
  EXPECT_FALSE(codec::GetCRC(Bytes{1, 2, 3}, 4, lo, hi));
  EXPECT_EQ(lo, 0x11);
  EXPECT_EQ(hi, 0x22);
}

// The count includes the two CRC bytes: with 8, the CRC of bytes 0 to 5 is compared with byte 6
// (low) and byte 7 (high). Swapping those two is therefore a wrong CRC.
TEST(CheckCrc, AcceptsOnlyTheRightTrailingBytes) {
  const Bytes good{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
  EXPECT_EQ(codec::CheckCRC(good, 8), true);
  EXPECT_EQ(codec::CheckCRC(Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x0A, 0x84}, 8), false);
  // Fewer than three bytes cannot hold one data byte and a CRC; this gives a definite false, not
  // nullopt.
  for (std::int16_t nums : {0, 1, 2}) EXPECT_EQ(codec::CheckCRC(good, nums), false) << nums;
  // Nums 3: the CRC of the first byte alone against bytes 1 and 2.
  const std::uint16_t crc = ReferenceCrc(Bytes{0x42});
  const auto lo = static_cast<std::uint8_t>(crc & 0xFF);
  const auto hi = static_cast<std::uint8_t>(crc >> 8);
  // The 0x99 lies beyond the count of 3 and must not affect the result.
  EXPECT_EQ(codec::CheckCRC(Bytes{0x42, lo, hi, 0x99}, 3), true);
  EXPECT_EQ(codec::CheckCRC(Bytes{0x42, lo, static_cast<std::uint8_t>(hi ^ 1)}, 3), false);
  // Here the buffer is shorter than the count, so the answer is nullopt: the check could not be
  // made, which differs from a check that failed.
  EXPECT_EQ(codec::CheckCRC(Bytes{0x42, lo}, 3), std::nullopt);
}

TEST(GetHexString, WritesTwoUpperCaseDigitsPerByteSpaceSeparated) {
  EXPECT_EQ(codec::GetHEXString(Bytes{0x00, 0x0A, 0xFF}), "00 0A FF");
  EXPECT_EQ(codec::GetHEXString(Bytes{0xab}), "AB");
  EXPECT_EQ(codec::GetHEXString(Bytes{}), "");
}

struct HexCase {
  std::string text;
  std::optional<Bytes> expected;
};

void PrintTo(const HexCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class HexParsing : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexParsing, ReadsOrFailsWhole) {
  EXPECT_EQ(codec::GetByteArrForHexString(GetParam().text, " "), GetParam().expected)
      << '"' << GetParam().text << '"';
}

// Spaces at the ends are dropped, but a tab or newline is not. Leading zeros are accepted as long
// as the value fits in a byte, so "000000ff" is 255 while "100", which is 256, fails. A double
// space fails because it leaves an empty piece between the delimiters.
INSTANTIATE_TEST_SUITE_P(
    Texts, HexParsing,
    ::testing::Values(HexCase{" 01 03 0e ", Bytes{0x01, 0x03, 0x0E}}, HexCase{"1 A", Bytes{0x01, 0x0A}},
                      HexCase{"00FF", Bytes{0xFF}}, HexCase{"0FF", Bytes{0xFF}},
                      HexCase{"000000ff", Bytes{0xFF}}, HexCase{"01  03", std::nullopt},
                      HexCase{"100", std::nullopt}, HexCase{"", std::nullopt},
                      HexCase{"    ", std::nullopt}, HexCase{"0G", std::nullopt},
                      HexCase{"\t01", std::nullopt}, HexCase{"01\n", std::nullopt},
                      HexCase{"+1", std::nullopt}, HexCase{"01 03 00 00 00 01", Bytes{1, 3, 0, 0, 0, 1}}));

TEST(HexParsing, SplitsAtAMultiCharacterDelimiterExactly) {
  EXPECT_EQ(codec::GetByteArrForHexString("01, 02, FF", ", "), (Bytes{0x01, 0x02, 0xFF}));
  // Without the space the delimiter is not found, so "01,02" stays one piece and is not a hex
  // number.
  EXPECT_EQ(codec::GetByteArrForHexString("01,02", ", "), std::nullopt);
  EXPECT_EQ(codec::GetByteArrForHexString("01", ""), std::nullopt);
}

TEST(CommaList, ReadsTheDetectorRates) {
  const auto rates = codec::initArr_Long("300,600,1200,2400,4800,9600,19200,38400,56000,57600,115200");
  ASSERT_TRUE(rates.has_value());
  ASSERT_EQ(rates->size(), 11U);
  EXPECT_EQ(rates->front(), 300);
  EXPECT_EQ((*rates)[10], 115200);
}

TEST(CommaList, AcceptsSpacesAndSignsAndFailsOnBadPieces) {
  EXPECT_EQ(codec::initArr_Long(" 1 , -2,+3"), (std::vector<std::int32_t>{1, -2, 3}));
  // Both ends of the 32-bit range are accepted. The lowest is written as a subtraction because
  // 2147483648 alone does not fit in a 32-bit int.
  EXPECT_EQ(codec::initArr_Long("2147483647,-2147483648"),
            (std::vector<std::int32_t>{2147483647, -2147483647 - 1}));
  // Covers empty pieces at each position, values one past either limit, and characters left over
  // after a number, including a space between digits.
  for (const char* bad : {"", "300,,600", "300,", ",300", " ", "1.5", "2147483648", "-2147483649",
                          "12a", "1 2", "-"}) {
    EXPECT_EQ(codec::initArr_Long(bad), std::nullopt) << '"' << bad << '"';
  }
}

TEST(AppendCrc, BuildsTheRequestFrame) {
  Bytes frame{0x01, 0x03, 0x00, 0x05, 0x00, 0x01};
  // The frame grows in place from six bytes to eight, low CRC byte first.
  codec::AppendCRC(frame);
  EXPECT_EQ(codec::GetHEXString(frame), "01 03 00 05 00 01 94 0B");
}

}  // namespace
