// The serial library contract on Windows communication ports: port n is COMn.
//
// sio_open opens \\.\COMn with CreateFileW, no sharing (Windows refuses a port another program
// holds), synchronous I/O. It then asks GetCommState: a mapping whose device has gone can open
// and fail every later call, so such a port counts as not opened. A second sio_open of a port
// this library holds is refused without asking the system. After opening, reads return at once
// (ReadIntervalTimeout = MAXDWORD, both read totals 0), the write time-out is
// kDefaultWriteTimeoutMs, and input and output waiting from before are dropped. Line settings
// and flow control are left as the device had them until sio_ioctl and sio_flowctrl.
//
// Results: 0 success; kSioBadPort for a number below 1 (sio_open) or a port not open
// (everything else); kSioOpenFailed when the device is absent, held, or no serial device;
// kSioBadParameter for an unknown baud code, mode word or flow-control word, or a call the
// driver refused; kSioDeviceGone from any call on an open port when the device has vanished
// (serial::win32::IsDeviceGoneError). Any other failure of a read counts as no bytes (0).
//
// DTR and RTS: EscapeCommFunction; a device without modem lines (ERROR_NOT_SUPPORTED or
// ERROR_INVALID_FUNCTION) reports success. The levels are remembered, and every DCB this
// library writes carries them, so a later sio_ioctl does not undo them.
//
// Write time-out: WriteTotalTimeoutConstant, in ms, with no per-byte part. 0 is stored as 1,
// because 0 means "no time-out" to Windows and a write must never block without end.
// sio_write returns the count written, short when the time-out ran out.
//
// Open failures (LastOpenFailure): ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND are Missing;
// ERROR_ACCESS_DENIED and ERROR_SHARING_VIOLATION are Busy (Windows opens a port for one
// program at a time, and refuses the second with access denied); a handle on which
// GetCommState fails is NotSerial; a second open here is Busy.
//
// ListPorts: every COMn from 1 to 255 that is there, also the ones above COM100: one the system
// knows as a DOS device (QueryDosDeviceW) or in SERIALCOMM, which asks nothing of the device;
// else one that opens, or is refused as held (Wine's dosdevices links are found so). The stable name is "COMn" (Windows keeps a device's COM number); the
// description is the device's friendly name from SetupAPI ("USB-SERIAL CH340 (COM5)"), else
// "COMn" and the kernel device that HKLM\HARDWARE\DEVICEMAP\SERIALCOMM names for it
// ("COM3 (\Device\VCP0)"), else "COMn". ResolvePort also takes "\\.\COMn".
//
// Not thread-safe: one caller, as cComm on the UI thread. Owns the handles it opens; the
// destructor closes every port still open. On Windows, MakeSystemSerialLibrary
// (serial/SystemSerialLibrary.h) gives one of these behind the network links (serial/net),
// which take the link entries of TW17_SERIAL_PORTS.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "serial/SerialLibrary.h"
#include "serial/SystemSerialLibrary.h"

namespace serial {

class Win32SerialLibrary final : public SerialLibrary {
 public:
  static constexpr std::uint32_t kDefaultWriteTimeoutMs = 500;

  Win32SerialLibrary() = default;
  ~Win32SerialLibrary() override;
  Win32SerialLibrary(const Win32SerialLibrary&) = delete;
  Win32SerialLibrary& operator=(const Win32SerialLibrary&) = delete;

  int sio_open(int port) override;
  int sio_close(int port) override;
  int sio_ioctl(int port, int baudCode, int mode) override;
  int sio_flowctrl(int port, int mode) override;
  int sio_DTR(int port, int level) override;
  int sio_RTS(int port, int level) override;
  int sio_getbaud(int port) override;
  int sio_GetWriteTimeouts(int port, std::uint32_t& timeoutMs) override;
  int sio_SetWriteTimeouts(int port, std::uint32_t timeoutMs) override;
  int sio_read(int port, std::uint8_t* buffer, int length) override;
  int sio_write(int port, const std::uint8_t* data, int count) override;
  // A one-byte ReadFile under a total read time-out of timeoutMs, then an immediate read of what
  // else has come; afterwards reads return at once again.
  int sio_WaitRead(int port, std::uint8_t* buffer, int length, std::uint32_t timeoutMs) override;

  std::vector<PortListing> ListPorts() override;
  std::optional<int> ResolvePort(std::string_view text) override;
  // "USB-SERIAL CH340 (COM5)", "COM3 (\Device\VCP0)" or "COM7" (rules above).
  std::string PortDescription(int port) const;

 private:
  struct OpenPort {
    void* handle = nullptr;  // HANDLE, kept out of this header
    bool dtrOn = true;
    bool rtsOn = true;
  };

  OpenPort* Find(int port);
  int SetModemLine(int port, bool dtr, int level);

  std::map<int, OpenPort> ports_;
};

}  // namespace serial
