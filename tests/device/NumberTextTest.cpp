// Number text, encodings, tenths text and the sensor type table, without the line.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "device/Decoding.h"
#include "device/Encoding.h"
#include "device/NumberText.h"

namespace {

using device::ValueBytes;

// A refusal becomes the word the tables use, a value its two bytes in hex, high byte first, so one
// text comparison covers both outcomes.
std::string Show(const std::optional<ValueBytes>& v) {
  if (!v) return "refused";
  return device::BytePiece(v->high) + " " + device::BytePiece(v->low);
}

struct TextCase {
  const char* text;
  const char* separator;
  const char* expected;  // value bytes, or "refused"
};

class TenthsText : public testing::TestWithParam<TextCase> {};

// The value is scaled to tenths and then rounded, halves going to the even neighbour: 1.25 gives
// 12.5 and so 12 (00 0C), 1.75 gives 17.5 and so 18 (00 12). Past the half, 0.151 gives 1.51 and
// rounds up to 2. The range is tested on the rounded result, so 3276.74 still fits as 32767.
TEST_P(TenthsText, EncodesExactlyOrRefuses) {
  const auto& c = GetParam();
  EXPECT_EQ(Show(device::EncodeTenthsText(c.text, c.separator)), c.expected)
      << "\"" << c.text << "\"";
}

// Number text here is an optional sign and digits, with digits on both sides of the separator if
// there is one. Spaces around it are dropped, but a tab or an inner space is refused. Negative
// results are two's complement: -0.5 is -5, FF FB.
INSTANTIATE_TEST_SUITE_P(
    Cases, TenthsText,
    testing::Values(
        TextCase{"-0.5", ".", "FF FB"}, TextCase{"12.7", ".", "00 7F"},
        TextCase{"-12.8", ".", "FF 80"}, TextCase{"1.25", ".", "00 0C"},
        TextCase{"1.75", ".", "00 12"}, TextCase{"1.5", ".", "00 0F"},
        TextCase{"0.15", ".", "00 02"},  // 1.5 exactly, not 1.4999...
        TextCase{"0.25", ".", "00 02"}, TextCase{"0.35", ".", "00 04"},
        TextCase{"-0.15", ".", "FF FE"}, TextCase{"0.151", ".", "00 02"},
        TextCase{"0.1499999", ".", "00 01"}, TextCase{"-0.05", ".", "00 00"},
        TextCase{"100", ".", "03 E8"}, TextCase{"  7  ", ".", "00 46"},
        TextCase{"+3", ".", "00 1E"}, TextCase{"0012.5", ".", "00 7D"},
        TextCase{"3276.7", ".", "7F FF"}, TextCase{"-3276.8", ".", "80 00"},
        TextCase{"3276.74", ".", "7F FF"},
        TextCase{"3276.75", ".", "refused"},  // rounds to 32768
        TextCase{"3276.8", ".", "refused"}, TextCase{"-3276.9", ".", "refused"},
        TextCase{"99999999999999999999", ".", "refused"},
        // Regional separator: only the user's own separator is a decimal point.
        TextCase{"12,5", ",", "00 7D"}, TextCase{"12.5", ",", "refused"},
        TextCase{"12,5", ".", "refused"},
        // Not number text.
        TextCase{"", ".", "refused"}, TextCase{" ", ".", "refused"},
        TextCase{"abc", ".", "refused"}, TextCase{"1e2", ".", "refused"},
        TextCase{"0x10", ".", "refused"}, TextCase{"1,000.5", ".", "refused"},
        TextCase{"1 000", ".", "refused"}, TextCase{"５", ".", "refused"},
        TextCase{".5", ".", "refused"}, TextCase{"5.", ".", "refused"},
        TextCase{"-", ".", "refused"}, TextCase{"--1", ".", "refused"},
        TextCase{"\t1", ".", "refused"}, TextCase{"1.2.3", ".", "refused"}));

class SplitText : public testing::TestWithParam<TextCase> {};

// Rounding to a whole number, halves to even, comes before the range check. So -0.4 becomes 0 and
// is accepted, while 65535.5 becomes 65536 and is refused. The bytes are the number split by 256:
// 300 is 1 * 256 + 44, 01 2C.
TEST_P(SplitText, EncodesZeroTo65535Only) {
  const auto& c = GetParam();
  EXPECT_EQ(Show(device::EncodeSplitNumberText(c.text, c.separator)), c.expected)
      << "\"" << c.text << "\"";
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitText,
                         testing::Values(TextCase{"17", ".", "00 11"},
                                         TextCase{"300", ".", "01 2C"},  // beyond 1~255: sent
                                         TextCase{"0", ".", "00 00"},
                                         TextCase{"65535", ".", "FF FF"},
                                         TextCase{"2.5", ".", "00 02"},
                                         TextCase{"3.5", ".", "00 04"},
                                         TextCase{"-0.4", ".", "00 00"},
                                         TextCase{"65536", ".", "refused"},
                                         TextCase{"70000", ".", "refused"},
                                         TextCase{"-1", ".", "refused"},
                                         TextCase{"-256", ".", "refused"},
                                         TextCase{"65535.5", ".", "refused"},
                                         TextCase{"", ".", "refused"}));

class SignedText : public testing::TestWithParam<TextCase> {};

// 65535 is refused here, though EncodeSplitNumberText takes it: its bytes FF FF already stand for
// -1. Halves go to even below zero too, -2.5 to -2.
TEST_P(SignedText, EncodesSixteenBitTwosComplement) {
  const auto& c = GetParam();
  EXPECT_EQ(Show(device::EncodeSignedIntegerText(c.text, c.separator)), c.expected)
      << "\"" << c.text << "\"";
}

INSTANTIATE_TEST_SUITE_P(Cases, SignedText,
                         testing::Values(TextCase{"100", ".", "00 64"},
                                         TextCase{"-1", ".", "FF FF"},
                                         TextCase{"2.5", ".", "00 02"},
                                         TextCase{"-2.5", ".", "FF FE"},
                                         TextCase{"32767", ".", "7F FF"},
                                         TextCase{"-32768", ".", "80 00"},
                                         TextCase{"32768", ".", "refused"},
                                         TextCase{"-32769", ".", "refused"},
                                         TextCase{"65535", ".", "refused"}));

TEST(StationAddress, AcceptsWholeNumbersZeroTo255Only) {
  EXPECT_EQ(device::ParseStationAddress("1"), 1);
  EXPECT_EQ(device::ParseStationAddress(" 7 "), 7);
  EXPECT_EQ(device::ParseStationAddress("0"), 0);
  EXPECT_EQ(device::ParseStationAddress("255"), 255);
  // A leading zero does not make the number octal.
  EXPECT_EQ(device::ParseStationAddress("017"), 17);
  // A decimal part is refused even when it is zero, with either separator. The last text is too
  // large for 64 bits and must be refused rather than wrap into the range.
  for (const char* bad : {"", " ", "256", "-1", "1000", "1.0", "1,0", "abc", "0x01", "1e1", "１",
                          "99999999999999999999"}) {
    EXPECT_EQ(device::ParseStationAddress(bad), std::nullopt) << "\"" << bad << "\"";
  }
}

// Dividing -5 by 10 as integers gives 0 and loses the sign, so the minus has to come from the
// value and not from its whole part. A zero digit takes the separator with it: 250 is 25.
TEST(TenthsTextOfValue, ShowsTheTenthsDigitOnlyWhenNotZero) {
  const struct {
    int v;
    const char* separator;
    const char* text;
  } cases[] = {{253, ".", "25.3"},    {-5, ".", "-0.5"},      {0, ".", "0"},
               {250, ".", "25"},      {32767, ".", "3276.7"}, {-32768, ".", "-3276.8"},
               {-2048, ".", "-204.8"}, {-10, ".", "-1"},      {253, ",", "25,3"},
               {9, ",", "0,9"}};
  for (const auto& c : cases) EXPECT_EQ(device::TenthsText(c.v, c.separator), c.text) << c.v;
}

TEST(BytePiece, KeepsTheLowEightBits) {
  EXPECT_EQ(device::BytePiece(1), "01");
  EXPECT_EQ(device::BytePiece(17), "11");
  EXPECT_EQ(device::BytePiece(255), "FF");
  EXPECT_EQ(device::BytePiece(256), "00");
  EXPECT_EQ(device::BytePiece(1000), "E8");
  EXPECT_EQ(device::BytePiece(-1), "FF");
}

TEST(SensorTypeTable, MapsBothWays) {
  // The position in this array is the list index. The codes are not consecutive: they jump from 01
  // to 10 and from 17 to 1E.
  const std::uint8_t codes[] = {0x00, 0x01, 0x10, 0x11, 0x12, 0x13,
                                0x14, 0x15, 0x16, 0x17, 0x1E, 0x1F};
  for (int index = 0; index < 12; ++index) {
    // The start values 0xEE and 99 are not in the table, so a call that wrote nothing would fail
    // the comparison.
    std::uint8_t code = 0xEE;
    device::ListIndex_to_type(static_cast<std::uint8_t>(index), code);
    EXPECT_EQ(code, codes[index]) << index;
    std::int16_t back = 99;
    device::type_to_ListIndex(codes[index], back);
    EXPECT_EQ(back, index);
  }
  std::uint8_t untouched = 0xEE;
  // The two directions treat the unknown differently: index 12, just past the end, leaves the code
  // as it was, while an unknown code sets the index to -1.
  device::ListIndex_to_type(12, untouched);
  EXPECT_EQ(untouched, 0xEE);
  for (std::uint8_t unknown : {0x02, 0x0F, 0x18, 0x20, 0xFF}) {
    std::int16_t index = 5;
    device::type_to_ListIndex(unknown, index);
    EXPECT_EQ(index, -1) << int{unknown};
  }
}

TEST(ByteToInteger, GivesTheSixteenBitTwosComplement) {
  float v = 0;
  device::byte_to_Integer(v, 0x7F, 0xFF);
  EXPECT_EQ(v, 32767.0F);
  device::byte_to_Integer(v, 0x80, 0x00);
  EXPECT_EQ(v, -32768.0F);
  device::byte_to_Integer(v, 0xFF, 0xFF);
  EXPECT_EQ(v, -1.0F);
  // F8 00 is 63488, and less 65536 that gives -2048. The high byte comes first in the arguments,
  // and a float holds every 16-bit value exactly.
  device::byte_to_Integer(v, 0xF8, 0x00);
  EXPECT_EQ(v, -2048.0F);
}

}  // namespace
