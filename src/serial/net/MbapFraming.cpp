#include "serial/net/MbapFraming.h"

#include <algorithm>

#include "codec/RtuFrames.h"

namespace serial::net {
namespace {

std::uint16_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

void PutWord(codec::Bytes& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// The shortest RTU request the tool writes: station, function, four data bytes, CRC.
constexpr std::size_t kRequestLength = 8;

}  // namespace

codec::Bytes WrapInMbap(std::span<const std::uint8_t> rtu, std::uint16_t transaction,
                        std::uint8_t unit) {
  const std::span<const std::uint8_t> pdu = rtu.subspan(1, rtu.size() - 3);
  codec::Bytes mbap;
  mbap.reserve(kMbapHeaderLength + pdu.size());
  PutWord(mbap, transaction);
  PutWord(mbap, 0);
  PutWord(mbap, pdu.size() + 1);
  mbap.push_back(unit);
  mbap.insert(mbap.end(), pdu.begin(), pdu.end());
  return mbap;
}

void MbapFraming::FromTool(std::span<const std::uint8_t> bytes, codec::Bytes& wire) {
  fromTool_.insert(fromTool_.end(), bytes.begin(), bytes.end());
  const auto frames = codec::SplitFrames(fromTool_);
  if (!frames) {
    // A request is written whole; what does not split by the time a request's length is in
    // can never become one, and a gateway could not carry it.
    if (fromTool_.size() >= kRequestLength) {
      Trace("mbap not sent (no whole RTU frame)", fromTool_);
      fromTool_.clear();
    }
    return;
  }
  for (const codec::FrameSpan& f : *frames) {
    const std::span<const std::uint8_t> rtu(fromTool_.data() + f.offset, f.length);
    const std::uint8_t unit = unit_.value_or(rtu[0]);
    const std::uint16_t transaction = nextTransaction_++;
    if (nextTransaction_ == 0) nextTransaction_ = 1;
    const codec::Bytes mbap = WrapInMbap(rtu, transaction, unit);
    Trace("mbap tx", mbap);
    wire.insert(wire.end(), mbap.begin(), mbap.end());
    pending_.push_back({transaction, rtu[0], unit});
    if (pending_.size() > kOutstanding) pending_.pop_front();
  }
  fromTool_.clear();
}

bool MbapFraming::FromNetwork(std::span<const std::uint8_t> bytes, codec::Bytes& forTool,
                              codec::Bytes& reply) {
  (void)reply;
  fromNetwork_.insert(fromNetwork_.end(), bytes.begin(), bytes.end());
  std::size_t at = 0;
  while (fromNetwork_.size() - at >= kMbapHeaderLength) {
    const std::span<const std::uint8_t> rest(fromNetwork_.data() + at, fromNetwork_.size() - at);
    const std::size_t length = Word(rest, 4);
    if (length < 2 || length > kMbapMaxLength) {
      Trace("mbap broken (no MBAP header)", rest);
      fromNetwork_.clear();
      return false;
    }
    const std::size_t total = 6 + length;
    if (rest.size() < total) break;
    Deliver(rest.first(total), forTool);
    at += total;
  }
  fromNetwork_.erase(fromNetwork_.begin(), fromNetwork_.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

void MbapFraming::Deliver(std::span<const std::uint8_t> mbap, codec::Bytes& forTool) {
  const std::uint16_t transaction = Word(mbap, 0);
  const std::uint8_t unit = mbap[6];
  const auto match = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) {
    return p.transaction == transaction && p.unit == unit;
  });
  if (Word(mbap, 2) != 0 || match == pending_.end()) {
    Trace("mbap dropped (not our transaction)", mbap);
    return;
  }
  Trace("mbap rx", mbap);
  const std::uint8_t station = match->station;
  pending_.erase(match);
  const std::size_t start = forTool.size();
  forTool.push_back(station);
  forTool.insert(forTool.end(), mbap.begin() + kMbapHeaderLength, mbap.end());
  codec::Bytes frame(forTool.begin() + static_cast<std::ptrdiff_t>(start), forTool.end());
  codec::AppendCRC(frame);
  forTool.push_back(frame[frame.size() - 2]);
  forTool.push_back(frame[frame.size() - 1]);
}

}  // namespace serial::net
