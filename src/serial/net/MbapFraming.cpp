/*
 * Turns the RTU byte stream into MBAP frames on the way out and back into RTU on the way in. Both
 * directions gather bytes in a buffer of their own until whole frames are there, so a frame may
 * arrive in pieces. The two meet in pending_: sending records there what Deliver needs to
 * recognise a reply and rebuild its RTU form.
 */
#include "serial/net/MbapFraming.h"

#include <algorithm>

#include "codec/Mbap.h"
#include "codec/RtuFrames.h"

namespace serial::net {
namespace {

// The shortest RTU request the tool writes: station, function, four data bytes, CRC.
constexpr std::size_t kRequestLength = 8;

}  // namespace

void MbapFraming::FromTool(std::span<const std::uint8_t> bytes, codec::Bytes& wire) {
  fromTool_.insert(fromTool_.end(), bytes.begin(), bytes.end());
  // The offsets found here point into fromTool_, so the buffer stays untouched until the loop
  // below has sent them all.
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
    // After 65535 the counter wraps to 0 and is moved on to 1, so 0 is not used as an ID.
    if (nextTransaction_ == 0) nextTransaction_ = 1;
    // Leaves out the station byte and the two CRC bytes: an 8-byte request gives a 5-byte PDU.
    const codec::Bytes mbap = codec::MbapFrame(transaction, unit, rtu.subspan(1, rtu.size() - 3));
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
  while (true) {
    const std::span<const std::uint8_t> rest(fromNetwork_.data() + at, fromNetwork_.size() - at);
    const std::optional<codec::MbapHeader> header = codec::ReadMbapHeader(rest);
    if (!header) break;
    if (codec::BadLength(*header)) {
      Trace("mbap broken (no MBAP header)", rest);
      fromNetwork_.clear();
      return false;
    }
    // The rest of this frame is still to come; it stays buffered for the next call.
    if (rest.size() < header->FrameLength()) break;
    Deliver(*header, rest.first(header->FrameLength()), forTool);
    at += header->FrameLength();
  }
  fromNetwork_.erase(fromNetwork_.begin(), fromNetwork_.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

void MbapFraming::Deliver(const codec::MbapHeader& header, std::span<const std::uint8_t> mbap,
                          codec::Bytes& forTool) {
  const auto match = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) {
    return p.transaction == header.transaction && p.unit == header.unit;
  });
  if (header.protocol != 0 || match == pending_.end()) {
    Trace("mbap dropped (not our transaction)", mbap);
    return;
  }
  Trace("mbap rx", mbap);
  codec::Bytes frame{match->station};
  // Forgetting the transaction here is what makes a second reply with the same ID drop.
  pending_.erase(match);
  frame.insert(frame.end(), mbap.begin() + codec::kMbapHeaderLength, mbap.end());
  codec::AppendCRC(frame);
  forTool.insert(forTool.end(), frame.begin(), frame.end());
}

}  // namespace serial::net
