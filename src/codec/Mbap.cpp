/*
 * Builds MBAP frames and reads their headers; the reader checks just that seven bytes are there,
 * so protocol and length are for the caller to judge, the length with BadLength.
 */
#include "codec/Mbap.h"

namespace codec {
namespace {

std::uint16_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

void PutWord(Bytes& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace

Bytes MbapFrame(std::uint16_t transaction, std::uint8_t unit, std::span<const std::uint8_t> pdu) {
  Bytes frame;
  frame.reserve(kMbapHeaderLength + pdu.size());
  PutWord(frame, transaction);
  PutWord(frame, 0);
  // The unit byte is counted too: a 5-byte PDU gives 6, and FrameLength then gives 12, this
  // frame's size.
  PutWord(frame, pdu.size() + 1);
  frame.push_back(unit);
  frame.insert(frame.end(), pdu.begin(), pdu.end());
  return frame;
}

std::optional<MbapHeader> ReadMbapHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kMbapHeaderLength) return std::nullopt;
  return MbapHeader{Word(bytes, 0), Word(bytes, 2), Word(bytes, 4), bytes[6]};
}

}  // namespace codec
