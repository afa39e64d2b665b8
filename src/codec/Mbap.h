// Modbus TCP's MBAP frames: a 7-byte header (transaction ID, protocol 0, the length of what
// follows it, the unit) in front of a Modbus PDU, all big-endian. Used by the network link to a
// gateway (serial/net) and by the simulated gateway (sim/). Stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "codec/FrameCodec.h"

namespace codec {

inline constexpr std::size_t kMbapHeaderLength = 7;
// The length field counts the unit and the PDU: at least a function code, at most a PDU of 253.
inline constexpr std::size_t kMbapMinLength = 2;
inline constexpr std::size_t kMbapMaxLength = 254;

struct MbapHeader {
  std::uint16_t transaction = 0;
  std::uint16_t protocol = 0;  // 0 for Modbus
  std::size_t length = 0;      // unit + PDU
  std::uint8_t unit = 0;
  // The whole frame's length: the six bytes before the unit, and what the length counts.
  std::size_t FrameLength() const { return 6 + length; }
};

// The frame of a PDU (function code first).
Bytes MbapFrame(std::uint16_t transaction, std::uint8_t unit, std::span<const std::uint8_t> pdu);

// The header at the front of bytes; nullopt while fewer than kMbapHeaderLength bytes are there.
// A header whose length is outside kMbapMinLength..kMbapMaxLength cannot be MBAP:
// BadLength() says so, and no frame can be found after it.
std::optional<MbapHeader> ReadMbapHeader(std::span<const std::uint8_t> bytes);
inline bool BadLength(const MbapHeader& header) {
  return header.length < kMbapMinLength || header.length > kMbapMaxLength;
}

}  // namespace codec
