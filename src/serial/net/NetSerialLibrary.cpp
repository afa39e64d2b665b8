#include "serial/net/NetSerialLibrary.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "serial/Global.h"
#include "serial/net/MbapFraming.h"

namespace serial::net {
namespace {

std::unique_ptr<LinkFraming> FramingFor(const NetAddress& address) {
  switch (address.kind) {
    case LinkKind::ModbusTcp: return std::make_unique<MbapFraming>(address.unit);
    case LinkKind::RtuOverTcp:
    case LinkKind::Rfc2217: break;
  }
  return nullptr;
}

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

int NetSerialLibrary::sio_open(int port) {
  const auto address = ports_.find(port);
  if (address == ports_.end()) return inner_ ? inner_->sio_open(port) : kSioBadPort;
  if (Find(port) != nullptr) return kSioOpenFailed;
  Link link;
  link.address = address->second;
  ConnectFailure failure = ConnectFailure::None;
  std::string why;
  if (!link.connection.Connect(link.address.host, link.address.port, connectTimeoutMs_, failure, why)) {
    failures_[port] = why;
    return kSioOpenFailed;
  }
  failures_.erase(port);
  link.framing = FramingFor(link.address);
  if (link.framing) link.framing->SetTrace(trace_);
  open_.emplace(port, std::move(link));
  return 0;
}

int NetSerialLibrary::sio_close(int port) {
  if (!IsNetworkPort(port)) return inner_ ? inner_->sio_close(port) : kSioBadPort;
  return open_.erase(port) != 0 ? 0 : kSioBadPort;
}

int NetSerialLibrary::sio_ioctl(int port, int baudCode, int mode) {
  if (!IsNetworkPort(port)) return inner_ ? inner_->sio_ioctl(port, baudCode, mode) : kSioBadPort;
  Link* link = Find(port);
  if (link == nullptr) return kSioBadPort;
  const int rate = CodeToBaud(baudCode);
  if (rate <= 0 || !ValidMode(mode)) return kSioBadParameter;
  link->rate = rate;
  return 0;
}

int NetSerialLibrary::sio_flowctrl(int port, int mode) {
  if (!IsNetworkPort(port)) return inner_ ? inner_->sio_flowctrl(port, mode) : kSioBadPort;
  if (Find(port) == nullptr) return kSioBadPort;
  return mode == 0 || mode == 3 || mode == 12 ? 0 : kSioBadParameter;
}

int NetSerialLibrary::sio_DTR(int port, int level) {
  if (!IsNetworkPort(port)) return inner_ ? inner_->sio_DTR(port, level) : kSioBadPort;
  return Find(port) != nullptr ? 0 : kSioBadPort;
}

int NetSerialLibrary::sio_RTS(int port, int level) {
  if (!IsNetworkPort(port)) return inner_ ? inner_->sio_RTS(port, level) : kSioBadPort;
  return Find(port) != nullptr ? 0 : kSioBadPort;
}

int NetSerialLibrary::sio_getbaud(int port) {
  if (!IsNetworkPort(port)) return inner_ ? inner_->sio_getbaud(port) : kSioBadPort;
  Link* link = Find(port);
  if (link == nullptr) return kSioBadPort;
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
  link->writeTimeoutMs = timeoutMs;
  return 0;
}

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
  if (first != 0 || length == 0) return first;
  // A network chunk may hold no byte for the tool (a dropped frame, negotiation), so wait on.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    if (!link->connection.WaitReadable(static_cast<std::uint32_t>(left.count()))) return 0;
    const int n = sio_read(port, buffer, length);
    if (n != 0) return n;
  }
}

int NetSerialLibrary::sio_write(int port, const std::uint8_t* data, int count) {
  if (!IsNetworkPort(port)) return inner_ ? inner_->sio_write(port, data, count) : kSioBadPort;
  Link* link = Find(port);
  if (link == nullptr) return kSioBadPort;
  if (count < 0 || (count > 0 && data == nullptr)) return kSioBadParameter;
  if (link->gone || !Pump(*link)) return kSioDeviceGone;
  const std::span<const std::uint8_t> bytes(data, static_cast<std::size_t>(count));
  if (!link->framing) {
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
  return count;
}

std::string NetSerialLibrary::PortDescription(int port) const {
  const auto address = ports_.find(port);
  if (address != ports_.end()) return address->second.Text();
  return inner_ ? inner_->PortDescription(port) : std::string();
}

bool NetSerialLibrary::FixedLine(int port) const {
  const auto address = ports_.find(port);
  return address != ports_.end() && !LineFollowsTool(address->second.kind);
}

std::string NetSerialLibrary::OpenFailure(int port) const {
  const auto it = failures_.find(port);
  return it == failures_.end() ? std::string() : it->second;
}

}  // namespace serial::net
