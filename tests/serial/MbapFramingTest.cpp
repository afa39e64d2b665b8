/*
 * Drives one MbapFraming in both directions: RTU frames from the tool become Modbus TCP frames,
 * and network bytes become RTU frames with their CRC put back. The framing keeps state between the
 * calls, so a reply passes only after a Send whose transaction number it carries. The trace
 * callback stores a label and the bytes of events in traced_, which shows why something was
 * dropped when the output is just empty. A derived fixture runs the same checks with a fixed unit
 * number.
 */
#include "serial/net/MbapFraming.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace serial::net {
namespace {

using codec::Bytes;

// The parse result is dereferenced unchecked, so the text has to be valid hex bytes with single
// spaces between them.
Bytes Hex(const char* text) { return *codec::GetByteArrForHexString(text, " "); }

struct Traced {
  std::string what;
  Bytes bytes;
};

class MbapFramingTest : public ::testing::Test {
 protected:
  explicit MbapFramingTest(std::optional<std::uint8_t> unit = std::nullopt) : framing_(unit) {
    framing_.SetTrace([this](std::string_view what, std::span<const std::uint8_t> bytes) {
      // The span is only a view, so the bytes are copied to outlive the callback.
      traced_.push_back({std::string(what), Bytes(bytes.begin(), bytes.end())});
    });
  }
  Bytes Send(const Bytes& rtu) {
    Bytes wire;
    framing_.FromTool(rtu, wire);
    return wire;
  }
  Bytes Receive(const Bytes& wire, bool* ok = nullptr) {
    Bytes forTool;
    Bytes reply;
    const bool good = framing_.FromNetwork(wire, forTool, reply);
    if (ok != nullptr) *ok = good;
    // No case here makes the framing produce bytes to send back to the network.
    EXPECT_TRUE(reply.empty());
    return forTool;
  }

  MbapFraming framing_;
  std::vector<Traced> traced_;
};

// Read of register 0x0000 at station 1, and the module's answer of 0x00FA (25.0 degrees).
const char* kReadRequest = "01 03 00 00 00 01 84 0A";
const char* kReadReplyRtu = "01 03 02 00 FA 38 07";

TEST_F(MbapFramingTest, WrapsTheRequestAndUnwrapsTheReplyWithItsCrc) {
  // The header is transaction 1, protocol 0 and length 6, which counts the unit and the five bytes
  // after it. The CRC 84 0A is left out.
  EXPECT_EQ(Send(Hex(kReadRequest)), Hex("00 01 00 00 00 06 01 03 00 00 00 01"));
  EXPECT_EQ(Receive(Hex("00 01 00 00 00 05 01 03 02 00 FA")), Hex(kReadReplyRtu));
  ASSERT_EQ(traced_.size(), 2u);
  EXPECT_EQ(traced_[0].what, "mbap tx");
  EXPECT_EQ(traced_[1].what, "mbap rx");
  EXPECT_EQ(traced_[1].bytes, Hex("00 01 00 00 00 05 01 03 02 00 FA"));
}

TEST_F(MbapFramingTest, EachRequestHasItsOwnTransaction) {
  Send(Hex(kReadRequest));
  EXPECT_EQ(Send(Hex("01 06 00 01 00 03 98 0B")), Hex("00 02 00 00 00 06 01 06 00 01 00 03"));
  // Answers in any order each come back to their own station.
  EXPECT_EQ(Receive(Hex("00 02 00 00 00 06 01 06 00 01 00 03")), Hex("01 06 00 01 00 03 98 0B"));
  EXPECT_EQ(Receive(Hex("00 01 00 00 00 05 01 03 02 00 FA")), Hex(kReadReplyRtu));
}

TEST_F(MbapFramingTest, DropsForeignTransactionsProtocolsUnitsAndRepeats) {
  Send(Hex(kReadRequest));
  EXPECT_TRUE(Receive(Hex("00 07 00 00 00 05 01 03 02 12 34")).empty());  // not ours
  EXPECT_TRUE(Receive(Hex("00 01 00 01 00 05 01 03 02 12 34")).empty());  // not Modbus
  EXPECT_TRUE(Receive(Hex("00 01 00 00 00 05 02 03 02 12 34")).empty());  // another unit
  // The three drops before this did not use up transaction 1, so the true reply still passes.
  // Passing it ends the transaction, and the repeat below is the fourth drop.
  EXPECT_EQ(Receive(Hex("00 01 00 00 00 05 01 03 02 00 FA")), Hex(kReadReplyRtu));
  EXPECT_TRUE(Receive(Hex("00 01 00 00 00 05 01 03 02 00 FA")).empty());  // answered already
  int dropped = 0;
  for (const auto& t : traced_) dropped += t.what.starts_with("mbap dropped") ? 1 : 0;
  EXPECT_EQ(dropped, 4);
}

TEST_F(MbapFramingTest, ReassemblesFramesSplitOrJoinedOnTheStream) {
  Send(Hex(kReadRequest));
  Send(Hex(kReadRequest));
  const Bytes both = Hex("00 01 00 00 00 05 01 03 02 00 FA 00 02 00 00 00 05 01 03 02 00 FA");
  Bytes got;
  // The 22 bytes go in as eight pieces. The fourth holds the last two bytes of the first frame and
  // the first byte of the second.
  for (std::size_t i = 0; i < both.size(); i += 3) {
    const Bytes piece(both.begin() + static_cast<long>(i),
                      both.begin() + static_cast<long>(std::min(both.size(), i + 3)));
    const Bytes out = Receive(piece);
    got.insert(got.end(), out.begin(), out.end());
  }
  Bytes twice = Hex(kReadReplyRtu);
  twice.insert(twice.end(), twice.begin(), twice.end());
  EXPECT_EQ(got, twice);
}

TEST_F(MbapFramingTest, AGatewayExceptionBecomesAnRtuException) {
  Send(Hex(kReadRequest));
  const Bytes rtu = Receive(Hex("00 01 00 00 00 03 01 83 0B"));
  // The three bytes 01 83 0B and two CRC bytes make five.
  ASSERT_EQ(rtu.size(), 5u);
  EXPECT_EQ(rtu[1], 0x83);
  EXPECT_EQ(rtu[2], 0x0B);
  EXPECT_EQ(codec::CheckCRC(rtu, 5), true);
}

TEST_F(MbapFramingTest, ABadCrcOrAPieceIsNotARequest) {
  EXPECT_TRUE(Send(Hex("01 03 00 00")).empty());         // waits for the rest
  // Eight RTU bytes less two of CRC plus six of header give 12.
  EXPECT_EQ(Send(Hex("00 01 84 0A")).size(), 12u);        // and sends the whole
  EXPECT_TRUE(Send(Hex("01 03 00 00 00 01 84 0B")).empty());
  EXPECT_EQ(traced_.back().what, "mbap not sent (no whole RTU frame)");
}

TEST_F(MbapFramingTest, ABrokenHeaderBreaksTheStream) {
  bool ok = true;
  // The length field 01 00 is 256, more than the 254 that a unit byte and the largest Modbus PDU
  // take.
  Receive(Hex("00 01 00 00 01 00 01 03"), &ok);
  EXPECT_FALSE(ok);
}

class MbapUnitTest : public MbapFramingTest {
 protected:
  MbapUnitTest() : MbapFramingTest(std::uint8_t{9}) {}
};

TEST_F(MbapUnitTest, TheAddressUnitReplacesTheStationAndTheReplyKeepsTheStation) {
  EXPECT_EQ(Send(Hex(kReadRequest)), Hex("00 01 00 00 00 06 09 03 00 00 00 01"));
  EXPECT_TRUE(Receive(Hex("00 01 00 00 00 05 01 03 02 00 FA")).empty());  // unit 1 was not asked
  Send(Hex(kReadRequest));
  // Unit 09 on the wire is turned back into station 01, which the tool asked for.
  EXPECT_EQ(Receive(Hex("00 02 00 00 00 05 09 03 02 00 FA")), Hex(kReadReplyRtu));
}

}  // namespace
}  // namespace serial::net
