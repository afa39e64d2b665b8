// The serial library contract cComm is written against: eleven operations on ports numbered
// from 1, plus the listing of the ports present and the cause of a failed open. Every result
// is 0 for success unless stated otherwise. Baud codes are those of the baud table (Global.h);
// the mode word is parity | data bits | stop bits; the flow-control word is 3 for hardware, 12
// for XON/XOFF, 0 for none.
//
// Listing: ListPorts() looks again at every call (an adapter plugged in meanwhile appears) and
// gives every port that is there, whether or not it can be opened now, so that a user sees an
// adapter another program holds. Each entry has a stable name that outlives a change of
// numbering (the COM name on Windows; on Linux the /dev/serial/by-id name of an adapter, else
// the device path), by which a stored choice is found again. An entry need not be a local
// device (a network link, "tcp://host:port"): such an entry has device == false.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// One port of the listing.
struct PortListing {
  int number = 0;           // the port number, shown as "COM" and the number
  std::string path;         // "/dev/ttyUSB0", "\\.\COM5", "tcp://10.0.0.7:4001"
  std::string stableName;   // the identity a stored choice is kept by; "" when it has none
  std::string description;  // what the tip shows: the adapter, a friendly name; "" when none
  bool device = true;       // a local serial device (false: a network link)
  bool operator==(const PortListing&) const = default;
};

// Why the last sio_open that failed did not open its port.
enum class OpenCause {
  None,              // the last sio_open succeeded (or none was made)
  Missing,           // no such port: absent, unplugged, not in the map
  Busy,              // another program (or this one) holds it
  PermissionDenied,  // the user may not open the device
  NotSerial,         // it exists but is no serial device (a plain file, a directory)
  Failed,            // any other refusal (detail in systemError)
  // A network link (serial/net) that did not connect; detail says more.
  BadAddress,        // the address is malformed (it is never looked up)
  UnknownHost,       // the host name does not resolve
  Refused,           // nothing listens at the host's port
  NoConnection,      // no connection within the time-out, no route, or a server that does
                     // not speak the link's protocol
};

struct OpenFailure {
  OpenCause cause = OpenCause::None;
  std::string path;     // what was opened ("" when the number is not mapped)
  std::string holder;   // Busy: the program that holds it, "minicom (pid 1234)"; "" unknown
  std::string group;    // PermissionDenied: the group the device belongs to; "" unknown
  int systemError = 0;  // errno or GetLastError() of the refusal; 0 when none
  std::string detail;   // the system's own words where they say more: a network link's reason
                        // in one English sentence ("... refused the connection")
};

// What a network link sends and receives in its own framing, for a trace: ("mbap tx", bytes),
// ("mbap rx", bytes), ("rfc2217 tx", bytes)...
using LinkTrace = std::function<void(std::string_view what, std::span<const std::uint8_t> bytes)>;

// An entry of the port variable (TW17_SERIAL_PORTS) that gave no port, and why.
enum class EntryFault {
  NotAnEntry,      // neither N=PATH nor PATH
  BadNumber,       // N is not a whole number from 1 to 100
  BadPath,         // PATH empty, or neither absolute nor a link address
  PastLastNumber,  // a bare PATH after number 100
  RepeatedNumber,  // an earlier entry has that number
  RepeatedPath,    // an earlier entry has that path
};
struct MapProblem {
  std::string entry;  // as written, spaces trimmed
  EntryFault fault = EntryFault::NotAnEntry;
  bool operator==(const MapProblem&) const = default;
};

// A port number as a user writes it: "COM3", "com3", "3" (1 to 255); nullopt otherwise.
std::optional<int> ParsePortName(std::string_view text);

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

  // The ports present, ascending by number (rules above). This default, for a library that
  // cannot list, offers the numbers 1 to 100 that open (and closes them again).
  virtual std::vector<PortListing> ListPorts();
  // The cause of the last failed sio_open (None after one that succeeded), as the back end
  // recorded it in lastFailure_ at that open.
  virtual OpenFailure LastOpenFailure() const { return lastFailure_; }
  // The port a user's name for it means: a number or COM name of the listing, a listed path,
  // or (on a library that can open devices outside its listing) another device path, which
  // then gets the first free number. nullopt when the text names no port this library has.
  virtual std::optional<int> ResolvePort(std::string_view text);
  // The entries of the port variable that the last ListPorts skipped; none where the library
  // takes no such variable.
  virtual std::vector<MapProblem> MapProblems() const { return {}; }
  // True when the far line's settings are not the tool's to change (a network link to a
  // device server set up at the server): sio_ioctl then only tells the library the line's rate
  // for its timing, and a detection has just that one rate to try.
  virtual bool FixedLine(int port) const { (void)port; return false; }
  // True when the link itself pairs each reply with its request (a Modbus TCP gateway's
  // transaction IDs): a reply can then come at once, however long its line time, and cannot be
  // an automatic frame or another request's reply.
  virtual bool RepliesPaired(int port) const { (void)port; return false; }
  // Told the bytes of a network link in its own framing; a library without such links ignores
  // it. An empty function stops the telling.
  virtual void SetLinkTrace(LinkTrace trace) { (void)trace; }
  // Network ports a user named in the window's settings: comma-separated "N=ADDRESS" entries as
  // in TW17_SERIAL_PORTS (N from 1 to 100, ADDRESS a tcp://, modbus-tcp:// or rfc2217:// one).
  // A number the library has a port at already keeps that port; a malformed or repeated entry
  // is reported among MapProblems. A library without network links takes none.
  virtual void AddLinks(std::string_view entries) { (void)entries; }

 protected:
  OpenFailure lastFailure_;
};

}  // namespace serial
