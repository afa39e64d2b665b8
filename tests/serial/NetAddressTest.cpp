/*
 * Checks the parser of network addresses from text to fields and back to text through Text(). Two
 * tables hold the cases: good ones are compared field by field, bad ones by a fragment of the
 * reason they must give. A looser test of shape alone tells an address from a device name, so a
 * text can pass it and still be refused by the parser.
 */
#include "serial/net/NetAddress.h"

#include <gtest/gtest.h>

namespace serial::net {
namespace {

struct Good {
  const char* text;
  LinkKind kind;
  const char* host;
  std::uint16_t port;
  // No unit and unit 0 differ: "#0" has to come back as 0 and be written out again.
  std::optional<std::uint8_t> unit;
  const char* written;  // Text() of the result
};

TEST(NetAddress, ReadsEveryKind) {
  const Good cases[] = {
      {"tcp://10.0.0.7:4001", LinkKind::RtuOverTcp, "10.0.0.7", 4001, std::nullopt, "tcp://10.0.0.7:4001"},
      {"modbus-tcp://gw.plant.local:502", LinkKind::ModbusTcp, "gw.plant.local", 502, std::nullopt,
       "modbus-tcp://gw.plant.local:502"},
      {"modbus-tcp://gw:502#0", LinkKind::ModbusTcp, "gw", 502, 0, "modbus-tcp://gw:502#0"},
      {"modbus-tcp://gw:502#255", LinkKind::ModbusTcp, "gw", 502, 255, "modbus-tcp://gw:502#255"},
      {"rfc2217://[fe80::1]:2217", LinkKind::Rfc2217, "fe80::1", 2217, std::nullopt, "rfc2217://[fe80::1]:2217"},
      {"tcp://localhost:65535", LinkKind::RtuOverTcp, "localhost", 65535, std::nullopt, "tcp://localhost:65535"},
  };
  for (const Good& c : cases) {
    std::string why;
    const auto a = ParseNetAddress(c.text, why);
    // Stops the test here on failure, because the lines below dereference the result.
    ASSERT_TRUE(a) << c.text << ": " << why;
    EXPECT_EQ(a->kind, c.kind) << c.text;
    EXPECT_EQ(a->host, c.host) << c.text;
    EXPECT_EQ(a->port, c.port) << c.text;
    EXPECT_EQ(a->unit, c.unit) << c.text;
    EXPECT_EQ(a->Text(), c.written) << c.text;
  }
}

TEST(NetAddress, RefusesMalformedWithTheReason) {
  const struct {
    const char* text;
    // Only a fragment of the message is compared, so its wording around the fragment may change.
    const char* because;
  } cases[] = {
      {"udp://10.0.0.7:4001", "is no network port"},
      {"tcp://10.0.0.7", "names no TCP port"},
      {"tcp://:4001", "names no host"},
      {"tcp://10.0.0.7:0", "from 1 to 65535"},
      {"tcp://10.0.0.7:65536", "from 1 to 65535"},
      {"tcp://10.0.0.7:40x1", "from 1 to 65535"},
      {"tcp://10.0.0.7:", "from 1 to 65535"},
      {"tcp://10.0.0.7:4001#3", "only a modbus-tcp://"},
      {"modbus-tcp://gw:502#256", "from 0 to 255"},
      {"modbus-tcp://gw:502#", "from 0 to 255"},
      {"tcp://user@host:4001", "is not a host name"},
      {"tcp://host/path:4001", "is not a host name"},
      {"tcp://$(reboot):4001", "is not a host name"},
      {"tcp://-oProxyCommand:22", "is not a host name"},
      {"tcp://a b:4001", "is not a host name"},
      {"rfc2217://[fe80::1:2217", "[ADDRESS]:PORT"},
      {"rfc2217://[zz]:2217", "is not an IPv6 address"},
      {"TCP://host:1", "is no network port"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(ParseNetAddress(c.text, why)) << c.text;
    EXPECT_NE(why.find(c.because), std::string::npos) << c.text << " -> " << why;
    // The reason has to quote the whole address, so a user with several ports can tell which one
    // is meant.
    EXPECT_NE(why.find(c.text), std::string::npos) << "names the text: " << why;
  }
}

TEST(NetAddress, OnlySchemeTextLooksLikeAnAddress) {
  EXPECT_TRUE(LooksLikeNetAddress("tcp://x:1"));
  // An unknown scheme still counts, since only the shape is asked for here. The device names below
  // have no "://".
  EXPECT_TRUE(LooksLikeNetAddress("ftp://x"));
  EXPECT_FALSE(LooksLikeNetAddress("/dev/ttyUSB0"));
  EXPECT_FALSE(LooksLikeNetAddress("COM5"));
}

}  // namespace
}  // namespace serial::net
