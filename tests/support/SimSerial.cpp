/*
 * Simulates serial ports in virtual time, with a peer at the far end of each line. Sent bytes are
 * stamped with an arrival time in microseconds and the line settings they were sent at, and wait
 * in inbound until Settle moves them to the read buffer or counts them as lost. Writes travel the
 * other way as one scheduled delivery to the peer. Calls that change how arrivals are judged
 * settle the port first, and the sio_ calls go through Begin, which logs them and applies forced
 * failures.
 */
#include "support/SimSerial.h"

#include <algorithm>
#include <ostream>
#include <sstream>

#include "serial/Global.h"

namespace testsupport {
namespace {

// Set-up calls accept a number outside this range, but ListPorts leaves it out and sio_open
// refuses it, so such a port can never be opened.
constexpr int kFirstPort = 1;
constexpr int kLastPort = 255;

bool ValidPort(int port) { return port >= kFirstPort && port <= kLastPort; }

// Rounds up, so that a time in whole milliseconds is never before the event: 1042 µs gives 2 ms,
// and 2000 µs stays 2 ms.
std::uint64_t CeilMs(std::uint64_t us) { return (us + 999) / 1000; }

const char* NameOf(SioOp op) {
  switch (op) {
    case SioOp::Open: return "sio_open";
    case SioOp::Close: return "sio_close";
    case SioOp::Ioctl: return "sio_ioctl";
    case SioOp::FlowCtrl: return "sio_flowctrl";
    case SioOp::DTR: return "sio_DTR";
    case SioOp::RTS: return "sio_RTS";
    case SioOp::GetBaud: return "sio_getbaud";
    case SioOp::GetWriteTimeouts: return "sio_GetWriteTimeouts";
    case SioOp::SetWriteTimeouts: return "sio_SetWriteTimeouts";
    case SioOp::Read: return "sio_read";
    case SioOp::Write: return "sio_write";
  }
  return "sio_?";
}

// How many of a and b mean something for the call, so that ToString leaves out the unused ones.
int ArgumentCount(SioOp op) {
  switch (op) {
    case SioOp::Open:
    case SioOp::Close:
    case SioOp::GetBaud: return 0;
    case SioOp::Ioctl: return 2;
    default: return 1;
  }
}

}  // namespace

// The low two bits of the mode word encode 5 to 8 data bits. With 3 there, no parity and one stop
// bit, a byte takes 1 + 8 + 0 + 1 = 10 bits, the leading 1 being the start bit.
int BitsPerByte(int mode) {
  const int dataBits = 5 + (mode & 3);
  const int parityBits = (mode & (serial::kParityOdd | serial::kParityEven)) != 0 ? 1 : 0;
  const int stopBits = (mode & serial::kStopBits2) != 0 ? 2 : 1;
  return 1 + dataBits + parityBits + stopBits;
}

// When byte index (from 0) has fully arrived. Each time is worked out from startUs and not from
// the byte before, so rounding does not add up: at 9600 baud and 10 bits the first byte ends at
// 1042 µs and the third at 3125, not 3 × 1042 = 3126. A rate below 1 counts as 1, which avoids a
// division by zero.
std::uint64_t ByteArrivalUs(std::uint64_t startUs, std::size_t index, const LineSettings& line) {
  const auto rate = static_cast<std::uint64_t>(std::max(line.rate, 1));
  const std::uint64_t bits = static_cast<std::uint64_t>(index + 1) *
                             static_cast<std::uint64_t>(BitsPerByte(line.mode));
  // Rounded up: a byte is not readable before its last bit is in.
  return startUs + (bits * 1'000'000 + rate - 1) / rate;
}

std::string ToString(const SioCall& call) {
  std::ostringstream out;
  out << NameOf(call.op) << '(' << call.port;
  const int count = ArgumentCount(call.op);
  if (count >= 1) out << ", " << call.a;
  if (count >= 2) out << ", " << call.b;
  out << ')';
  return out.str();
}

// GoogleTest finds this overload by its name and prints calls through it in failure messages.
void PrintTo(const SioCall& call, std::ostream* os) { *os << ToString(call); }

// --- SimPeer -----------------------------------------------------------------------------------

std::uint64_t SimPeer::SendAt(std::uint64_t startMs, const codec::Bytes& bytes) {
  return library_.PeerSend(port_, startMs, bytes);
}

std::uint64_t SimPeer::SendAfter(std::uint64_t delayMs, const codec::Bytes& bytes) {
  return library_.PeerSend(port_, library_.time_.Now() + delayMs, bytes);
}

// --- SimSerialLibrary: set-up and inspection -----------------------------------------------

SimSerialLibrary::SimSerialLibrary(VirtualTime& time) : time_(time) {}

SimSerialLibrary::~SimSerialLibrary() = default;

// Creates the port's entry on first use. A port made this way is not present until AddPort, so
// sio_open reports it as missing. Find is the lookup that creates nothing.
SimSerialLibrary::PortState& SimSerialLibrary::State(int port) { return ports_[port]; }

const SimSerialLibrary::PortState* SimSerialLibrary::Find(int port) const {
  const auto it = ports_.find(port);
  return it == ports_.end() ? nullptr : &it->second;
}

// Also plugs a port back in after Unplug. Other state, such as line settings, forced failures and
// the peer, stays as it was.
void SimSerialLibrary::AddPort(int port, std::string description) {
  PortState& state = State(port);
  state.present = true;
  state.unplugged = false;
  state.description = std::move(description);
}

void SimSerialLibrary::SetStableName(int port, std::string name) {
  State(port).stableName = std::move(name);
}

void SimSerialLibrary::SetHeld(int port, bool held, std::string holder) {
  State(port).held = held;
  State(port).holder = std::move(holder);
}

// A refusal whose cause is None lifts an earlier one.
void SimSerialLibrary::SetOpenRefusal(int port, serial::OpenFailure failure) {
  State(port).refusal = std::move(failure);
}

// Held and open ports are listed too; only absent ones and numbers out of range are skipped.
// Without a stable name, port 7 is listed as COM7.
std::vector<serial::PortListing> SimSerialLibrary::ListPorts() {
  ++listCount_;
  std::vector<serial::PortListing> ports;
  for (const auto& [number, state] : ports_) {
    if (!state.present || !ValidPort(number)) continue;
    serial::PortListing port;
    port.number = number;
    port.path = "/dev/sim" + std::to_string(number);
    port.stableName = state.stableName.empty() ? "COM" + std::to_string(number) : state.stableName;
    port.description = state.description;
    ports.push_back(std::move(port));
  }
  return ports;
}

// The open flag is left set: sio_read can then answer kSioDeviceGone where a closed port gives
// kSioBadPort, and the program can still close the port.
void SimSerialLibrary::Unplug(int port) {
  PortState& state = State(port);
  // The device's buffer goes with it, and so does anything still on its way.
  state.lostBytes += state.rx.size() + state.inbound.size();
  state.rx.clear();
  state.inbound.clear();
  state.present = false;
  state.unplugged = true;
}

// Changes only what sio_getbaud answers, not the speed of the line; nullopt brings back the real
// rate.
void SimSerialLibrary::SetReportedRate(int port, std::optional<int> rate) { State(port).reportedRate = rate; }

void SimSerialLibrary::SetEcho(int port, bool echo) { State(port).echo = echo; }

void SimSerialLibrary::SetHalfDuplex(int port, bool halfDuplex) { State(port).halfDuplex = halfDuplex; }

// Counts garbled bytes, in both directions, and not colliding messages. It grows only while half
// duplex is on.
std::uint64_t SimSerialLibrary::Collisions(int port) const {
  const PortState* state = Find(port);
  return state == nullptr ? 0 : state->collisions;
}

namespace {

// The length of one byte, rounded down, used to get from a byte's end back to its start: 1041 µs
// at 9600 baud and 10 bits.
std::uint64_t ByteUs(const LineSettings& line) {
  return 1'000'000ULL * static_cast<std::uint64_t>(BitsPerByte(line.mode)) /
         static_cast<std::uint64_t>(std::max(line.rate, 1));
}

// Spans that only touch do not overlap: a byte from 2000 to 3000 µs is clear of one from 3000 to
// 4000, since 3000 < 3000 is false.
bool Overlaps(std::uint64_t fromUs, std::uint64_t toUs, const std::deque<OnWire>& wire) {
  return std::any_of(wire.begin(), wire.end(),
                     [&](const auto& w) { return fromUs < w.toUs && w.fromUs < toUs; });
}

// Spans are added in time order, so the oldest is at the front. One that ended over a second ago
// cannot overlap a byte sent now, and dropping it keeps long runs from piling up spans.
void Prune(std::deque<OnWire>& wire, std::uint64_t nowUs) {
  while (!wire.empty() && wire.front().toUs + 1'000'000 < nowUs) wire.pop_front();
}

}  // namespace

// The result stays in force for every such call until ClearFailure. Begin applies it before the
// port is looked at, so it also hits a closed or absent port. A result of 0 acts as no failure.
void SimSerialLibrary::SetFailure(int port, SioOp op, int result) {
  State(port).failures[op] = result;
}

void SimSerialLibrary::ClearFailure(int port, SioOp op) { State(port).failures.erase(op); }

// Replaces an earlier peer of the port, so a reference returned for that one must no longer be
// used.
SimPeer& SimSerialLibrary::Attach(int port, const LineSettings& line) {
  PortState& state = State(port);
  state.peer.reset(new SimPeer(*this, port, line));
  return *state.peer;
}

// Bytes the peer has already sent still arrive; writes whose delivery falls after this reach
// nobody.
void SimSerialLibrary::Detach(int port) { State(port).peer.reset(); }

SimPeer* SimSerialLibrary::Peer(int port) {
  const auto it = ports_.find(port);
  return it == ports_.end() ? nullptr : it->second.peer.get();
}

std::vector<SioCall> SimSerialLibrary::CallsExcept(SioOp op) const {
  std::vector<SioCall> result;
  std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(result),
               [op](const SioCall& call) { return call.op != op; });
  return result;
}

std::size_t SimSerialLibrary::CountOf(SioOp op) const {
  return static_cast<std::size_t>(std::count_if(
      calls_.begin(), calls_.end(), [op](const SioCall& call) { return call.op == op; }));
}

// This and the getters below go through Find: asking about an unknown port gives closed, zero or
// default values and adds no entry.
bool SimSerialLibrary::IsOpen(int port) const {
  const PortState* state = Find(port);
  return state != nullptr && state->open;
}

LineSettings SimSerialLibrary::Line(int port) const {
  const PortState* state = Find(port);
  return state != nullptr ? state->line : LineSettings{};
}

int SimSerialLibrary::FlowControl(int port) const {
  const PortState* state = Find(port);
  return state != nullptr ? state->flowWord : 0;
}

int SimSerialLibrary::Dtr(int port) const {
  const PortState* state = Find(port);
  return state != nullptr ? state->dtr : 0;
}

int SimSerialLibrary::Rts(int port) const {
  const PortState* state = Find(port);
  return state != nullptr ? state->rts : 0;
}

std::uint32_t SimSerialLibrary::WriteTimeoutMs(int port) const {
  const PortState* state = Find(port);
  return state != nullptr ? state->writeTimeoutMs : 0;
}

// Unknown ports share one static empty list, so that the returned reference stays valid.
const std::vector<SimWrite>& SimSerialLibrary::Writes(int port) const {
  static const std::vector<SimWrite> kNone;
  const PortState* state = Find(port);
  return state != nullptr ? state->writes : kNone;
}

std::uint64_t SimSerialLibrary::LostBytes(int port) const {
  const PortState* state = Find(port);
  return state != nullptr ? state->lostBytes : 0;
}

// Settles first, so bytes that arrived since the last call are counted; this is why it cannot be
// const.
std::size_t SimSerialLibrary::Waiting(int port) {
  PortState& state = State(port);
  Settle(state);
  return state.rx.size();
}

// --- The line ------------------------------------------------------------------------------

void SimSerialLibrary::Settle(PortState& state) {
  // Callers that change open, unplugged or line must call this before the change. The queue is in
  // arrival order, because peer sends and echoes both start no earlier than rxLineFreeUs, so the
  // loop can stop at the first byte still under way.
  const std::uint64_t nowUs = NowUs();
  // The port's state is constant between two calls, so judging every byte that arrived since
  // the last call by the present state is exact.
  while (!state.inbound.empty() && state.inbound.front().arrivalUs <= nowUs) {
    const InFlight byte = state.inbound.front();
    state.inbound.pop_front();
    // The rate and the whole mode word must match; a byte sent at other settings is lost, not
    // garbled.
    if (state.open && !state.unplugged && byte.line == state.line) {
      state.rx.push_back(byte.byte);
    } else {
      ++state.lostBytes;
    }
  }
}

std::uint64_t SimSerialLibrary::PeerSend(int port, std::uint64_t startMs,
                                         const codec::Bytes& bytes) {
  // Returns the millisecond at which the last byte is readable. A start in the past is moved to
  // now, and a busy line delays it further. Eight bytes at 9600 baud and 10 bits, sent at 0 on a
  // free line, end at 8334 µs, so the result is 9. Empty input returns the start time and leaves
  // the line alone.
  PortState& state = State(port);
  const LineSettings line = state.peer ? state.peer->Line() : LineSettings{};
  const std::uint64_t firstMs = std::max(startMs, time_.Now());
  if (bytes.empty()) return firstMs;
  const std::uint64_t startUs = std::max(firstMs * 1000, state.rxLineFreeUs);
  std::uint64_t lastUs = startUs;
  const std::uint64_t byteUs = ByteUs(line);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    lastUs = ByteArrivalUs(startUs, i, line);
    std::uint8_t byte = bytes[i];
    // Covers port writes already on the line; a write made later checks the inbound queue itself
    // in sio_write.
    if (state.halfDuplex && Overlaps(lastUs - byteUs, lastUs, state.portOnWire)) {
      byte = static_cast<std::uint8_t>(~byte);
      ++state.collisions;
    }
    state.inbound.push_back(InFlight{byte, lastUs, line});
  }
  if (state.halfDuplex) {
    Prune(state.peerOnWire, NowUs());
    // The start is counted back with the rounded-down byte length, so it can fall a little after
    // startUs: 8334 - 8 × 1041 = 6 µs for eight bytes sent at 0.
    state.peerOnWire.push_back(OnWire{lastUs - byteUs * bytes.size(), lastUs});
  }
  state.rxLineFreeUs = lastUs;
  return CeilMs(lastUs);
}

void SimSerialLibrary::DeliverToPeer(int port, const codec::Bytes& bytes,
                                     const LineSettings& sentWith) {
  SimPeer* peer = Peer(port);
  // The peer's settings are compared at delivery, not when the write was made. On a mismatch the
  // whole write is dropped and not recorded either.
  if (peer == nullptr || !(peer->Line() == sentWith)) return;
  peer->received_.push_back(bytes);
  if (peer->receiver_) {
    const SimPeer::Receiver receiver = peer->receiver_;  // it may replace itself
    receiver(bytes);
  }
}

// --- serial::SerialLibrary ---------------------------------------------------------------

int SimSerialLibrary::Begin(SioOp op, int port, std::int64_t a, std::int64_t b) {
  // Logged before any check, so refused and failed calls show up in the log as well. A return of 0
  // tells the caller to go on.
  calls_.push_back(SioCall{op, port, a, b});
  const PortState* state = Find(port);
  if (state == nullptr) return 0;
  const auto it = state->failures.find(op);
  return it == state->failures.end() ? 0 : it->second;
}

int SimSerialLibrary::sio_open(int port) {
  if (const int failed = Begin(SioOp::Open, port)) {
    lastFailure_ = {};
    lastFailure_.cause = serial::OpenCause::Failed;
    return failed;
  }
  if (!ValidPort(port)) {
    lastFailure_ = {};
    lastFailure_.cause = serial::OpenCause::Missing;
    return serial::kSioBadPort;
  }
  PortState& state = State(port);
  lastFailure_ = {};
  lastFailure_.path = "/dev/sim" + std::to_string(port);
  if (!state.present) lastFailure_.cause = serial::OpenCause::Missing;
  // Later causes override earlier ones: a port both refused and busy reports Busy, and an outside
  // holder is named before this program.
  if (state.present && state.refusal.cause != serial::OpenCause::None) {
    lastFailure_ = state.refusal;
  }
  if (state.present && (state.open || state.held)) {
    lastFailure_.cause = serial::OpenCause::Busy;
    lastFailure_.holder = state.held ? state.holder : "this program";
  }
  if (lastFailure_.cause != serial::OpenCause::None) return serial::kSioOpenFailed;
  lastFailure_ = {};
  Settle(state);  // what came while it was closed is lost
  state.open = true;
  return 0;
}

// Unlike most calls it does not test unplugged, so a vanished port can be closed. Unread bytes
// count as lost; bytes still under way stay queued and are judged when they arrive.
int SimSerialLibrary::sio_close(int port) {
  if (const int failed = Begin(SioOp::Close, port)) return failed;
  if (!ValidPort(port)) return serial::kSioBadPort;
  PortState& state = State(port);
  if (!state.open) return serial::kSioBadPort;
  Settle(state);
  state.lostBytes += state.rx.size();
  state.rx.clear();
  state.open = false;
  return 0;
}

int SimSerialLibrary::sio_ioctl(int port, int baudCode, int mode) {
  if (const int failed = Begin(SioOp::Ioctl, port, baudCode, mode)) return failed;
  PortState& state = State(port);
  if (!state.open || state.unplugged) return serial::kSioBadPort;
  const std::int32_t rate = serial::CodeToBaud(baudCode);
  // An unknown baud code leaves the former settings in force.
  if (rate < 0) return serial::kSioBadParameter;
  Settle(state);  // bytes already in were received under the old settings
  // Bytes still under way keep the settings they were sent at, so after a change they are lost
  // unless they match the new ones.
  state.line = LineSettings{rate, mode};
  return 0;
}

int SimSerialLibrary::sio_flowctrl(int port, int mode) {
  if (const int failed = Begin(SioOp::FlowCtrl, port, mode)) return failed;
  PortState& state = State(port);
  if (!state.open || state.unplugged) return serial::kSioBadPort;
  state.flowWord = mode;
  return 0;
}

int SimSerialLibrary::sio_DTR(int port, int level) {
  if (const int failed = Begin(SioOp::DTR, port, level)) return failed;
  PortState& state = State(port);
  if (!state.open || state.unplugged) return serial::kSioBadPort;
  state.dtr = level;
  return 0;
}

int SimSerialLibrary::sio_RTS(int port, int level) {
  if (const int failed = Begin(SioOp::RTS, port, level)) return failed;
  PortState& state = State(port);
  if (!state.open || state.unplugged) return serial::kSioBadPort;
  state.rts = level;
  return 0;
}

int SimSerialLibrary::sio_getbaud(int port) {
  if (const int failed = Begin(SioOp::GetBaud, port)) return failed;
  PortState& state = State(port);
  if (!state.open || state.unplugged) return serial::kSioBadPort;
  return state.reportedRate.value_or(state.line.rate);
}

int SimSerialLibrary::sio_GetWriteTimeouts(int port, std::uint32_t& timeoutMs) {
  if (const int failed = Begin(SioOp::GetWriteTimeouts, port)) return failed;
  PortState& state = State(port);
  if (!state.open || state.unplugged) return serial::kSioBadPort;
  timeoutMs = state.writeTimeoutMs;
  // Begin logged the call before the value was known; this puts the answer into the log entry.
  calls_.back().a = timeoutMs;
  return 0;
}

int SimSerialLibrary::sio_SetWriteTimeouts(int port, std::uint32_t timeoutMs) {
  if (const int failed = Begin(SioOp::SetWriteTimeouts, port, timeoutMs)) return failed;
  PortState& state = State(port);
  if (!state.open || state.unplugged) return serial::kSioBadPort;
  state.writeTimeoutMs = timeoutMs;
  return 0;
}

// Does not wait: it returns what has arrived, 0 if nothing has, and leaves bytes beyond length for
// the next read. A negative length counts as 0.
int SimSerialLibrary::sio_read(int port, std::uint8_t* buffer, int length) {
  if (const int failed = Begin(SioOp::Read, port, length)) return failed;
  PortState& state = State(port);
  if (!state.open) return serial::kSioBadPort;
  if (state.unplugged) return serial::kSioDeviceGone;
  Settle(state);
  const auto count = std::min(state.rx.size(), static_cast<std::size_t>(std::max(length, 0)));
  std::copy_n(state.rx.begin(), count, buffer);
  state.rx.erase(state.rx.begin(), state.rx.begin() + static_cast<std::ptrdiff_t>(count));
  return static_cast<int>(count);
}

// Waits for the first bytes, not for length of them. It is logged as SioOp::Read, so it shares the
// forced failures and counts of sio_read.
int SimSerialLibrary::sio_WaitRead(int port, std::uint8_t* buffer, int length,
                                   std::uint32_t timeoutMs) {
  if (const int failed = Begin(SioOp::Read, port, length)) return failed;
  const std::uint64_t deadline = time_.Now() + timeoutMs;
  while (true) {
    // Looked up and checked again on each turn, since code run while time advances may close or
    // unplug the port.
    PortState& state = State(port);
    if (!state.open) return serial::kSioBadPort;
    if (state.unplugged) return serial::kSioDeviceGone;
    Settle(state);
    if (!state.rx.empty() || length <= 0 || time_.Now() >= deadline) break;
    // Jumps to the nearest of the deadline, the first byte's arrival and the next scheduled event.
    // At 100 ms with a timeout of 50, a byte due at 102084 µs and an event at 101 ms, time goes to
    // 101 and then to 103.
    std::uint64_t next = deadline;
    if (!state.inbound.empty()) next = std::min(next, CeilMs(state.inbound.front().arrivalUs));
    if (const auto due = time_.NextDue()) next = std::min(next, std::max(*due, time_.Now()));
    // An overdue event was raised to now above, which leaves no time to advance by; it has to be
    // run here or the loop would never move on.
    if (next <= time_.Now()) {
      time_.RunDue();
    } else {
      time_.AdvanceBy(next - time_.Now());
    }
  }
  PortState& state = State(port);
  const auto count = std::min(state.rx.size(), static_cast<std::size_t>(std::max(length, 0)));
  std::copy_n(state.rx.begin(), count, buffer);
  state.rx.erase(state.rx.begin(), state.rx.begin() + static_cast<std::ptrdiff_t>(count));
  return static_cast<int>(count);
}

int SimSerialLibrary::sio_write(int port, const std::uint8_t* data, int count) {
  if (const int failed = Begin(SioOp::Write, port, count)) return failed;
  PortState& state = State(port);
  if (!state.open || state.unplugged) return serial::kSioBadPort;
  if (count <= 0) return 0;
  codec::Bytes bytes(data, data + count);
  // Keeps the bytes as the caller passed them, before a collision can change them below.
  state.writes.push_back(SimWrite{bytes, state.writeTimeoutMs, time_.Now()});

  // The call returns at once, but the bytes queue behind earlier ones: if a write at 0 ends at
  // 8334 µs, one made at 5 ms starts at 8334, not 5000.
  const std::uint64_t startUs = std::max(NowUs(), state.txLineFreeUs);
  const std::uint64_t lastUs = ByteArrivalUs(startUs, bytes.size() - 1, state.line);
  state.txLineFreeUs = lastUs;
  if (state.halfDuplex) {
    // The peer's bytes on the line meanwhile are garbled, and so is what the peer hears.
    const std::uint64_t byteUs = ByteUs(state.line);
    const std::uint64_t fromUs = startUs;
    for (InFlight& in : state.inbound) {
      // The same strict overlap test as Overlaps, on the byte's own span. Echoes are skipped
      // because they are the port's own bytes.
      if (!in.echo && in.arrivalUs > fromUs && in.arrivalUs - ByteUs(in.line) < lastUs) {
        in.byte = static_cast<std::uint8_t>(~in.byte);
        ++state.collisions;
      }
    }
    Prune(state.peerOnWire, NowUs());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const std::uint64_t endUs = ByteArrivalUs(startUs, i, state.line);
      if (Overlaps(endUs - byteUs, endUs, state.peerOnWire)) {
        bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
        ++state.collisions;
      }
    }
    Prune(state.portOnWire, NowUs());
    state.portOnWire.push_back(OnWire{fromUs, lastUs});
  }
  if (state.echo) {
    const std::uint64_t echoUs = std::max(startUs, state.rxLineFreeUs);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // Echoes data, not bytes, so the port reads back what it wrote even where a collision
      // changed what the peer hears. The final true marks the byte as an echo for the collision
      // test above.
      state.inbound.push_back(
          InFlight{data[i], ByteArrivalUs(echoUs, i, state.line), state.line, true});
    }
    // The echo takes up the receiving line, so what the peer sends next queues behind it.
    state.rxLineFreeUs = state.inbound.back().arrivalUs;
  }
  // The delivery may still be in the clock's queue when this library is gone; the weak pointer
  // then turns it into a no-op.
  std::weak_ptr<int> alive = alive_;
  // The peer gets the write in one piece once its last byte is in. The settings are captured now,
  // so a later sio_ioctl does not alter how this write was sent.
  time_.At(CeilMs(lastUs), [this, alive, port, bytes = std::move(bytes), line = state.line] {
    if (alive.lock()) DeliverToPeer(port, bytes, line);
  });
  return count;
}

}  // namespace testsupport
