// A simulated serial library on virtual time, for tests of cComm and of everything above it.
//
// Ports: numbered 1..255. A port is absent until AddPort; it may be held by another program
// (sio_open fails) or unplugged while open (sio_read then reports kSioDeviceGone). Each port
// keeps its line settings, flow-control word, DTR, RTS and write time-out across opens, and
// starts at 9600 8N1 with a write time-out of 0.
//
// Every call is recorded in order (SioCall); any single operation can be made to fail on a port
// (SetFailure): it then returns the given result and has no effect.
//
// Peers: the far end of a port (a scripted test, the simulated module) is a SimPeer with line
// settings of its own. Bytes travel at the line's speed: a byte takes BitsPerByte(mode) / rate
// seconds and is readable once its last bit has arrived. Bytes queue behind those still on the
// line in the same direction. A byte is received only when the receiver's line settings (rate
// and mode word) equal the sender's at the time of sending; otherwise it is lost, not garbled.
// Bytes that arrive while the port is closed are lost, and closing a port drops what it had
// received but not yet read.
//
// Writes (sio_write) are taken whole at once into the line, as a driver's transmit buffer does;
// virtual time does not move inside any call. A peer's receiver runs, from the virtual clock's
// queue, at the moment the last byte of one write has arrived, with all of that write's bytes.
//
// Lifetime: the VirtualTime must outlive the library; SimPeer references stay valid until the
// peer is detached or the library is destroyed. Nothing here is thread-safe.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/FrameCodec.h"
#include "serial/SerialLibrary.h"
#include "support/VirtualTime.h"

namespace testsupport {

struct LineSettings {
  std::int32_t rate = 9600;                                            // bit/s
  int mode = serial::kParityNone | serial::kDataBits8 | serial::kStopBits1;  // mode word
  friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// Bits one character takes on the line: start bit, data bits (5 + mode & 3), a parity bit when
// the mode has one, one or two stop bits. 10 at 8N1, 11 with parity or two stop bits, 12 both.
int BitsPerByte(int mode);

enum class SioOp {
  Open, Close, Ioctl, FlowCtrl, DTR, RTS, GetBaud, GetWriteTimeouts, SetWriteTimeouts, Read, Write
};

// One recorded call. a and b are the further arguments: Ioctl (baud code, mode word), FlowCtrl
// (word), DTR/RTS (level), SetWriteTimeouts (ms), GetWriteTimeouts (the ms handed back, 0 on
// failure), Read (buffer length), Write (count). Unused ones are 0.
struct SioCall {
  SioOp op = SioOp::Open;
  int port = 0;
  std::int64_t a = 0;
  std::int64_t b = 0;
  friend bool operator==(const SioCall&, const SioCall&) = default;
};
std::string ToString(const SioCall& call);  // e.g. "sio_ioctl(3, 12, 31)"
void PrintTo(const SioCall& call, std::ostream* os);

// One sio_write as it went onto the line.
struct SimWrite {
  codec::Bytes bytes;
  std::uint32_t writeTimeoutMs = 0;  // the write time-out in force during the write
  std::uint64_t atMs = 0;            // virtual time of the call (VirtualTime::Now)
};

class SimSerialLibrary;

// A transmission on a half-duplex line: from the start of its first byte to the end of its last.
struct OnWire {
  std::uint64_t fromUs;
  std::uint64_t toUs;
};

// The far end of one port. Times are in ms of VirtualTime::Now().
class SimPeer {
 public:
  using Receiver = std::function<void(const codec::Bytes& bytes)>;

  const LineSettings& Line() const { return line_; }
  // Bytes already on the line keep the settings they were sent with.
  void SetLine(const LineSettings& line) { line_ = line; }

  // Starts sending at startMs (not before now, nor before the peer's earlier bytes have left
  // the line). Returns the moment at which the last byte is readable on the port.
  std::uint64_t SendAt(std::uint64_t startMs, const codec::Bytes& bytes);
  std::uint64_t SendAfter(std::uint64_t delayMs, const codec::Bytes& bytes);
  std::uint64_t Send(const codec::Bytes& bytes) { return SendAfter(0, bytes); }

  // Called once per sio_write received (see the file comment). Replaces the previous receiver.
  void OnReceive(Receiver receiver) { receiver_ = std::move(receiver); }
  // Everything received, one entry per write.
  const std::vector<codec::Bytes>& Received() const { return received_; }

 private:
  friend class SimSerialLibrary;
  SimPeer(SimSerialLibrary& library, int port, const LineSettings& line)
      : library_(library), port_(port), line_(line) {}

  SimSerialLibrary& library_;
  int port_;
  LineSettings line_;
  Receiver receiver_;
  std::vector<codec::Bytes> received_;
};

class SimSerialLibrary : public serial::SerialLibrary {
 public:
  explicit SimSerialLibrary(VirtualTime& time);
  ~SimSerialLibrary() override;
  SimSerialLibrary(const SimSerialLibrary&) = delete;
  SimSerialLibrary& operator=(const SimSerialLibrary&) = delete;

  // --- The machine's ports --------------------------------------------------------------
  // Plugs a port in (present, free, closed). Also brings an unplugged port back. The listing
  // gives it the stable name "COMn" unless SetStableName gave another.
  void AddPort(int port, std::string description = {});
  void SetStableName(int port, std::string name);
  // Another program holds the port (or lets it go): sio_open fails with kSioOpenFailed, cause
  // Busy, naming holder when one is given.
  void SetHeld(int port, bool held, std::string holder = {});
  // The port is a network link whose far line its server sets (FixedLine answers true).
  void SetFixedLine(int port, bool fixed) { State(port).fixedLine = fixed; }
  bool FixedLine(int port) const override {
    const auto it = ports_.find(port);
    return it != ports_.end() && it->second.fixedLine;
  }
  // sio_open fails with kSioOpenFailed and this cause (None: opens again), as a device the user
  // may not open does.
  void SetOpenRefusal(int port, serial::OpenFailure failure);
  // The device disappears. An open handle stays open, but sio_read reports kSioDeviceGone and
  // the other operations kSioBadPort until it is closed; sio_open fails until AddPort.
  void Unplug(int port);

  // Makes every later call of op on port return result (non-zero) without effect.
  void SetFailure(int port, SioOp op, int result = serial::kSioBadParameter);
  void ClearFailure(int port, SioOp op);
  // sio_getbaud on the open port answers rate (any value, odd ones included) instead of the
  // line's rate; the line itself keeps its rate. nullopt goes back to the line's rate.
  void SetReportedRate(int port, std::optional<int> rate);
  // The line echoes what the port writes, as a two-wire RS-485 adapter whose receiver stays on
  // (or a loopback plug): each byte comes back at the port's own settings as it leaves, queued
  // behind bytes still arriving. The far end still receives the write as before.
  void SetEcho(int port, bool echo);
  // One pair of wires for both directions, as two-wire RS-485: bytes that the port and the peer
  // have on the line at the same time collide, and both sides receive them garbled (each bit
  // inverted). The line's echo of the port's own bytes does not collide with them.
  void SetHalfDuplex(int port, bool halfDuplex);
  // Bytes garbled by collisions so far, both directions.
  std::uint64_t Collisions(int port) const;

  // --- Peers -------------------------------------------------------------------------------
  // Attaches a peer to port (replacing any earlier one); the port need not be present.
  SimPeer& Attach(int port, const LineSettings& line = {});
  void Detach(int port);
  SimPeer* Peer(int port);

  // --- What happened -----------------------------------------------------------------------
  const std::vector<SioCall>& Calls() const { return calls_; }
  std::vector<SioCall> CallsExcept(SioOp op) const;  // e.g. without the poll's reads
  std::size_t CountOf(SioOp op) const;
  void ClearCalls() { calls_.clear(); }

  bool IsOpen(int port) const;
  LineSettings Line(int port) const;
  int FlowControl(int port) const;
  int Dtr(int port) const;
  int Rts(int port) const;
  std::uint32_t WriteTimeoutMs(int port) const;
  const std::vector<SimWrite>& Writes(int port) const;
  // Bytes that reached the port but were lost: port closed, settings unequal, or dropped at close.
  std::uint64_t LostBytes(int port) const;
  // Bytes received and not yet read (as of now).
  std::size_t Waiting(int port);

  // --- serial::SerialLibrary ---------------------------------------------------------------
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
  // The one call in which virtual time moves: while nothing is waiting, time runs forward
  // (callbacks included, so a peer can answer) until a byte has arrived or timeoutMs passed.
  // Recorded as one Read call.
  int sio_WaitRead(int port, std::uint8_t* buffer, int length, std::uint32_t timeoutMs) override;
  // Every present port, held or not, ascending.
  std::vector<serial::PortListing> ListPorts() override;
  std::vector<serial::MapProblem> MapProblems() const override { return mapProblems; }
  std::vector<serial::MapProblem> mapProblems;  // what MapProblems answers
  std::size_t ListCount() const { return listCount_; }

 private:
  friend class SimPeer;

  struct InFlight {
    std::uint8_t byte;
    std::uint64_t arrivalUs;
    LineSettings line;
    bool echo = false;
  };

  struct PortState {
    bool present = false;
    bool held = false;
    bool fixedLine = false;
    bool unplugged = false;
    bool open = false;
    std::string description;
    std::string stableName;
    std::string holder;
    serial::OpenFailure refusal;
    LineSettings line;
    int flowWord = 0;
    int dtr = 0;
    int rts = 0;
    std::uint32_t writeTimeoutMs = 0;
    std::optional<int> reportedRate;
    bool echo = false;
    bool halfDuplex = false;
    std::deque<OnWire> peerOnWire;  // the peer's transmissions lately (half duplex)
    std::deque<OnWire> portOnWire;  // the port's
    std::uint64_t collisions = 0;
    std::deque<InFlight> inbound;  // from the peer, not yet arrived
    std::deque<std::uint8_t> rx;   // arrived, not yet read
    std::uint64_t rxLineFreeUs = 0;
    std::uint64_t txLineFreeUs = 0;
    std::uint64_t lostBytes = 0;
    std::vector<SimWrite> writes;
    std::map<SioOp, int> failures;
    std::unique_ptr<SimPeer> peer;
  };

  PortState& State(int port);
  const PortState* Find(int port) const;
  // Records the call; returns the injected failure's result, or 0.
  int Begin(SioOp op, int port, std::int64_t a = 0, std::int64_t b = 0);
  // Moves the bytes that have arrived by now into rx, or counts them lost.
  void Settle(PortState& state);
  std::uint64_t PeerSend(int port, std::uint64_t startMs, const codec::Bytes& bytes);
  void DeliverToPeer(int port, const codec::Bytes& bytes, const LineSettings& sentWith);
  std::uint64_t NowUs() const { return time_.Now() * 1000; }

  VirtualTime& time_;
  std::map<int, PortState> ports_;
  std::size_t listCount_ = 0;
  std::vector<SioCall> calls_;
  // Deliveries to peers wait in the clock's queue; they do nothing once the library is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Moment (us, from startUs) at which byte number index (from 0) of a send has fully arrived.
std::uint64_t ByteArrivalUs(std::uint64_t startUs, std::size_t index, const LineSettings& line);

}  // namespace testsupport
