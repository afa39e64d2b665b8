// The serial library contract on POSIX terminals (termios), for the ports of a PortMap.
//
// sio_open first takes the device's UUCP lock file (UucpLock.h), which minicom, picocom and
// the like hold instead of flock: a port whose lock a live process holds does not open, a stale
// lock is removed, and without a writable lock folder the port opens unlocked. It then opens the
// mapped device with O_RDWR | O_NOCTTY | O_NONBLOCK, refuses anything that is not a terminal,
// takes flock(LOCK_EX | LOCK_NB) and refuses a terminal another program has made exclusive
// (TIOCGEXCL), then sets TIOCEXCL itself, so a port held elsewhere, or opened twice, does not
// open. sio_close gives the lock back. sio_open changes no line setting and drops nothing: a
// terminal another program uses without a lock must not be disturbed by a look at it. The first
// sio_ioctl after an open makes the line raw, 8 bits, receiver on, modem lines ignored, no
// flow control, reads returning at once, and drops the input waiting from before; sio_close
// puts back the settings the terminal had at the open, as picocom and minicom do.
//
// Open failures (LastOpenFailure): Missing for a number not mapped or a device that is absent
// (ENOENT, ENXIO, ENODEV); PermissionDenied (EACCES, EPERM) with the device's group; Busy for a
// live UUCP lock, EBUSY, a flock or exclusive mode another program holds, or a second open here,
// with the holding program from the lock's process id or /proc; NotSerial for anything that is
// not a terminal, and for a link address, which this back end does not serve.
//
// Listing: a library made with a map source (MakeSystemSerialLibrary's reads TW17_SERIAL_PORTS
// or scans the devices) asks it again at every ListPorts; one made with a fixed map keeps it.
// Entries whose device node is absent are not listed (a link address always is). Paths given
// to ResolvePort that the map lacks keep the number they were given for the library's life.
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

#include <termios.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "serial/SerialLibrary.h"
#include "serial/posix/DeviceInfo.h"
#include "serial/posix/PortMap.h"
#include "serial/posix/UucpLock.h"

namespace serial {

class PosixSerialLibrary final : public SerialLibrary {
 public:
  static constexpr std::uint32_t kDefaultWriteTimeoutMs = 500;

  using MapSource = std::function<PortMap(std::vector<MapProblem>* problems)>;

  // lockFolders: where UUCP lock files are looked for and made, the first that exists.
  explicit PosixSerialLibrary(PortMap map,
                              std::vector<std::string> lockFolders = uucp::DefaultLockFolders(),
                              posix::SystemRoots roots = {});
  // A map asked again at every listing.
  explicit PosixSerialLibrary(MapSource source,
                              std::vector<std::string> lockFolders = uucp::DefaultLockFolders(),
                              posix::SystemRoots roots = {});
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

  std::vector<PortListing> ListPorts() override;
  std::optional<int> ResolvePort(std::string_view text) override;
  std::vector<MapProblem> MapProblems() const override { return problems_; }

 private:
  struct OpenPort {
    int fd = -1;
    std::uint32_t writeTimeoutMs = kDefaultWriteTimeoutMs;
    bool configured = false;  // sio_ioctl has made the line raw
    bool wrote = false;
    std::string lockPath;  // our UUCP lock, "" when the port opened without one
    std::optional<termios> found;  // the settings at the open, put back at the close
  };

  OpenPort* Find(int port);
  int SetModemLine(int port, int line, int level);
  int Refuse(OpenCause cause, const std::string& path, int error = 0, std::string holder = {});
  void Rescan();

  MapSource source_;
  posix::SystemRoots roots_;
  PortMap map_;
  std::vector<std::string> added_;  // paths ResolvePort mapped, beyond the source's
  std::vector<MapProblem> problems_;
  std::vector<std::string> lockFolders_;
  std::map<int, OpenPort> ports_;
};


}  // namespace serial
