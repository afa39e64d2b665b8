// A Modbus TCP gateway behind an RTU port. Each whole RTU request the tool writes (station,
// PDU, CRC; a frame whose CRC is wrong is not a request and goes nowhere) leaves as one MBAP
// frame: a transaction ID of its own (counting up from 1), protocol 0, the length, the unit
// (the address's #UNIT, else the request's station address) and the PDU. A reply comes back as
// the RTU frame the module would have sent: the request's station address, the PDU and a
// fresh CRC, so that everything above the serial layer stays RTU.
//
// A reply counts only when its transaction ID is one still outstanding, its protocol is 0 and
// its unit is the one asked; anything else (another master's transaction, a duplicate, a late
// reply to a transaction already answered) is dropped and traced "mbap dropped". At most
// kOutstanding transactions are remembered; the oldest is forgotten first. A header whose
// length cannot be MBAP (below 2 or above 254) breaks the stream: there is no way to find the
// next frame in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "codec/Mbap.h"
#include "serial/net/LinkFraming.h"

namespace serial::net {

class MbapFraming final : public LinkFraming {
 public:
  static constexpr std::size_t kOutstanding = 16;

  explicit MbapFraming(std::optional<std::uint8_t> unit) : unit_(unit) {}

  void FromTool(std::span<const std::uint8_t> bytes, codec::Bytes& wire) override;
  bool FromNetwork(std::span<const std::uint8_t> bytes, codec::Bytes& forTool,
                   codec::Bytes& reply) override;

 private:
  struct Pending {
    std::uint16_t transaction;
    std::uint8_t station;
    std::uint8_t unit;
  };
  void Deliver(const codec::MbapHeader& header, std::span<const std::uint8_t> mbap,
               codec::Bytes& forTool);

  std::optional<std::uint8_t> unit_;
  std::uint16_t nextTransaction_ = 1;
  std::deque<Pending> pending_;
  codec::Bytes fromTool_;    // a request still coming
  codec::Bytes fromNetwork_; // an MBAP frame still coming
};

}  // namespace serial::net
