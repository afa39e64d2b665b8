// The serial library contract cComm is written against: eleven operations on ports numbered
// from 1. Every result is 0 for success unless stated otherwise. Baud codes are those of the
// baud table (Global.h); the mode word is parity | data bits | stop bits; the flow-control word
// is 3 for hardware, 12 for XON/XOFF, 0 for none.
#pragma once

#include <cstdint>
#include <string>

namespace serial {

// Mode word parts.
inline constexpr int kParityNone = 0;
inline constexpr int kParityOdd = 8;
inline constexpr int kParityEven = 24;
inline constexpr int kDataBits8 = 3;
inline constexpr int kStopBits1 = 0;
inline constexpr int kStopBits2 = 4;

// Results besides 0.
inline constexpr int kSioBadPort = -1;      // port not open, or no such port
inline constexpr int kSioBadParameter = -2;
inline constexpr int kSioOpenFailed = -3;   // absent, held by another program, refused
inline constexpr int kSioDeviceGone = -4;   // sio_read: the open device has disappeared

class SerialLibrary {
 public:
  virtual ~SerialLibrary() = default;

  virtual int sio_open(int port) = 0;                         // 0 when opened
  virtual int sio_close(int port) = 0;                        // harmless on a closed port
  virtual int sio_ioctl(int port, int baudCode, int mode) = 0;
  virtual int sio_flowctrl(int port, int mode) = 0;
  virtual int sio_DTR(int port, int level) = 0;
  virtual int sio_RTS(int port, int level) = 0;
  virtual int sio_getbaud(int port) = 0;                      // present rate in bit/s, > 0 when open
  virtual int sio_GetWriteTimeouts(int port, std::uint32_t& timeoutMs) = 0;
  virtual int sio_SetWriteTimeouts(int port, std::uint32_t timeoutMs) = 0;
  // Returns at once: the count of bytes copied (at most length), 0 when none are waiting, a
  // negative value when the port is not open or (kSioDeviceGone) the device has gone.
  virtual int sio_read(int port, std::uint8_t* buffer, int length) = 0;
  // Writes and returns within the write time-out in force: the count written or negative.
  virtual int sio_write(int port, const std::uint8_t* data, int count) = 0;

  // Our extension for clients that wait for a reply: like sio_read, but when nothing is waiting
  // it waits up to timeoutMs for the first byte instead of returning at once. Returns the count
  // read (> 0), 0 when the time ran out, negative as sio_read. The system back ends wait without
  // polling (poll() on POSIX, a read time-out on Windows); a library that cannot wait answers
  // at once, as sio_read.
  virtual int sio_WaitRead(int port, std::uint8_t* buffer, int length, std::uint32_t timeoutMs) {
    (void)timeoutMs;
    return sio_read(port, buffer, length);
  }

  // What the window shows as the port's tool tip (a device path, a friendly name); "" if none.
  virtual std::string PortDescription(int port) const { (void)port; return {}; }
};

}  // namespace serial
