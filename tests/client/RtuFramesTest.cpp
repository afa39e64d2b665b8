/*
 * Pins the client's request bytes, reply length and line times to literal values; a malformed hex
 * literal becomes empty Bytes, so its comparison fails rather than throws.
 */
#include "client/RtuFrames.h"

#include <gtest/gtest.h>

namespace {

client::Bytes Hex(std::string_view text) {
  return codec::GetByteArrForHexString(text, " ").value_or(client::Bytes{});
}

TEST(RtuFrames, RequestsCarryTheirCrc) {
  EXPECT_EQ(client::ReadRequest(1, 0x0000), Hex("01 03 00 00 00 01 84 0A"));
  EXPECT_EQ(client::WriteRequest(1, 0x010A, 0x0001), Hex("01 06 01 0A 00 01 69 F4"));
  EXPECT_EQ(client::ExpectedReplyLength(client::ReadRequest(1, 0, 5)), 15u);
}

TEST(RtuFrames, LineTimeCountsParityAndStopBits) {
  // Fifteen characters of 10 bits make 150 bits, exactly 15625 us at 9600 baud.
  EXPECT_EQ(client::LineTimeUs(15, {9600, client::Parity::None, 1}), 15'625u);
  EXPECT_EQ(client::LineTimeUs(1, {9600, client::Parity::Even, 1}), 1'146u);
  EXPECT_EQ(client::LineTimeUs(1, {9600, client::Parity::Odd, 2}), 1'250u);
  EXPECT_EQ(client::Describe({19200, client::Parity::Even, 2}), "19200 8E2");
}

}  // namespace
