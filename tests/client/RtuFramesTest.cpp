#include "client/RtuFrames.h"

#include <gtest/gtest.h>

namespace {

using client::FrameScan;

client::Bytes Hex(std::string_view text) {
  return codec::GetByteArrForHexString(text, " ").value_or(client::Bytes{});
}

TEST(RtuFrames, RequestsCarryTheirCrc) {
  EXPECT_EQ(client::ReadRequest(1, 0x0000), Hex("01 03 00 00 00 01 84 0A"));
  EXPECT_EQ(client::WriteRequest(1, 0x010A, 0x0001), Hex("01 06 01 0A 00 01 69 F4"));
  EXPECT_EQ(client::ExpectedReplyLength(client::ReadRequest(1, 0, 5)), 15u);
}

TEST(RtuFrames, LengthComesFromFunctionAndByteCount) {
  struct Case {
    const char* bytes;
    FrameScan::Kind kind;
    std::size_t length;
  } cases[] = {
      {"01 03 02 00 FD 79 C5", FrameScan::Kind::Frame, 7},
      {"01 03 02 00 FD 79 C5 01 03", FrameScan::Kind::Frame, 7},  // a frame, then more
      {"01 03 02 00 FD 79", FrameScan::Kind::Incomplete, 0},
      {"01 03", FrameScan::Kind::Incomplete, 0},
      {"01 03 02 00 FD 79 C6", FrameScan::Kind::Bad, 0},  // wrong CRC
      {"01 83 02 C0 F1", FrameScan::Kind::Frame, 5},
      {"01 06 00 04 00 0C C8 0E", FrameScan::Kind::Frame, 8},
      {"01 10 00 04", FrameScan::Kind::Bad, 0},  // a function the tool never asks for
      {"01 03 FF", FrameScan::Kind::Bad, 0},     // more than a frame can hold
  };
  for (const auto& c : cases) {
    const auto scan = client::ScanFrame(Hex(c.bytes));
    EXPECT_EQ(scan.kind, c.kind) << c.bytes;
    EXPECT_EQ(scan.length, c.length) << c.bytes;
  }
}

TEST(RtuFrames, LineTimeCountsParityAndStopBits) {
  EXPECT_EQ(client::LineTimeUs(15, {9600, client::Parity::None, 1}), 15'625u);
  EXPECT_EQ(client::LineTimeUs(1, {9600, client::Parity::Even, 1}), 1'146u);
  EXPECT_EQ(client::LineTimeUs(1, {9600, client::Parity::Odd, 2}), 1'250u);
  EXPECT_EQ(client::Describe({19200, client::Parity::Even, 2}), "19200 8E2");
}

}  // namespace
