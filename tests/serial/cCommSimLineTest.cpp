// The simulated line that the cComm tests (and the protocol and detector tests) stand on: if its
// timing or its loss rules were wrong, every timing test above it would prove nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "serial/SerialLibrary.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"

namespace {

using serial::kDataBits8;
using serial::kParityEven;
using serial::kParityNone;
using serial::kParityOdd;
using serial::kStopBits1;
using serial::kStopBits2;
using testsupport::LineSettings;
using testsupport::SimSerialLibrary;
using testsupport::SioCall;
using testsupport::SioOp;
using testsupport::VirtualTime;
using ::testing::ElementsAre;

constexpr int k8N1 = kParityNone | kDataBits8 | kStopBits1;  // 3
constexpr int k8E2 = kParityEven | kDataBits8 | kStopBits2;  // 31

// Opens port at the code/mode given, the way cComm does.
void OpenAt(SimSerialLibrary& lib, int port, int baudCode, int mode) {
  // ASSERT_* needs a function that returns void, and a failure here leaves only this helper, not
  // the test that called it.
  ASSERT_EQ(lib.sio_open(port), 0);
  ASSERT_EQ(lib.sio_ioctl(port, baudCode, mode), 0);
}

// Takes at most 1024 bytes. An error code and an empty port both come back as an empty array, so
// tests that care about the code call sio_read themselves.
codec::Bytes Read(SimSerialLibrary& lib, int port) {
  std::uint8_t buffer[1024];
  const int n = lib.sio_read(port, buffer, 1024);
  return n > 0 ? codec::Bytes(buffer, buffer + n) : codec::Bytes{};
}

// One start bit, eight data bits, an optional parity bit and one or two stop bits: 8N1 is 1 + 8 +
// 1 = 10, 8E2 is 1 + 8 + 1 + 2 = 12.
TEST(SimLineTest, BitsPerByteCountsStartParityAndStopBits) {
  EXPECT_EQ(testsupport::BitsPerByte(k8N1), 10);
  EXPECT_EQ(testsupport::BitsPerByte(kParityOdd | kDataBits8), 11);
  EXPECT_EQ(testsupport::BitsPerByte(kParityEven | kDataBits8), 11);
  EXPECT_EQ(testsupport::BitsPerByte(kDataBits8 | kStopBits2), 11);
  EXPECT_EQ(testsupport::BitsPerByte(k8E2), 12);
}

struct TimingCase {
  int baudCode;
  int rate;
  int mode;
  std::size_t count;
  std::uint64_t readableMs;  // ceil(count * bits / rate)
};

class SimLineTimingTest : public ::testing::TestWithParam<TimingCase> {};

TEST_P(SimLineTimingTest, LastByteIsReadableOnlyOnceItsLastBitHasArrived) {
  const TimingCase c = GetParam();
  VirtualTime time;
  SimSerialLibrary lib(time);
  lib.AddPort(1);
  OpenAt(lib, 1, c.baudCode, c.mode);
  auto& peer = lib.Attach(1, LineSettings{c.rate, c.mode});

  const codec::Bytes frame(c.count, 0x5A);
  // SendAt returns the absolute time at which the last byte is readable: 7 bytes of 8N1 at 9600
  // sent at 10 give 10 + 8 = 18.
  EXPECT_EQ(peer.SendAt(10, frame), 10 + c.readableMs);

  // Stops one millisecond short, where at least one byte must still be missing, so that a line
  // that delivers early fails too.
  time.AdvanceBy(10 + c.readableMs - 1);
  EXPECT_LT(lib.Waiting(1), c.count);
  time.AdvanceBy(1);
  EXPECT_EQ(lib.Waiting(1), c.count);
  EXPECT_EQ(Read(lib, 1), frame);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, SimLineTimingTest,
    ::testing::Values(TimingCase{12, 9600, k8N1, 7, 8},           // 70 bits: 7.29 ms
                      TimingCase{12, 9600, kParityOdd | kDataBits8, 7, 9},  // 77 bits: 8.02 ms
                      TimingCase{12, 9600, kDataBits8 | kStopBits2, 7, 9},  // 77 bits
                      TimingCase{12, 9600, k8E2, 7, 9},           // 84 bits: 8.75 ms
                      TimingCase{7, 1200, k8N1, 8, 67},           // 80 bits: 66.7 ms
                      TimingCase{0, 50, k8N1, 1, 200},            // 10 bits: exactly 200 ms
                      TimingCase{16, 115200, k8N1, 100, 9}));     // 1000 bits: 8.68 ms

TEST(SimLineTest, BytesBecomeReadableOneByOneAtTheLineSpeed) {
  VirtualTime time;
  SimSerialLibrary lib(time);
  lib.AddPort(1);
  OpenAt(lib, 1, 7, k8N1);  // 1200 baud: a byte every 8.33 ms
  lib.Attach(1, LineSettings{1200, k8N1}).Send({1, 2, 3, 4, 5, 6});
  time.AdvanceBy(8);
  EXPECT_EQ(lib.Waiting(1), 0u);
  time.AdvanceBy(1);  // 9 ms: first byte in
  EXPECT_THAT(Read(lib, 1), ElementsAre(1));
  time.AdvanceBy(16);  // 25 ms: three bytes in all
  // The third byte ends at exactly 25 ms, so an arrival on the current millisecond already counts
  // as readable.
  EXPECT_THAT(Read(lib, 1), ElementsAre(2, 3));
}

TEST(SimLineTest, LaterSendsQueueBehindBytesStillOnTheLine) {
  VirtualTime time;
  SimSerialLibrary lib(time);
  lib.AddPort(1);
  OpenAt(lib, 1, 7, k8N1);
  auto& peer = lib.Attach(1, LineSettings{1200, k8N1});
  const std::uint64_t firstDone = peer.SendAt(0, codec::Bytes(6, 0xAA));  // 50 ms
  EXPECT_EQ(firstDone, 50u);
  // The line is busy until 50; one more byte takes 8.33 ms, ending at 58.33, which rounds up to
  // 59.
  EXPECT_EQ(peer.SendAt(10, {0xBB}), 59u);  // starts at 50, not at 10
}

TEST(SimLineTest, UnequalLineSettingsLoseTheBytesBothWays) {
  VirtualTime time;
  SimSerialLibrary lib(time);
  lib.AddPort(1);
  OpenAt(lib, 1, 13, k8N1);  // 19200
  auto& peer = lib.Attach(1, LineSettings{9600, k8N1});
  peer.Send({1, 2, 3});
  const std::uint8_t request[] = {0x01, 0x03};
  lib.sio_write(1, request, 2);
  // Three bytes at 9600 need little over 3 ms, so after 100 ms an empty read means lost, not still
  // on the way.
  time.AdvanceBy(100);
  EXPECT_EQ(Read(lib, 1), codec::Bytes{});
  // Counts only the bytes on their way to the port; the two written towards the peer are not
  // included.
  EXPECT_EQ(lib.LostBytes(1), 3u);
  EXPECT_TRUE(peer.Received().empty());

  // Same rate, other parity: still nothing.
  peer.SetLine(LineSettings{19200, kParityEven | kDataBits8});
  peer.Send({4});
  time.AdvanceBy(10);
  EXPECT_EQ(Read(lib, 1), codec::Bytes{});

  peer.SetLine(LineSettings{19200, k8N1});
  peer.Send({5});
  lib.sio_write(1, request, 2);
  time.AdvanceBy(10);
  EXPECT_THAT(Read(lib, 1), ElementsAre(5));
  // Received holds one entry per write heard. The single entry shows that the write made under
  // unequal settings is gone for good and not delivered late.
  EXPECT_THAT(peer.Received(), ElementsAre(codec::Bytes{0x01, 0x03}));
}

TEST(SimLineTest, PeerHearsAWriteWhenItsLastByteArrivesAndCanAnswer) {
  VirtualTime time;
  SimSerialLibrary lib(time);
  lib.AddPort(2);
  OpenAt(lib, 2, 12, k8N1);
  auto& peer = lib.Attach(2);
  std::vector<std::uint64_t> heardAt;
  // Answering from inside the handler is allowed, and the 5 ms delay runs from the moment of
  // hearing: 12 + 5 = 17.
  peer.OnReceive([&](const codec::Bytes& bytes) {
    heardAt.push_back(time.Now());
    peer.SendAfter(5, {bytes[0], 0x83});
  });
  const std::uint8_t request[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
  time.AdvanceBy(3);
  lib.sio_write(2, request, 8);  // 80 bits at 9600: 8.33 ms -> heard at 3 + 9
  time.AdvanceBy(8);
  EXPECT_TRUE(heardAt.empty());
  time.AdvanceBy(1);
  EXPECT_THAT(heardAt, ElementsAre(12u));
  // Now at 19, between the two arrivals: the byte due at 18.04 is in, the one due at 19.08 becomes
  // readable at 20.
  time.AdvanceBy(7);  // answer from 17: bytes in at 18.04 and 19.08 ms
  EXPECT_EQ(lib.Waiting(2), 1u);
  time.AdvanceBy(1);
  EXPECT_THAT(Read(lib, 2), ElementsAre(0x01, 0x83));
}

TEST(SimLineTest, ClosedPortLosesWhatArrivesAndCloseDropsWhatWasUnread) {
  VirtualTime time;
  SimSerialLibrary lib(time);
  lib.AddPort(1);
  auto& peer = lib.Attach(1);
  peer.SendAt(0, {1, 2});  // arrives before the open
  time.AdvanceBy(5);
  OpenAt(lib, 1, 12, k8N1);
  peer.Send({3, 4});
  time.AdvanceBy(5);
  EXPECT_EQ(lib.sio_close(1), 0);  // 3 and 4 were never read
  peer.Send({5});
  time.AdvanceBy(5);
  OpenAt(lib, 1, 12, k8N1);
  peer.Send({6});
  time.AdvanceBy(5);
  EXPECT_THAT(Read(lib, 1), ElementsAre(6));
  // Two bytes came before the open, two were unread at the close and one came while closed: 2 + 2
  // + 1 = 5.
  EXPECT_EQ(lib.LostBytes(1), 5u);
}

TEST(SimLineTest, PortsAbsentHeldAndUnplugged) {
  VirtualTime time;
  SimSerialLibrary lib(time);
  lib.AddPort(4);
  // The hold is set before the port is added and must survive the adding.
  lib.SetHeld(5, true);
  lib.AddPort(5);
  EXPECT_NE(lib.sio_open(3), 0);  // absent
  EXPECT_NE(lib.sio_open(5), 0);  // held
  EXPECT_NE(lib.sio_open(0), 0);
  EXPECT_EQ(lib.sio_open(4), 0);
  EXPECT_NE(lib.sio_open(4), 0);  // already open here: exclusive
  EXPECT_NE(lib.sio_close(3), 0);  // harmless, just not success

  // Leaves a byte waiting in the port, so the reads after the unplug show that the device-gone
  // code takes precedence over unread data.
  lib.Attach(4).Send({9});
  time.AdvanceBy(5);
  lib.Unplug(4);
  std::uint8_t buffer[8];
  EXPECT_EQ(lib.sio_read(4, buffer, 8), serial::kSioDeviceGone);
  EXPECT_EQ(lib.sio_read(4, buffer, 8), serial::kSioDeviceGone);
  EXPECT_EQ(lib.sio_getbaud(4), serial::kSioBadPort);
  // An unplugged port stays open on this side until closed, so the close succeeds; opening it
  // again then fails until the port is added back.
  EXPECT_EQ(lib.sio_close(4), 0);
  EXPECT_NE(lib.sio_open(4), 0);
  lib.AddPort(4);
  EXPECT_EQ(lib.sio_open(4), 0);
  // Zero, not the old 9: nothing unread survives the unplug and reopening.
  EXPECT_EQ(lib.sio_read(4, buffer, 8), 0);
}

TEST(SimLineTest, InjectedFailureReturnsItsResultWithoutEffect) {
  VirtualTime time;
  SimSerialLibrary lib(time);
  lib.AddPort(3);
  ASSERT_EQ(lib.sio_open(3), 0);
  lib.SetFailure(3, SioOp::Ioctl, -7);
  EXPECT_EQ(lib.sio_ioctl(3, 13, k8E2), -7);
  // The refused call changed nothing: 9600 8N1 is what the port has had since its open, with no
  // successful sio_ioctl before.
  EXPECT_EQ(lib.Line(3), (LineSettings{9600, k8N1}));
  lib.ClearFailure(3, SioOp::Ioctl);
  EXPECT_EQ(lib.sio_ioctl(3, 13, k8E2), 0);
  EXPECT_EQ(lib.Line(3), (LineSettings{19200, k8E2}));
  EXPECT_EQ(lib.sio_getbaud(3), 19200);
  EXPECT_EQ(lib.sio_ioctl(3, 20, k8N1), serial::kSioBadParameter);  // not a baud code
}

TEST(SimLineTest, RecordsEveryCallInOrderWithItsArguments) {
  VirtualTime time;
  SimSerialLibrary lib(time);
  lib.AddPort(3);
  lib.sio_open(3);
  lib.sio_ioctl(3, 12, 31);
  lib.sio_SetWriteTimeouts(3, 100);
  std::uint32_t timeout = 0;
  lib.sio_GetWriteTimeouts(3, timeout);
  std::uint8_t buffer[4];
  lib.sio_read(3, buffer, 4);
  // GetWriteTimeouts is recorded with the value it handed back, and Read with the size asked for
  // (4), although nothing was there to read.
  EXPECT_THAT(lib.Calls(),
              ElementsAre(SioCall{SioOp::Open, 3}, SioCall{SioOp::Ioctl, 3, 12, 31},
                          SioCall{SioOp::SetWriteTimeouts, 3, 100},
                          SioCall{SioOp::GetWriteTimeouts, 3, 100}, SioCall{SioOp::Read, 3, 4}));
  EXPECT_EQ(testsupport::ToString(lib.Calls()[1]), "sio_ioctl(3, 12, 31)");
  EXPECT_EQ(lib.CallsExcept(SioOp::Read).size(), 4u);
}

}  // namespace
