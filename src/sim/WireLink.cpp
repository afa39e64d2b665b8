/*
 * Joins the model, which counts milliseconds, to a line timed in nanoseconds. Hear gives each
 * incoming byte its arrival time, brings the model to that moment and hands the byte over; the
 * frames that result go through Queue into outbound_ with the earliest time they may leave. PassTo
 * does the same for what the models do on their own, and NextWake tells when something is next
 * due. An optional second model shares the line in both directions.
 */
#include "sim/WireLink.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>

#include "codec/FrameCodec.h"

namespace sim {
namespace {

constexpr Nanos kMillisecond = 1'000'000;

// The model's tick for a moment: whole milliseconds, wrapping at 32 bits like the tick count.
std::uint32_t TickOf(Nanos ns) { return static_cast<std::uint32_t>(ns / kMillisecond); }

std::string Millis(Nanos ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(ns) / 1e6);
  return text;
}

}  // namespace

// Whatever the host leaves unset is taken from the module: a host with only a baud of 19200 gets
// the module's parity and stop bits at 19200.
LineSettings HostFraming(const HostLine& host, const LineSettings& module) {
  LineSettings framing = module;
  if (host.baud > 0) framing.baud = host.baud;
  if (host.parity) framing.parity = *host.parity;
  if (host.stopBits) framing.stop = *host.stopBits == 2 ? StopBits::Two : StopBits::One;
  return framing;
}

WireLink::WireLink(Tw17Model& model, const Options& options, Nanos now, std::ostream& log)
    : model_(model), rng_(options.seed), options_(options), log_(log), modelNs_(now),
      lastHeard_(now) {
  // The callback holds this object's address, so the destructor must remove it from the model,
  // which lives on.
  model_.OnFrame([this](std::span<const std::uint8_t> frame) {
    log_ << "rx " << codec::GetHEXString(frame) << '\n';
  });
  if (options_.second) second_ = std::make_unique<Tw17Model>(*options_.second, TickOf(now));
}

WireLink::~WireLink() { model_.OnFrame({}); }

// A reply waits for the inter-frame silence after the last byte heard, plus the delay; an
// automatic frame may leave at the model's present time. With a delay of 10 and a maximum of 20,
// rng_() % 11 adds 0 to 10 ms; a maximum not above the delay leaves it fixed.
void WireLink::Queue(std::vector<Output> outputs) {
  for (Output& output : outputs) {
    std::uint32_t delayMs = options_.replyDelayMs;
    if (options_.replyDelayMaxMs > delayMs) {
      delayMs += static_cast<std::uint32_t>(rng_() % (options_.replyDelayMaxMs - delayMs + 1));
    }
    const Nanos earliest = output.kind == Output::Kind::Reply
                               ? lastHeard_ + TimingOf(output.line).interFrame +
                                     static_cast<Nanos>(delayMs) * kMillisecond
                               : modelNs_;
    // The copy is queued and logged first because the frame is moved away below.
    if (options_.duplicate && output.kind == Output::Kind::Reply) {
      outbound_.Queue(output, earliest);
      log_ << "tx twice: " << codec::GetHEXString(output.frame) << '\n';
    }
    outbound_.Queue(std::move(output), earliest);
  }
}

// Time never goes back: the model would take an earlier tick for a huge step forward.
void WireLink::PassTo(Nanos now) {
  modelNs_ = std::max(modelNs_, now);
  Queue(model_.Advance(TickOf(modelNs_)));
  if (second_) Queue(second_->Advance(TickOf(modelNs_)));
}

Nanos WireLink::NextWake() const {
  // The model counts whole milliseconds: its next event is that many after its current one.
  std::uint32_t untilMs = model_.MsUntilNextEvent();
  if (second_) untilMs = std::min(untilMs, second_->MsUntilNextEvent());
  // Rounds down to the model's own tick first: at 12.7 ms with 3 ms to go, the event is at 15 ms,
  // not 15.7.
  Nanos wake = modelNs_ - modelNs_ % kMillisecond + static_cast<Nanos>(untilMs) * kMillisecond;
  if (const auto due = outbound_.NextDue()) wake = std::min(wake, *due);
  return wake;
}

void WireLink::Hear(std::span<const std::uint8_t> bytes, Nanos now, const HostLine& host) {
  if (bytes.empty()) return;
  // The model at the moment of the read first: a reboot that ended meanwhile must not make
  // these bytes "lost", nor the old line settings judge them.
  PassTo(now);
  const LineSettings framing = HostFraming(host, model_.ActiveLine());
  const InboundWire::Piece piece =
      inbound_.Arrive(now, bytes.size(), TimingOf(framing).character);
  // Queued before the line settings are compared, so the tool gets its echo even when the module
  // cannot read the bytes.
  if (options_.echo) {
    outbound_.Queue(Output{Bytes(bytes.begin(), bytes.end()), framing, Output::Kind::Echo},
                    piece.start);
  }
  if (!model_.Rebooting() && !LineMatches(model_.ActiveLine(), host)) {
    log_ << "rx ignored (tool at " << Describe(host) << ", module at "
         << Describe(model_.ActiveLine()) << "): " << codec::GetHEXString(bytes) << '\n';
    return;
  }
  Bytes lost;
  // One byte at a time, so that a reboot ending or a frame falling due between two bytes happens
  // at its own moment.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const Nanos arrival = piece.ArrivalOf(i);
    PassTo(arrival);
    // Only the first byte of a piece can follow a silence, and the silence matters only if part of
    // a frame is already held.
    if (i == 0 && options_.strictTiming && piece.silenceBefore && model_.BufferedBytes() > 0 &&
        *piece.silenceBefore > TimingOf(model_.ActiveLine()).interCharacter) {
      log_ << "rx dropped (a silence of " << Millis(*piece.silenceBefore)
           << " inside the frame, more than 1.5 characters): "
           << codec::GetHEXString(model_.DropFrameInMaking()) << '\n';
    }
    if (model_.Rebooting()) {
      lost.push_back(bytes[i]);
      continue;
    }
    // Must be set before Receive, since Queue times the reply from it.
    lastHeard_ = arrival;
    Queue(model_.Receive(bytes.subspan(i, 1), TickOf(modelNs_)));
    // The second module is judged by its own line settings and its own reboot.
    if (second_ && !second_->Rebooting() && LineMatches(second_->ActiveLine(), host)) {
      Queue(second_->Receive(bytes.subspan(i, 1), TickOf(modelNs_)));
    }
  }
  if (!lost.empty()) log_ << "rx lost (module rebooting): " << codec::GetHEXString(lost) << '\n';
}

}  // namespace sim
