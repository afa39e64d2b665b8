// The Windows back end where no device is needed: numbers that cannot open, and every
// operation on a port that is not open. The device itself is exercised by wine_serial_test.py.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "serial/net/NetSerialLibrary.h"
#include "serial/win32/Win32SerialLibrary.h"
#include "serial/SystemSerialLibrary.h"

namespace serial {
namespace {

// A number no Windows (or Wine prefix) maps by default.
constexpr int kAbsentPort = 250;

TEST(Win32SerialLibrary, NumbersBelowOneAreBadPorts) {
  Win32SerialLibrary library;
  EXPECT_EQ(library.sio_open(0), kSioBadPort);
  EXPECT_EQ(library.sio_open(-3), kSioBadPort);
}

TEST(Win32SerialLibrary, AbsentDeviceFailsToOpen) {
  Win32SerialLibrary library;
  EXPECT_EQ(library.sio_open(kAbsentPort), kSioOpenFailed);
  // And it is not held afterwards: the next open asks the system again, and fails again.
  EXPECT_EQ(library.sio_open(kAbsentPort), kSioOpenFailed);
  EXPECT_EQ(library.sio_close(kAbsentPort), kSioBadPort);
}

TEST(Win32SerialLibrary, EveryOperationOnAPortNotOpenIsBadPort) {
  Win32SerialLibrary library;
  std::uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::uint32_t timeout = 12345;
  const std::function<int()> calls[] = {
      [&] { return library.sio_close(kAbsentPort); },
      [&] { return library.sio_ioctl(kAbsentPort, 12, 3); },
      [&] { return library.sio_flowctrl(kAbsentPort, 0); },
      [&] { return library.sio_DTR(kAbsentPort, 1); },
      [&] { return library.sio_RTS(kAbsentPort, 1); },
      [&] { return library.sio_getbaud(kAbsentPort); },
      [&] { return library.sio_GetWriteTimeouts(kAbsentPort, timeout); },
      [&] { return library.sio_SetWriteTimeouts(kAbsentPort, 100); },
      [&] { return library.sio_read(kAbsentPort, buffer, sizeof buffer); },
      [&] { return library.sio_write(kAbsentPort, buffer, sizeof buffer); },
  };
  for (std::size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(calls[i](), kSioBadPort) << i;
  EXPECT_EQ(timeout, 12345u);
  EXPECT_EQ(buffer[0], 1);
}

TEST(Win32SerialLibrary, DescriptionNamesThePort) {
  Win32SerialLibrary library;
  EXPECT_EQ(library.PortDescription(kAbsentPort), "COM250");
  EXPECT_EQ(library.PortDescription(0), "");
}

// The program's library: the Win32 COM ports, unchanged, behind the network links.
TEST(Win32SerialLibrary, FactoryGivesTheWin32PortsBehindTheNetworkLinks) {
  _putenv_s("TW17_SERIAL_PORTS", "");
  const auto library = MakeSystemSerialLibrary();
  ASSERT_NE(library, nullptr);
  EXPECT_NE(dynamic_cast<net::NetSerialLibrary*>(library.get()), nullptr);
  Win32SerialLibrary com;
  EXPECT_EQ(library->ListPorts(), com.ListPorts());
  EXPECT_EQ(library->sio_open(kAbsentPort), kSioOpenFailed);
  EXPECT_EQ(library->LastOpenFailure().cause, OpenCause::Missing);
  EXPECT_EQ(library->ResolvePort("COM7"), com.ResolvePort("COM7"));
}

}  // namespace
}  // namespace serial
