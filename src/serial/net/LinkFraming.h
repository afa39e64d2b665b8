// What a network link does to the bytes between the tool's RTU frames and the connection.
// A transparent device server (tcp://) passes them as they are and has no framing object;
// a Modbus TCP gateway (MbapFraming.h) and an RFC 2217 server (TelnetFraming.h) have one.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "codec/FrameCodec.h"
#include "serial/SerialLibrary.h"

namespace serial::net {

class LinkFraming {
 public:
  virtual ~LinkFraming() = default;
  // Bytes the tool wrote, in RTU terms; appends what goes on the connection to wire.
  virtual void FromTool(std::span<const std::uint8_t> bytes, codec::Bytes& wire) = 0;
  // Bytes the connection delivered; appends what the tool reads (RTU) to forTool, and what
  // must be answered on the connection (negotiation) to reply. False when the stream is broken
  // beyond repair: the link is then reported gone.
  virtual bool FromNetwork(std::span<const std::uint8_t> bytes, codec::Bytes& forTool,
                           codec::Bytes& reply) = 0;
  void SetTrace(LinkTrace trace) { trace_ = std::move(trace); }

 protected:
  void Trace(std::string_view what, std::span<const std::uint8_t> bytes) const {
    if (trace_) trace_(what, bytes);
  }

 private:
  LinkTrace trace_;
};

}  // namespace serial::net
