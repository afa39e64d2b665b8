// The serial library contract on POSIX terminals (termios), for the ports of a PortMap.
//
// sio_open first takes the device's UUCP lock file (UucpLock.h), which minicom, picocom and
// the like hold instead of flock: a port whose lock a live process holds does not open, a stale
// lock is removed, and without a writable lock folder the port opens unlocked. It then opens the
// mapped device with O_RDWR | O_NOCTTY | O_NONBLOCK, refuses anything that is not a terminal,
// takes flock(LOCK_EX | LOCK_NB) and refuses a terminal another program has made exclusive
// (TIOCGEXCL), then sets TIOCEXCL itself, so a port held elsewhere, or opened twice, does not
// open. sio_close gives the lock back. sio_open changes no line setting and drops nothing: listing
// the ports must not disturb a terminal another program uses without a lock. The first
// sio_ioctl after an open makes the line raw, 8 bits, receiver on, modem lines ignored, no
// flow control, reads returning at once, and drops the input waiting from before.
//
// Results: 0 success; kSioBadPort for a number that is not mapped (sio_open) or not open
// (everything else); kSioOpenFailed when the device is absent, held, or not a terminal;
// kSioBadParameter for an unknown baud code, mode word or flow-control word, or a setting the
// device refused (a rate the driver replaced by another counts as refused); kSioDeviceGone
// from sio_read when the device has hung up or vanished.
//
// DTR and RTS: a device without modem lines (a pseudo-terminal: the ioctls fail with ENOTTY or
// EINVAL) reports success, as the line settings must still count as applied there.
//
// Write time-out: per open port, in ms, kDefaultWriteTimeoutMs after sio_open. sio_write
// returns within it (plus scheduling) with the count written, which is short on time-out.
// sio_close waits for output still queued to leave, at most that long or, when longer, the time
// the queued bytes need at the line's rate (tty::DrainLimitMs), then discards the rest;
// it leaves queued output alone when this open neither configured nor wrote the line.
//
// Not thread-safe: one caller, as cComm on the UI thread. Owns the descriptors it opens; the
// destructor closes every port still open.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "serial/SerialLibrary.h"
#include "serial/posix/PortMap.h"
#include "serial/posix/UucpLock.h"

namespace serial {

class PosixSerialLibrary final : public SerialLibrary {
 public:
  static constexpr std::uint32_t kDefaultWriteTimeoutMs = 500;

  // lockFolders: where UUCP lock files are looked for and made, the first that exists.
  explicit PosixSerialLibrary(PortMap map,
                              std::vector<std::string> lockFolders = uucp::DefaultLockFolders());
  ~PosixSerialLibrary() override;
  PosixSerialLibrary(const PosixSerialLibrary&) = delete;
  PosixSerialLibrary& operator=(const PosixSerialLibrary&) = delete;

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
  // poll() for input up to timeoutMs (restarted after a signal with what is left), then reads.
  int sio_WaitRead(int port, std::uint8_t* buffer, int length, std::uint32_t timeoutMs) override;

  // The device path of a mapped port ("/dev/ttyUSB0"), "" for an unmapped number.
  std::string PortDescription(int port) const override;

 private:
  struct OpenPort {
    int fd = -1;
    std::uint32_t writeTimeoutMs = kDefaultWriteTimeoutMs;
    bool configured = false;  // sio_ioctl has made the line raw
    bool wrote = false;
    std::string lockPath;  // our UUCP lock, "" when the port opened without one
  };

  OpenPort* Find(int port);
  int SetModemLine(int port, int line, int level);

  PortMap map_;
  std::vector<std::string> lockFolders_;
  std::map<int, OpenPort> ports_;
};

// The library the program uses: the ports of TW17_SERIAL_PORTS, or of the devices present.
std::unique_ptr<SerialLibrary> MakeSystemSerialLibrary();

}  // namespace serial
