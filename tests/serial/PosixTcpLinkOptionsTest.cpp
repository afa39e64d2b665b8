// A network port's socket, as the library opens it, carries the options that find a far end gone
// without a word: keep-alive probes after 5 s of silence, every 2 s, five times; unacknowledged
// data given up after 15 s; Nagle off. Read back from the socket the library itself opened (found
// among this process's descriptors by its peer), so a path that connects without them fails.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "serial/net/NetSerialLibrary.h"
#include "support/TcpFarEnd.h"

namespace serial::net {
namespace {

// This process's TCP socket connected to 127.0.0.1:port, or -1.
int SocketConnectedTo(std::uint16_t port) {
  for (int fd = 0; fd < 4096; ++fd) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) continue;
    if (peer.sin_family == AF_INET && ntohs(peer.sin_port) == port) return fd;
  }
  return -1;
}

int IntOption(int fd, int level, int name) {
  int value = -1;
  socklen_t size = sizeof value;
  if (::getsockopt(fd, level, name, &value, &size) != 0) return -1;
  return value;
}

// RFC 2217 ports connect the same way; their open also waits for the server's Telnet answers,
// which this far end does not give.
TEST(PosixTcpLink, NetworkPortsAreOpenedWithKeepAliveAndWithoutNagle) {
  for (const LinkKind kind : {LinkKind::RtuOverTcp, LinkKind::ModbusTcp}) {
    SCOPED_TRACE(static_cast<int>(kind));
    testsupport::TcpFarEnd far;
    NetSerialLibrary lib({{5, NetAddress{kind, "127.0.0.1", far.Port(), std::nullopt}}}, nullptr);
    ASSERT_EQ(lib.sio_open(5), 0);
    ASSERT_TRUE(far.Accept());
    const int fd = SocketConnectedTo(far.Port());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(IntOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 5);
    EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 2);
    EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_KEEPCNT), 5);
    EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT), 15000);
    EXPECT_NE(IntOption(fd, IPPROTO_TCP, TCP_NODELAY), 0);
    lib.sio_close(5);
    EXPECT_EQ(SocketConnectedTo(far.Port()), -1);  // closed with the port
  }
}

}  // namespace
}  // namespace serial::net
