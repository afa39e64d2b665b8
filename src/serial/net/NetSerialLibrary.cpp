/*
 * Offers network links under the same port numbers and calls as the local ports of an optional
 * inner library, to which it passes calls for other ports. ports_ maps numbers to addresses,
 * filled from the inner listing, from settings entries and from resolved addresses; open_ holds a
 * link for each connected one. Bytes written pass through the link's framing, if it has one, to
 * the connection. Pump brings received bytes back through the framing into the link's forTool,
 * from which reads are served. Once a link is marked gone it stays so until it is closed and
 * opened again.
 */
#include "serial/net/NetSerialLibrary.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "serial/Global.h"
#include "serial/net/MbapFraming.h"

namespace serial::net {
namespace {

using telnet::ComCommand;

// A null result means the bytes pass unchanged; the callers test for it before each use.
std::unique_ptr<LinkFraming> FramingFor(const NetAddress& address) {
  switch (address.kind) {
    case LinkKind::ModbusTcp: return std::make_unique<MbapFraming>(address.unit);
    case LinkKind::Rfc2217: return std::make_unique<TelnetFraming>();
    case LinkKind::RtuOverTcp: break;
  }
  return nullptr;
}

std::uint8_t ParityValue(int mode) {
  switch (mode & 0x38) {
    case kParityOdd: return telnet::kParityOdd;
    case kParityEven: return telnet::kParityEven;
    default: return telnet::kParityNone;
  }
}

// A server answers a COM-port command with the value now in force, so a different value means that
// the setting was not taken.
bool Answered(const std::optional<codec::Bytes>& answer, std::uint8_t value) {
  return answer && answer->size() == 1 && (*answer)[0] == value;
}

// Refuses bits above the low six and the parity codes that ParityValue would otherwise turn into
// "none".
bool ValidMode(int mode) {
  const int parity = mode & 0x38;
  return (mode & ~0x3F) == 0 && (parity == kParityNone || parity == kParityOdd || parity == kParityEven);
}

}  // namespace

NetSerialLibrary::NetSerialLibrary(std::map<int, NetAddress> ports,
                                   std::unique_ptr<SerialLibrary> inner,
                                   std::uint32_t connectTimeoutMs)
    : ports_(std::move(ports)), inner_(std::move(inner)), connectTimeoutMs_(connectTimeoutMs) {
  InitCodeTables();
}

NetSerialLibrary::~NetSerialLibrary() = default;

NetSerialLibrary::Link* NetSerialLibrary::Find(int port) {
  const auto it = open_.find(port);
  return it == open_.end() ? nullptr : &it->second;
}

// Brings ports_ and bad_ in line with what the inner library lists now and returns that listing as
// it came. The bad entries are gathered afresh each time, so repeated calls do not pile up the
// same problem.
std::vector<PortListing> NetSerialLibrary::Refresh() {
  std::vector<PortListing> listed = inner_ ? inner_->ListPorts() : std::vector<PortListing>{};
  badEntries_.clear();
  for (const PortListing& entry : listed) {
    if (!LooksLikeNetAddress(entry.path)) continue;
    std::string why;
    if (const auto address = ParseNetAddress(entry.path, why)) {
      // An open link keeps the address it was connected to, even if the map now names another for
      // its number.
      if (open_.count(entry.number) == 0) ports_[entry.number] = *address;
      bad_.erase(entry.number);
    } else {
      bad_[entry.number] = why;
      badEntries_.push_back({std::to_string(entry.number) + "=" + entry.path, EntryFault::BadPath});
    }
  }
  return listed;
}

std::vector<PortListing> NetSerialLibrary::ListPorts() {
  std::vector<PortListing> listed;
  for (PortListing& entry : Refresh()) {
    if (bad_.count(entry.number) != 0) continue;
    if (const auto it = ports_.find(entry.number); it != ports_.end()) {
      // A network port takes its number's place, whatever the inner library has there.
      const std::string address = it->second.Text();
      entry = {entry.number, address, address, address, false};
    }
    listed.push_back(std::move(entry));
  }
  // Adds the network ports that the inner library does not know, such as those from AddLinks. They
  // land at the end, hence the sort below.
  for (const auto& [number, address] : ports_) {
    const bool there = std::any_of(listed.begin(), listed.end(), [n = number](const PortListing& p) { return p.number == n; });
    if (!there) listed.push_back({number, address.Text(), address.Text(), address.Text(), false});
  }
  std::sort(listed.begin(), listed.end(), [](const PortListing& a, const PortListing& b) { return a.number < b.number; });
  return listed;
}

// Finds the number for a port given as text. A network address already known keeps its number; a
// new one gets a number from the inner library or else the first free one, and is remembered in
// ports_ so that sio_open can find it. Other text is left to the inner library, or without one
// must name a network port already in ports_.
std::optional<int> NetSerialLibrary::ResolvePort(std::string_view text) {
  if (LooksLikeNetAddress(text)) {
    std::string why;
    const auto address = ParseNetAddress(text, why);
    if (!address) return std::nullopt;
    for (const auto& [number, known] : ports_) {
      // The unit is part of the comparison: the same gateway with #3 and with #4 makes two ports.
      if (known == *address) return number;
    }
    if (inner_) {
      // The inner map keeps the number, so that a later listing still has it.
      if (const std::optional<int> number = inner_->ResolvePort(address->Text())) {
        ports_[*number] = *address;
        return number;
      }
    }
    // An inner library without a map (Windows: port n is COMn) leaves the number to this one:
    // the first that neither it lists nor a link has.
    std::vector<PortListing> listed = inner_ ? Refresh() : std::vector<PortListing>{};
    for (int number = 1; number <= 100; ++number) {
      const bool taken = ports_.count(number) != 0 || bad_.count(number) != 0 ||
                         std::any_of(listed.begin(), listed.end(), [number](const PortListing& p) { return p.number == number; });
      if (!taken) {
        ports_[number] = *address;
        return number;
      }
    }
    return std::nullopt;
  }
  if (inner_) {
    const std::optional<int> number = inner_->ResolvePort(text);
    // The text may name an entry whose path is a network address; reading the map again puts that
    // address into ports_ before the port is opened.
    Refresh();
    return number;
  }
  const std::optional<int> number = ParsePortName(text);
  if (number && ports_.count(*number) != 0) return number;
  return std::nullopt;
}

std::vector<MapProblem> NetSerialLibrary::MapProblems() const {
  std::vector<MapProblem> problems = inner_ ? inner_->MapProblems() : std::vector<MapProblem>{};
  problems.insert(problems.end(), badEntries_.begin(), badEntries_.end());
  problems.insert(problems.end(), settingsProblems_.begin(), settingsProblems_.end());
  return problems;
}

void NetSerialLibrary::AddLinks(std::string_view entries) {
  const auto trim = [](std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::string_view{};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
  };
  // Numbers in use by the inner library or by earlier links cannot be taken over. Each accepted
  // entry joins the list, so of two entries with the same number the first wins.
  std::vector<int> taken;
  for (const PortListing& entry : Refresh()) taken.push_back(entry.number);
  for (const auto& [number, address] : ports_) taken.push_back(number);
  while (!entries.empty()) {
    const auto comma = entries.find(',');
    const std::string_view piece = trim(entries.substr(0, comma));
    entries = comma == std::string_view::npos ? std::string_view{} : entries.substr(comma + 1);
    if (piece.empty()) continue;
    const auto equals = piece.find('=');
    const std::optional<int> number =
        equals == std::string_view::npos ? std::nullopt : ParsePortName(trim(piece.substr(0, equals)));
    std::string why;
    const auto address = equals == std::string_view::npos
                             ? std::nullopt
                             : ParseNetAddress(trim(piece.substr(equals + 1)), why);
    // The number is judged before the address, so "101=nonsense" is reported as a bad number, and
    // each entry yields one problem at most.
    if (!number || *number > 100) {
      settingsProblems_.push_back({std::string(piece), equals == std::string_view::npos ? EntryFault::NotAnEntry : EntryFault::BadNumber});
    } else if (!address) {
      settingsProblems_.push_back({std::string(piece), EntryFault::BadPath});
    } else if (std::find(taken.begin(), taken.end(), *number) != taken.end()) {
      settingsProblems_.push_back({std::string(piece), EntryFault::RepeatedNumber});
    } else {
      ports_[*number] = *address;
      taken.push_back(*number);
    }
  }
}

// The failure comes from whichever side handled the last sio_open, as noted in
// lastOpenWasNetwork_.
OpenFailure NetSerialLibrary::LastOpenFailure() const {
  if (lastOpenWasNetwork_ || !inner_) return lastFailure_;
  return inner_->LastOpenFailure();
}

// Reaches the links already open as well as the inner library; the copy kept in trace_ is given to
// the framing of links opened later.
void NetSerialLibrary::SetLinkTrace(LinkTrace trace) {
  trace_ = std::move(trace);
  for (auto& [port, link] : open_) {
    if (link.framing) link.framing->SetTrace(trace_);
  }
  if (inner_) inner_->SetLinkTrace(trace_);
}

// Starts from an empty failure so that nothing of an earlier one remains, and returns the code for
// sio_open to pass on.
int NetSerialLibrary::Fail(OpenCause cause, const NetAddress& address, std::string detail) {
  lastFailure_ = OpenFailure{};
  lastFailure_.cause = cause;
  lastFailure_.path = address.Text();
  lastFailure_.detail = std::move(detail);
  return kSioOpenFailed;
}

// Opens a network port in stages: look up the address, connect, set up the framing and, for RFC
// 2217, agree on COM-port control. The link is built as a local and enters open_ only after the
// last stage, so a failed open leaves no half-ready link behind.
int NetSerialLibrary::sio_open(int port) {
  // A number not known as a network port may have become one in the map since the last listing, so
  // look again before handing it to the inner library.
  if (!IsNetworkPort(port) && open_.count(port) == 0 && inner_) Refresh();
  lastOpenWasNetwork_ = IsNetworkPort(port);
  // Checked ahead of ports_, so that a number whose present entry cannot be read is refused with
  // the reason and not opened at an older address.
  if (const auto bad = bad_.find(port); bad != bad_.end()) {
    lastFailure_ = OpenFailure{};
    lastFailure_.cause = OpenCause::BadAddress;
    lastFailure_.detail = bad->second;
    return kSioOpenFailed;
  }
  const auto address = ports_.find(port);
  if (address == ports_.end()) return inner_ ? inner_->sio_open(port) : kSioBadPort;
  if (Find(port) != nullptr) return Fail(OpenCause::Busy, address->second, "the port is open already");
  Link link;
  link.address = address->second;
  ConnectFailure failure = ConnectFailure::None;
  std::string why;
  if (!link.connection.Connect(link.address.host, link.address.port, connectTimeoutMs_, failure, why)) {
    const OpenCause cause = failure == ConnectFailure::UnknownHost ? OpenCause::UnknownHost
                            : failure == ConnectFailure::Refused   ? OpenCause::Refused
                                                                   : OpenCause::NoConnection;
    return Fail(cause, link.address, why);
  }
  link.framing = FramingFor(link.address);
  if (link.framing) link.framing->SetTrace(trace_);
  if (link.address.kind == LinkKind::Rfc2217) {
    // The cast holds because FramingFor makes a TelnetFraming for this kind. The pointer also
    // survives the move into open_ below, since the framing object itself stays where it is.
    link.telnet = static_cast<TelnetFraming*>(link.framing.get());
    TelnetFraming* telnet = link.telnet;
    const std::string where = link.address.host + ":" + std::to_string(link.address.port);
    // A refusal ends the wait too, so a server that declines is reported at once and not after the
    // whole time-out; Agreed then tells the two outcomes apart.
    if (!Send(link, TelnetFraming::Greeting()) ||
        !Await(link, [telnet] { return telnet->Agreed() || telnet->Refused(); }, kAgreeTimeoutMs) ||
        !telnet->Agreed()) {
      return Fail(OpenCause::NoConnection, link.address,
                  where + " does not take RFC 2217 COM-port control" +
                      (link.gone ? " (it closed the connection)" : ""));
    }
  }
  lastFailure_ = OpenFailure{};
  open_.emplace(port, std::move(link));
  return 0;
}

int NetSerialLibrary::sio_close(int port) {
  if (!IsNetworkPort(port)) return inner_ ? inner_->sio_close(port) : kSioBadPort;
  // Bytes received but not yet read go with the link.
  return open_.erase(port) != 0 ? 0 : kSioBadPort;
}

// Sets the line of an RFC 2217 server step by step and checks each answer. On other network links
// the tool cannot reach the line, so the rate is only noted for sio_getbaud. A failure leaves the
// noted rate as it was, though the server may have taken the steps before it.
int NetSerialLibrary::sio_ioctl(int port, int baudCode, int mode) {
  if (!IsNetworkPort(port)) return inner_ ? inner_->sio_ioctl(port, baudCode, mode) : kSioBadPort;
  Link* link = Find(port);
  if (link == nullptr) return kSioBadPort;
  const int rate = CodeToBaud(baudCode);
  if (rate <= 0 || !ValidMode(mode)) return kSioBadParameter;
  if (link->telnet == nullptr) {
    link->rate = rate;
    return 0;
  }
  if (link->gone) return kSioDeviceGone;
  const auto r = static_cast<std::uint32_t>(rate);
  // The rate travels as four bytes, highest first: 9600 is 0x2580 and goes out as 00 00 25 80.
  const auto baud = Ask(*link, ComCommand::SetBaudRate,
                        {static_cast<std::uint8_t>(r >> 24), static_cast<std::uint8_t>(r >> 16),
                         static_cast<std::uint8_t>(r >> 8), static_cast<std::uint8_t>(r)});
  // The low two bits count up from 5 data bits: 0 means 5 and 3 means 8.
  const std::uint8_t size = static_cast<std::uint8_t>(5 + (mode & 0x03));
  const std::uint8_t parity = ParityValue(mode);
  const std::uint8_t stop = (mode & kStopBits2) != 0 ? telnet::kStopTwo : telnet::kStopOne;
  // The server may answer with the nearest rate it can make, and up to 2 % off is accepted: at
  // 9600 a difference of 192 passes (192 * 50 = 9600) and 193 does not. The chain stops at the
  // first step that fails, so later commands are not sent.
  const bool ok = baud && baud->size() == 4 &&
                  std::llabs(static_cast<long long>((*baud)[0] << 24 | (*baud)[1] << 16 | (*baud)[2] << 8 | (*baud)[3]) - rate) * 50 <= rate &&
                  Answered(Ask(*link, ComCommand::SetDataSize, {size}), size) &&
                  Answered(Ask(*link, ComCommand::SetParity, {parity}), parity) &&
                  Answered(Ask(*link, ComCommand::SetStopSize, {stop}), stop);
  // Tested before ok, because a lost link makes the answers fail as well and would otherwise look
  // like a refused setting.
  if (link->gone) return kSioDeviceGone;
  if (!ok) return kSioBadParameter;
  link->rate = rate;
  // Done once per link: a later change of settings must not throw away bytes the tool has yet to
  // read.
  if (!link->configured) {
    link->configured = true;
    // Whatever came before the line was ours is not part of any reply.
    Ask(*link, ComCommand::PurgeData, {telnet::kPurgeReceive});
    link->forTool.clear();
  }
  return 0;
}

// Pumps the link until done() holds, the time is up or the link is gone. Pumping comes first, so
// an answer that has already arrived counts even with no time left. The result of the wait is not
// needed, as the loop pumps and checks the deadline again.
bool NetSerialLibrary::Await(Link& link, const std::function<bool()>& done, std::uint32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Pump(link)) {
    if (done()) return true;
    // Rounded up, so that a remaining fraction of a millisecond still gives a wait of 1 ms and not
    // an early time-out.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    link.connection.WaitReadable(static_cast<std::uint32_t>(left.count()));
  }
  return false;
}

// Sends one COM-port command and waits for its answer; nullopt when the link fails or no answer
// comes in time. Serial data arriving meanwhile is gathered in forTool as usual and stays
// readable.
std::optional<codec::Bytes> NetSerialLibrary::Ask(Link& link, ComCommand command,
                                                  std::initializer_list<std::uint8_t> value) {
  TelnetFraming* telnet = link.telnet;
  // Without this, the answer to an earlier command of the same kind would end the wait at once.
  telnet->Forget(command);
  const codec::Bytes request = TelnetFraming::Command(command, std::vector<std::uint8_t>(value));
  if (trace_) trace_("rfc2217 tx", request);
  if (!Send(link, request)) return std::nullopt;
  if (!Await(link, [telnet, command] { return telnet->Answer(command).has_value(); })) return std::nullopt;
  return telnet->Answer(command);
}

int NetSerialLibrary::sio_flowctrl(int port, int mode) {
  if (!IsNetworkPort(port)) return inner_ ? inner_->sio_flowctrl(port, mode) : kSioBadPort;
  Link* link = Find(port);
  if (link == nullptr) return kSioBadPort;
  // Takes the words that cComm::FlowControlWord builds: 0 none, 3 hardware, 12 XON/XOFF. Both
  // together (15) have no single control value here and are refused, also on links that have no
  // line to set.
  const std::uint8_t value = mode == 0    ? telnet::kControlNoFlow
                             : mode == 3  ? telnet::kControlHardware
                             : mode == 12 ? telnet::kControlXonXoff
                                          : 0;
  if (value == 0) return kSioBadParameter;
  if (link->telnet == nullptr) return 0;
  const bool ok = Answered(Ask(*link, ComCommand::SetControl, {value}), value);
  if (link->gone) return kSioDeviceGone;
  return ok ? 0 : kSioBadParameter;
}

// Unlike Ask, this does not wait for the server's answer: success means only that the command was
// sent. Links without COM-port control accept the call and do nothing, so that opening a port
// works alike on each kind.
int NetSerialLibrary::SetControlLine(int port, std::uint8_t on, std::uint8_t off, int level) {
  Link* link = Find(port);
  if (link == nullptr) return kSioBadPort;
  if (link->telnet == nullptr) return 0;
  const codec::Bytes request = TelnetFraming::Command(ComCommand::SetControl, std::vector<std::uint8_t>{level != 0 ? on : off});
  if (trace_) trace_("rfc2217 tx", request);
  return Send(*link, request) ? 0 : kSioDeviceGone;
}

int NetSerialLibrary::sio_DTR(int port, int level) {
  if (!IsNetworkPort(port)) return inner_ ? inner_->sio_DTR(port, level) : kSioBadPort;
  return SetControlLine(port, telnet::kControlDtrOn, telnet::kControlDtrOff, level);
}

int NetSerialLibrary::sio_RTS(int port, int level) {
  if (!IsNetworkPort(port)) return inner_ ? inner_->sio_RTS(port, level) : kSioBadPort;
  return SetControlLine(port, telnet::kControlRtsOn, telnet::kControlRtsOff, level);
}

int NetSerialLibrary::sio_getbaud(int port) {
  if (!IsNetworkPort(port)) return inner_ ? inner_->sio_getbaud(port) : kSioBadPort;
  Link* link = Find(port);
  if (link == nullptr) return kSioBadPort;
  // The rate is the one sio_ioctl last accepted; the far end is not asked. Without a positive rate
  // an error code is returned, since cComm divides by the result.
  return link->rate > 0 ? link->rate : kSioBadParameter;
}

int NetSerialLibrary::sio_GetWriteTimeouts(int port, std::uint32_t& timeoutMs) {
  if (!IsNetworkPort(port)) return inner_ ? inner_->sio_GetWriteTimeouts(port, timeoutMs) : kSioBadPort;
  Link* link = Find(port);
  if (link == nullptr) return kSioBadPort;
  timeoutMs = link->writeTimeoutMs;
  return 0;
}

int NetSerialLibrary::sio_SetWriteTimeouts(int port, std::uint32_t timeoutMs) {
  if (!IsNetworkPort(port)) return inner_ ? inner_->sio_SetWriteTimeouts(port, timeoutMs) : kSioBadPort;
  Link* link = Find(port);
  if (link == nullptr) return kSioBadPort;
  // Applies from the next write on, including the negotiation and commands that go through Send.
  link->writeTimeoutMs = timeoutMs;
  return 0;
}

// Sends the bytes as a whole or marks the link gone. Nothing to send counts as success: that is
// the case when framing has no reply to give or still holds an unfinished request.
bool NetSerialLibrary::Send(Link& link, const codec::Bytes& bytes) {
  if (bytes.empty()) return true;
  const int sent = link.connection.Write(bytes.data(), static_cast<int>(bytes.size()), link.writeTimeoutMs);
  if (sent != static_cast<int>(bytes.size())) {
    // Part of a frame on a stream cannot be taken back: the link is no longer usable.
    link.gone = true;
    return false;
  }
  return true;
}

// Reads until the connection has nothing more to give, without waiting, and sorts the bytes: data
// for the tool goes to forTool, and negotiation replies are sent at once. False means that the
// link is gone, but what forTool gathered before that is kept.
bool NetSerialLibrary::Pump(Link& link) {
  if (link.gone) return false;
  std::uint8_t chunk[1024];
  while (true) {
    const int n = link.connection.Read(chunk, static_cast<int>(sizeof chunk));
    if (n == 0) return true;
    if (n < 0) {
      link.gone = true;
      return false;
    }
    const std::span<const std::uint8_t> got(chunk, static_cast<std::size_t>(n));
    if (!link.framing) {
      link.forTool.insert(link.forTool.end(), got.begin(), got.end());
      continue;
    }
    codec::Bytes reply;
    if (!link.framing->FromNetwork(got, link.forTool, reply)) {
      link.gone = true;
      return false;
    }
    if (!Send(link, reply)) return false;
  }
}

// Hands over the oldest bytes first; what does not fit in the caller's buffer stays for the next
// read.
int NetSerialLibrary::Take(Link& link, std::uint8_t* buffer, int length) {
  const int n = std::min<int>(length, static_cast<int>(link.forTool.size()));
  if (n > 0) {
    std::memcpy(buffer, link.forTool.data(), static_cast<std::size_t>(n));
    link.forTool.erase(link.forTool.begin(), link.forTool.begin() + n);
  }
  return n;
}

int NetSerialLibrary::sio_read(int port, std::uint8_t* buffer, int length) {
  if (!IsNetworkPort(port)) return inner_ ? inner_->sio_read(port, buffer, length) : kSioBadPort;
  Link* link = Find(port);
  if (link == nullptr) return kSioBadPort;
  if (length < 0 || (length > 0 && buffer == nullptr)) return kSioBadParameter;
  if (length == 0) return 0;
  // The result is not looked at here: the gone flag carries it, and is reported only once forTool
  // is empty.
  Pump(*link);
  // Bytes that came before the connection ended are still the tool's.
  if (!link->forTool.empty()) return Take(*link, buffer, length);
  return link->gone ? kSioDeviceGone : 0;
}

int NetSerialLibrary::sio_WaitRead(int port, std::uint8_t* buffer, int length, std::uint32_t timeoutMs) {
  if (!IsNetworkPort(port)) {
    return inner_ ? inner_->sio_WaitRead(port, buffer, length, timeoutMs) : kSioBadPort;
  }
  Link* link = Find(port);
  if (link == nullptr) return kSioBadPort;
  const int first = sio_read(port, buffer, length);
  // A count or an error ends the call here; only 0, meaning nothing yet, leads to waiting.
  if (first != 0 || length == 0) return first;
  // A network chunk may hold no byte for the tool (a dropped frame, negotiation), so wait on.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    if (!link->connection.WaitReadable(static_cast<std::uint32_t>(left.count()))) return 0;
    // Each wake-up reads through sio_read again, so a link that ends during the wait returns its
    // error at once.
    const int n = sio_read(port, buffer, length);
    if (n != 0) return n;
  }
}

int NetSerialLibrary::sio_write(int port, const std::uint8_t* data, int count) {
  if (!IsNetworkPort(port)) return inner_ ? inner_->sio_write(port, data, count) : kSioBadPort;
  Link* link = Find(port);
  if (link == nullptr) return kSioBadPort;
  if (count < 0 || (count > 0 && data == nullptr)) return kSioBadParameter;
  // Pumping first notices a connection the far end has closed before anything is written to it,
  // and takes in bytes that are already waiting.
  if (link->gone || !Pump(*link)) return kSioDeviceGone;
  const std::span<const std::uint8_t> bytes(data, static_cast<std::size_t>(count));
  if (!link->framing) {
    // Without framing, a short write is returned as its count and the link stays usable, because
    // the caller knows which bytes are left. Framed output goes through Send, where a short write
    // ends the link.
    const int sent = link->connection.Write(data, count, link->writeTimeoutMs);
    if (sent < 0) {
      link->gone = true;
      return kSioDeviceGone;
    }
    return sent;
  }
  codec::Bytes wire;
  link->framing->FromTool(bytes, wire);
  if (!Send(*link, wire)) return kSioDeviceGone;
  // All bytes count as written once the framing has them, even if it sent nothing yet: half an RTU
  // request waits there for its other half.
  return count;
}

// True for a Modbus TCP gateway, where MbapFraming matches each reply to its request by
// transaction ID; the other network links carry a plain byte stream.
bool NetSerialLibrary::RepliesPaired(int port) const {
  const auto address = ports_.find(port);
  if (address == ports_.end()) return inner_ && !IsNetworkPort(port) && inner_->RepliesPaired(port);
  return address->second.kind == LinkKind::ModbusTcp;
}

bool NetSerialLibrary::FixedLine(int port) const {
  const auto address = ports_.find(port);
  if (address == ports_.end()) return inner_ && !IsNetworkPort(port) && inner_->FixedLine(port);
  return !LineFollowsTool(address->second.kind);
}

}  // namespace serial::net
