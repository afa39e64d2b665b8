// NetSerialLibrary against real sockets on this host (POSIX sockets, or Winsock under Wine): a
// listener the test accepts on, so the far end does exactly what a test needs (answers, stays
// silent, hangs up).
#include "serial/net/NetSerialLibrary.h"

#include <algorithm>
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "serial/Global.h"
#include "serial/SystemSerialLibrary.h"
#include "support/TcpFarEnd.h"

namespace serial::net {
namespace {

using codec::Bytes;
using FarEnd = testsupport::TcpFarEnd;

Bytes Hex(const char* text) { return *codec::GetByteArrForHexString(text, " "); }

NetAddress At(LinkKind kind, std::uint16_t port, std::optional<std::uint8_t> unit = std::nullopt) {
  // The host is fixed to loopback, where the far end listens, so a case chooses only kind, port
  // and unit.
  return NetAddress{kind, "127.0.0.1", port, unit};
}

// The bytes the library has for the tool within timeoutMs.
Bytes ReadFor(SerialLibrary& lib, int port, std::uint32_t timeoutMs, int* last = nullptr) {
  Bytes got;
  std::uint8_t buffer[64];
  // Only the first wait takes the full timeoutMs. After that 50 ms of silence ends the read, so a
  // reply that comes in several pieces is still gathered whole.
  int n = lib.sio_WaitRead(port, buffer, sizeof buffer, timeoutMs);
  while (n > 0) {
    got.insert(got.end(), buffer, buffer + n);
    n = lib.sio_WaitRead(port, buffer, sizeof buffer, 50);
  }
  // The loop ends on 0 or a negative code, and last tells them apart: 0 is silence on an open
  // port, a negative value is an error. Bytes read before an error are still returned.
  if (last != nullptr) *last = n;
  return got;
}

// Eight bytes, which is why later writes pass the plain count 8.
const Bytes kRequest = Hex("01 03 00 00 00 01 84 0A");
const Bytes kReply = Hex("01 03 02 00 FA 38 07");

TEST(NetSerialLibrary, RtuOverTcpPassesTheBytesBothWaysAndKeepsTheToolsRate) {
  FarEnd far;
  NetSerialLibrary lib({{5, At(LinkKind::RtuOverTcp, far.Port())}}, nullptr);
  ASSERT_EQ(lib.sio_open(5), 0);
  ASSERT_TRUE(far.Accept());
  // There is no serial line to set on this side of a TCP link, yet the call succeeds and the rate
  // is kept, so sio_getbaud gives 19200 back to the tool.
  EXPECT_EQ(lib.sio_ioctl(5, BaudToCode(19200), kParityEven | kDataBits8 | kStopBits1), 0);
  EXPECT_EQ(lib.sio_getbaud(5), 19200);
  EXPECT_TRUE(lib.FixedLine(5));
  EXPECT_EQ(lib.sio_write(5, kRequest.data(), static_cast<int>(kRequest.size())), 8);
  // RTU over TCP adds no header and keeps the CRC, so the far end sees the tool's bytes unchanged.
  EXPECT_EQ(far.Received(), kRequest);
  std::uint8_t none[8];
  EXPECT_EQ(lib.sio_read(5, none, sizeof none), 0);  // nothing waiting: at once
  ASSERT_TRUE(far.Send(kReply));
  EXPECT_EQ(ReadFor(lib, 5, 1000), kReply);
  const std::string address = "tcp://127.0.0.1:" + std::to_string(far.Port());
  // Path, stable name and description are all the address text, and the last field says that the
  // port is not a local device.
  EXPECT_EQ(lib.ListPorts(), (std::vector<PortListing>{{5, address, address, address, false}}));
  // An address that is already mapped resolves to the number it has.
  EXPECT_EQ(lib.ResolvePort(address), 5);
}

TEST(NetSerialLibrary, ModbusTcpWrapsRequestsAndHandsBackRtuReplies) {
  FarEnd far;
  NetSerialLibrary lib({{2, At(LinkKind::ModbusTcp, far.Port())}}, nullptr);
  std::vector<std::string> traced;
  lib.SetLinkTrace([&](std::string_view what, std::span<const std::uint8_t>) { traced.emplace_back(what); });
  ASSERT_EQ(lib.sio_open(2), 0);
  ASSERT_TRUE(far.Accept());
  // The result counts the tool's eight RTU bytes, not the 12 that go out on the wire. A tool that
  // compares it with its own length would otherwise see a failed write.
  EXPECT_EQ(lib.sio_write(2, kRequest.data(), static_cast<int>(kRequest.size())), 8);
  EXPECT_EQ(far.Received(), Hex("00 01 00 00 00 06 01 03 00 00 00 01"));
  // ReadFor stops at the first 0, so a wait in which only this frame arrives must go on waiting
  // and not report silence. The real reply after it would be missed otherwise.
  ASSERT_TRUE(far.Send(Hex("00 09 00 00 00 05 01 03 02 12 34")));  // another master's transaction
  ASSERT_TRUE(far.Send(Hex("00 01 00 00 00 05 01 03 02 00 FA")));
  EXPECT_EQ(ReadFor(lib, 2, 1000), kReply);
  // The order matters too: the foreign frame is dropped before the real reply is unwrapped.
  EXPECT_THAT(traced, ::testing::ElementsAre("mbap tx", "mbap dropped (not our transaction)", "mbap rx"));
}

TEST(NetSerialLibrary, AServerThatNeverAnswersGivesNothingInTime) {
  FarEnd far;
  NetSerialLibrary lib({{1, At(LinkKind::ModbusTcp, far.Port())}}, nullptr);
  ASSERT_EQ(lib.sio_open(1), 0);
  ASSERT_TRUE(far.Accept());
  EXPECT_EQ(lib.sio_write(1, kRequest.data(), 8), 8);
  // Starts at a value that ReadFor cannot leave behind, so the 0 checked below comes from the
  // library.
  int last = 1;
  EXPECT_TRUE(ReadFor(lib, 1, 300, &last).empty());
  EXPECT_EQ(last, 0);  // still open, just silent
}

TEST(NetSerialLibrary, ADroppedConnectionIsAVanishedPortUntilOpenedAgain) {
  FarEnd far;
  NetSerialLibrary lib({{1, At(LinkKind::RtuOverTcp, far.Port())}}, nullptr);
  ASSERT_EQ(lib.sio_open(1), 0);
  ASSERT_TRUE(far.Accept());
  EXPECT_EQ(lib.sio_write(1, kRequest.data(), 8), 8);
  // Three of the reply's seven bytes. Over this kind of link they are handed on as they come,
  // without waiting for a whole frame.
  ASSERT_TRUE(far.Send(Hex("01 03 02")));  // half a reply, then the server goes
  far.Hangup();
  int last = 0;
  EXPECT_EQ(ReadFor(lib, 1, 1000, &last), Hex("01 03 02"));  // what came is still the tool's
  // The lost connection is told only once the waiting bytes are read. From then on reads and
  // writes both keep giving the same code, and the library does not reconnect by itself.
  EXPECT_EQ(last, kSioDeviceGone);
  std::uint8_t buffer[8];
  EXPECT_EQ(lib.sio_read(1, buffer, 8), kSioDeviceGone);
  EXPECT_EQ(lib.sio_write(1, kRequest.data(), 8), kSioDeviceGone);

  // Closing still succeeds after the connection is lost. The next open makes a new connection,
  // which the far end has to accept separately.
  EXPECT_EQ(lib.sio_close(1), 0);
  ASSERT_EQ(lib.sio_open(1), 0);
  ASSERT_TRUE(far.Accept());
  EXPECT_EQ(lib.sio_write(1, kRequest.data(), 8), 8);
  EXPECT_EQ(far.Received(), kRequest);
}

TEST(NetSerialLibrary, OpenFailuresSayWhy) {
  const std::uint16_t closedPort = FarEnd::UnusedPort();
  // Number 1 leads to a port without a listener and number 2 to a name under .invalid, a domain
  // reserved so that it never resolves. One fails at the connect, the other before it, and the
  // causes must differ.
  NetSerialLibrary lib({{1, At(LinkKind::RtuOverTcp, closedPort)},
                        {2, NetAddress{LinkKind::ModbusTcp, "no-such-host.invalid", 502, std::nullopt}}},
                       nullptr, 1000);
  EXPECT_EQ(lib.sio_open(1), kSioOpenFailed);
  EXPECT_EQ(lib.LastOpenFailure().cause, OpenCause::Refused);
  EXPECT_THAT(lib.LastOpenFailure().detail, ::testing::HasSubstr("refused the connection"));
  EXPECT_EQ(lib.sio_open(2), kSioOpenFailed);
  EXPECT_EQ(lib.LastOpenFailure().cause, OpenCause::UnknownHost);
  // The path of the failure is the full address with its scheme, not just the host.
  EXPECT_EQ(lib.LastOpenFailure().path, "modbus-tcp://no-such-host.invalid:502");
  EXPECT_THAT(lib.LastOpenFailure().detail, ::testing::HasSubstr("unknown host no-such-host.invalid"));
  std::uint8_t b = 0;
  // The failed open left number 1 closed, so a write gets the same code as a number that is not
  // mapped at all.
  EXPECT_EQ(lib.sio_write(1, &b, 1), kSioBadPort);
  EXPECT_EQ(lib.sio_open(3), kSioBadPort);  // not mapped, no inner library
}

// A server whose connection queue is full leaves the connect unanswered: the open gives up at
// its time-out and says so.
TEST(NetSerialLibrary, AConnectionNotAnsweredEndsAtTheConnectTimeOut) {
  FarEnd far(0);  // holds one connection, never accepted
  // Both numbers lead to the same listener, so the first open can use up the queue that the second
  // one needs. The 300 is the connect time-out in milliseconds, and it comes back in the message.
  NetSerialLibrary lib({{1, At(LinkKind::RtuOverTcp, far.Port())}, {2, At(LinkKind::RtuOverTcp, far.Port())}},
                       nullptr, 300);
  // Succeeds without an Accept, because the system completes the TCP handshake for a connection
  // that waits in the queue.
  ASSERT_EQ(lib.sio_open(1), 0);
  EXPECT_EQ(lib.sio_open(2), kSioOpenFailed);
  EXPECT_EQ(lib.LastOpenFailure().cause, OpenCause::NoConnection);
  EXPECT_THAT(lib.LastOpenFailure().detail,
              ::testing::HasSubstr("no connection to 127.0.0.1:" + std::to_string(far.Port()) + " within 300 ms"));
}

// The inner library keeps every number that has no network address.
class CountingLibrary final : public SerialLibrary {
 public:
  // Holds the port of the last sio_open and is not a count. It stays 0 while no open has reached
  // this library.
  int opened = 0;
  int sio_open(int port) override { opened = port; return 0; }
  int sio_close(int) override { return 0; }
  int sio_ioctl(int, int, int) override { return 0; }
  int sio_flowctrl(int, int) override { return 0; }
  int sio_DTR(int, int) override { return 0; }
  int sio_RTS(int, int) override { return 0; }
  // An unusual fixed rate, so a test can tell that the answer came from here.
  int sio_getbaud(int) override { return 4800; }
  int sio_GetWriteTimeouts(int, std::uint32_t&) override { return 0; }
  int sio_SetWriteTimeouts(int, std::uint32_t) override { return 0; }
  int sio_read(int, std::uint8_t*, int) override { return 0; }
  int sio_write(int, const std::uint8_t*, int count) override { return count; }
  std::vector<PortListing> ListPorts() override { return listing; }
  std::optional<int> ResolvePort(std::string_view text) override {
    // A path already listed keeps its number. A new text is added as number 9, so one instance can
    // give a number of its own to just one new text.
    for (const auto& p : listing) {
      if (p.path == text) return p.number;
    }
    // The new entry is marked as a device even for a network address, so the outer library has to
    // recognise the address by its text.
    listing.push_back({9, std::string(text), std::string(text), "", true});
    return 9;
  }
  OpenFailure LastOpenFailure() const override {
    OpenFailure failure;
    // A cause that a plain successful open would not give, which makes a forwarded answer easy to
    // recognise.
    failure.cause = OpenCause::Busy;
    return failure;
  }
  // The list covers the ways the outer library can treat an inner entry: 1 is a plain device, 3 a
  // good link address, 4 an address without a port, and 5 a number that a test also gives to a
  // network port.
  std::vector<PortListing> listing{{1, "/dev/ttyUSB0", "usb-FTDI", "FT232R", true},
                                   {3, "tcp://10.0.0.7:4001", "", "", false},
                                   {4, "tcp://10.0.0.7", "", "", false},
                                   {5, "/dev/ttyUSB1", "usb-CH340-if00", "/dev/ttyUSB1", true}};
};

TEST(NetSerialLibrary, OtherNumbersGoToTheInnerLibrary) {
  auto inner = std::make_unique<CountingLibrary>();
  // Ownership moves to lib on the next line, so this raw pointer is good only while lib lives.
  CountingLibrary* seen = inner.get();
  NetSerialLibrary lib({{5, At(LinkKind::RtuOverTcp, 1)}}, std::move(inner));
  EXPECT_EQ(lib.sio_open(1), 0);
  EXPECT_EQ(seen->opened, 1);
  EXPECT_EQ(lib.sio_getbaud(1), 4800);
  // CountingLibrary does not override FixedLine, so this is the answer for a port with an ordinary
  // serial line.
  EXPECT_FALSE(lib.FixedLine(1));
  EXPECT_EQ(lib.sio_open(1), 0);
  EXPECT_EQ(lib.LastOpenFailure().cause, OpenCause::Busy);  // the inner library's word
  // The listing is the inner one with the network port in its number's place.
  const auto ports = lib.ListPorts();
  // Of the inner numbers 1, 3, 4 and 5, the 4 is left out because its address is bad, and 5 is
  // replaced by the network port. That leaves 1, 3 and 5, in order of number.
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[0].stableName, "usb-FTDI");
  EXPECT_EQ(ports[2].number, 5);
  EXPECT_FALSE(ports[2].device);
  EXPECT_EQ(ports[2].path, At(LinkKind::RtuOverTcp, 1).Text());
  EXPECT_EQ(ports[2].description, At(LinkKind::RtuOverTcp, 1).Text());
}

TEST(NetSerialLibrary, TheInnerMapsLinkEntriesAreNetworkPortsAndABadOneIsReported) {
  auto inner = std::make_unique<CountingLibrary>();
  CountingLibrary* seen = inner.get();
  // No network ports are given, so those this library serves here come from the inner listing or
  // from ResolvePort.
  NetSerialLibrary lib({}, std::move(inner), 500);
  const std::vector<PortListing> listed = lib.ListPorts();
  // The inner list has four entries, and number 4 is missing here because its address names no
  // port.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].description, "FT232R");
  EXPECT_TRUE(listed[0].device);
  EXPECT_EQ(listed[1].number, 3);
  // The inner entry has an empty description, which the outer library fills with the address.
  EXPECT_EQ(listed[1].description, "tcp://10.0.0.7:4001");
  EXPECT_FALSE(listed[1].device);
  EXPECT_TRUE(lib.FixedLine(3));
  ASSERT_EQ(lib.MapProblems().size(), 1u);
  // The problem is written as number=path, the form a user would type in the map.
  EXPECT_EQ(lib.MapProblems()[0].entry, "4=tcp://10.0.0.7");
  // Number 4 is not listed but is still known. Opening it gives the parser's reason, and the bad
  // address is not handed to the inner library as if it were a device path.
  EXPECT_EQ(lib.sio_open(4), kSioOpenFailed);
  EXPECT_EQ(lib.LastOpenFailure().cause, OpenCause::BadAddress);
  EXPECT_THAT(lib.LastOpenFailure().detail, ::testing::HasSubstr("names no TCP port"));
  EXPECT_EQ(seen->opened, 0);  // nothing reached the inner library

  // A --port address: the inner map gives it a number, this library serves it.
  EXPECT_EQ(lib.ResolvePort("modbus-tcp://127.0.0.1:1#2"), 9);
  EXPECT_TRUE(lib.FixedLine(9));
  EXPECT_EQ(lib.ResolvePort("modbus-tcp://127.0.0.1:1#2"), 9);
  // Unit 300 is above 255, so the address is refused and no number is given.
  EXPECT_FALSE(lib.ResolvePort("modbus-tcp://127.0.0.1:1#300"));
  EXPECT_EQ(lib.sio_open(9), kSioOpenFailed);
  // Refused comes from a real connect to TCP port 1 on loopback, where no listener is expected.
  // The inner library would have returned success.
  EXPECT_EQ(lib.LastOpenFailure().cause, OpenCause::Refused);
  EXPECT_EQ(seen->opened, 0);
}

}  // namespace
}  // namespace serial::net

namespace serial::net {
namespace {

TEST(NetSerialLibrary, TheProgramsLibraryServesTheVariablesAddresses) {
  FarEnd far;
  const std::string address = "modbus-tcp://127.0.0.1:" + std::to_string(far.Port()) + "#3";
  // The program's library reads the variable when it is made (Windows) or at every listing.
  struct Variable {
    // Sets the variable for the life of this object and removes it at the end, even when an
    // assertion leaves the test early. Tests that run later in the same process would otherwise
    // see these ports.
    explicit Variable(const std::string& value) { Set(value.c_str()); }
    ~Variable() { Set(nullptr); }
    static void Set(const char* value) {
#if defined(_WIN32)
      // On Windows an empty value removes the variable, so a null pointer has the same effect on
      // both branches.
      _putenv_s("TW17_SERIAL_PORTS", value != nullptr ? value : "");
#else
      if (value != nullptr) {
        ::setenv("TW17_SERIAL_PORTS", value, 1);
      } else {
        ::unsetenv("TW17_SERIAL_PORTS");
      }
#endif
    }
  } variable("90=" + address + ",91=tcp://nohost");
  // The variable has to be set before this call, since on Windows it is read only here.
  const std::unique_ptr<SerialLibrary> system = MakeSystemSerialLibrary();
  const std::vector<PortListing> listed = system->ListPorts();
  const auto at = std::find_if(listed.begin(), listed.end(), [](const PortListing& p) { return p.number == 90; });
  // Must stop the test when number 90 is missing, because the iterator is dereferenced next.
  ASSERT_NE(at, listed.end());
  EXPECT_EQ(at->description, address);
  EXPECT_FALSE(at->device);
  // Only entry 90 may be a network port: 91 has no TCP port and is left out. Counting just the
  // entries that are not devices keeps serial ports of this machine from changing the result.
  EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [](const PortListing& p) { return !p.device; }), 1);
  // The entry is reported as it stood in the variable, with its number.
  EXPECT_EQ(system->MapProblems(), (std::vector<MapProblem>{{"91=tcp://nohost", EntryFault::BadPath}}));
  EXPECT_TRUE(system->FixedLine(90));
  ASSERT_EQ(system->sio_open(90), 0);
  ASSERT_TRUE(far.Accept());
  EXPECT_EQ(system->sio_write(90, kRequest.data(), 8), 8);
  // The "#3" of the address replaces station 1 as the unit. The second 03 is the function code
  // from the request.
  EXPECT_EQ(far.Received(), Hex("00 01 00 00 00 06 03 03 00 00 00 01"));
}

// A --port address on the program's library gets a number no port has and is served there.
TEST(NetSerialLibrary, TheProgramsLibraryServesAnAddressItIsGiven) {
  FarEnd far;
  const std::unique_ptr<SerialLibrary> system = MakeSystemSerialLibrary();
  const std::string address = "tcp://127.0.0.1:" + std::to_string(far.Port());
  const std::optional<int> number = system->ResolvePort(address);
  ASSERT_TRUE(number);
  // Asking twice must not use up a second number, nor list the port twice, as the count below
  // checks.
  EXPECT_EQ(system->ResolvePort(address), number);
  const std::vector<PortListing> listed = system->ListPorts();
  EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [&](const PortListing& p) { return p.number == *number; }), 1);
  // The address has to be under exactly this number and not marked as a device, so that the open
  // goes to the network.
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const PortListing& p) {
    return p.number == *number && p.path == address && !p.device;
  }));
  ASSERT_EQ(system->sio_open(*number), 0);
  ASSERT_TRUE(far.Accept());
  EXPECT_EQ(system->sio_write(*number, kRequest.data(), 8), 8);
  EXPECT_EQ(far.Received(), kRequest);
  EXPECT_EQ(system->sio_close(*number), 0);
}

}  // namespace
}  // namespace serial::net
