/*
 * Works out when bytes arrive and leave on a line that carries one character at a time. Inbound, a
 * single mark, the end of the last piece, decides where the next may begin. Outbound, Queue sorts
 * frames by earliest start, NextDue tells the caller when to wake and Pump writes what has fallen
 * due; all three share the queue and freeAt_, the end of the last frame.
 */
#include "sim/WireTiming.h"

#include <algorithm>
#include <utility>

namespace sim {
InboundWire::Piece InboundWire::Arrive(Nanos at, std::size_t bytes, Nanos character) {
  Piece piece;
  piece.character = character;
  // With characters of 1000 ns, 3 bytes read at 0 hold the wire until 3000. A piece read at 1000
  // then starts at 3000 after a silence of 0; one read at 5000 starts there, after 2000.
  piece.start = freeAt_ ? std::max(at, *freeAt_) : at;
  if (freeAt_) piece.silenceBefore = piece.start - *freeAt_;
  freeAt_ = piece.start + static_cast<Nanos>(bytes) * character;
  return piece;
}

void OutboundWire::Queue(Output output, Nanos earliest) {
  Frame frame;
  frame.character = TimingOf(output.line).character;
  frame.output = std::move(output);
  frame.earliest = earliest;
  // After every frame that starts no later, and never before one already under way.
  auto it = frames_.end();
  while (it != frames_.begin() && !std::prev(it)->start && std::prev(it)->earliest > earliest) {
    --it;
  }
  frames_.insert(it, std::move(frame));
}

Nanos OutboundWire::StartOf(const Frame& frame) const {
  return frame.start ? *frame.start : std::max(frame.earliest, freeAt_);
}

std::optional<Nanos> OutboundWire::NextDue() const {
  if (frames_.empty()) return std::nullopt;
  const Frame& head = frames_.front();
  return StartOf(head) + static_cast<Nanos>(head.sent + 1) * head.character;
}

void OutboundWire::Pump(Nanos now, Sink& sink) {
  while (!frames_.empty()) {
    Frame& head = frames_.front();
    const Nanos start = StartOf(head);
    const std::size_t size = head.output.frame.size();
    if (size == 0) {
      frames_.pop_front();
      continue;
    }
    if (start + head.character > now) return;  // its first byte is not due yet
    if (!head.start) {
      if (!sink.Begin(head.output)) {
        frames_.pop_front();
        continue;
      }
      head.start = start;
    }
    // Capped so that a late call stays inside the frame: with 8 bytes of 1000 ns, 2 are due 2500
    // ns after the start and 8 after 20000 ns.
    const auto due = static_cast<std::size_t>(std::min<Nanos>(
        static_cast<Nanos>(size), (now - start) / head.character));
    if (due > head.sent) {
      const std::span<const std::uint8_t> bytes(head.output.frame.data() + head.sent,
                                                due - head.sent);
      if (!sink.Write(head.output, bytes)) {
        // The bytes already out held the wire; the rest never goes.
        freeAt_ = start + static_cast<Nanos>(head.sent) * head.character;
        frames_.pop_front();
        continue;
      }
      head.sent = due;
    }
    if (head.sent < size) return;
    freeAt_ = start + static_cast<Nanos>(size) * head.character;
    sink.End(head.output);
    frames_.pop_front();
  }
}

}  // namespace sim
