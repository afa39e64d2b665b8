#include "client/RtuClient.h"

#include <algorithm>

#include "codec/ReplyMatch.h"
#include "device/Catalogue.h"
#include "device/RegisterMap.h"

namespace client {

namespace {

// A slow module, a long line or a busy converter answers within about a second.
constexpr std::uint32_t kSlowModuleMs = 1000;
// A write's second copy (the answer behind the echo) is given the reply's line time and this.
constexpr std::uint32_t kSecondCopyGraceMs = 100;
// A line that never goes quiet (a device that babbles) gets its request this long after all.
constexpr std::uint32_t kQuietWaitLimitMs = 250;

bool IsWrite(std::span<const std::uint8_t> request) {
  return request.size() >= 2 && request[1] == codec::kWriteSingle;
}

std::uint32_t Ms(std::uint64_t us) { return static_cast<std::uint32_t>((us + 999) / 1000); }

bool IsPrefixOf(std::span<const std::uint8_t> part, std::span<const std::uint8_t> whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

}  // namespace

std::uint16_t Result::Value() const {
  if (reply.size() < 5) return 0;
  return static_cast<std::uint16_t>((reply[3] << 8) | reply[4]);
}

RtuClient::RtuClient(SerialPort& port, platform::TickClock& clock, ClientOptions options)
    : port_(port), clock_(clock), options_(options), startTick_(clock.Ticks()) {}

std::uint32_t RtuClient::ElapsedMs() const { return clock_.Ticks() - startTick_; }

std::uint32_t RtuClient::TimeoutMs(std::span<const std::uint8_t> request) const {
  if (options_.timeoutMs) return *options_.timeoutMs;
  const std::size_t bytes = request.size() + ExpectedReplyLength(request);
  return Ms(LineTimeUs(bytes, port_.CurrentLine())) + kSlowModuleMs;
}

void RtuClient::Trace(TraceEvent::Kind kind, std::span<const std::uint8_t> bytes) {
  using K = TraceEvent::Kind;
  if (kind == K::Stale || kind == K::Early || kind == K::Ignored || kind == K::Ambiguous ||
      kind == K::Late || kind == K::Dropped) {
    extraTraffic_ = true;
  }
  if (trace) trace(TraceEvent{kind, ElapsedMs(), Bytes(bytes.begin(), bytes.end())});
}

Result RtuClient::Read(std::uint8_t station, std::uint16_t address) {
  return Transact(ReadRequest(station, address));
}

Result RtuClient::Write(std::uint8_t station, std::uint16_t address, std::uint16_t value) {
  return Transact(WriteRequest(station, address, value));
}

Result RtuClient::Transact(const Bytes& request) {
  const std::uint32_t start = clock_.Ticks();
  Result result;
  int attempts = 0;
  for (int attempt = 0; attempt <= std::max(options_.retries, 0); ++attempt) {
    result = Attempt(request, TimeoutMs(request));
    attempts += result.attempts;
    if (result.outcome != Outcome::NoAnswer) break;
  }
  result.attempts = attempts;
  result.elapsedMs = clock_.Ticks() - start;
  NoteLateAnswer(request, result);
  return result;
}

void RtuClient::NoteLateAnswer(const Bytes& request, Result& result) {
  if (result.outcome != Outcome::NoAnswer) return;
  // An answer that came only after the time-out, found while it was waited out.
  if (late_ && late_->request == request) {
    const Result drained = DrainLate();
    if (!drained.Ok()) return;
  }
  if (lateAnswer_ && lateAnswer_->request == request) result.lateAnswerMs = lateAnswer_->afterMs;
  lateAnswer_.reset();
}

Result RtuClient::TryOnce(const Bytes& request, std::uint32_t waitMs) {
  const std::uint32_t start = clock_.Ticks();
  Result result = Attempt(request, waitMs);
  result.elapsedMs = clock_.Ticks() - start;
  if (result.outcome == Outcome::NoAnswer && lateAnswer_ && lateAnswer_->request == request) {
    result.lateAnswerMs = lateAnswer_->afterMs;
  }
  return result;
}

void RtuClient::DropStale() {
  if (!buffer_.empty()) Trace(TraceEvent::Kind::Stale, buffer_);
  buffer_.clear();
  std::uint8_t chunk[256];
  while (true) {
    const int n = port_.Library().sio_read(port_.Number(), chunk, sizeof chunk);
    if (n <= 0) break;
    Trace(TraceEvent::Kind::Stale, std::span(chunk, static_cast<std::size_t>(n)));
  }
}

Result RtuClient::WaitQuiet() {
  Result result;
  // 3.5 characters (4 bytes' time, rounded up, and a tick for the clock's rounding).
  const std::uint32_t quietMs = Ms(LineTimeUs(4, port_.CurrentLine())) + 1;
  const std::uint32_t start = clock_.Ticks();
  std::uint8_t chunk[256];
  while (clock_.Ticks() - start < kQuietWaitLimitMs) {
    const int n = port_.Library().sio_WaitRead(port_.Number(), chunk, sizeof chunk, quietMs);
    if (n == 0) break;
    if (n < 0) {
      result.outcome = n == serial::kSioDeviceGone ? Outcome::PortLost : Outcome::PortError;
      return result;
    }
    Trace(TraceEvent::Kind::Stale, std::span(chunk, static_cast<std::size_t>(n)));
  }
  result.outcome = Outcome::Ok;
  return result;
}

int RtuClient::ReadInto(std::uint32_t waitMs) {
  std::uint8_t chunk[256];
  const int n = port_.Library().sio_WaitRead(port_.Number(), chunk, sizeof chunk, waitMs);
  if (n > 0) buffer_.insert(buffer_.end(), chunk, chunk + n);
  return n;
}

Result RtuClient::Send(const Bytes& request) {
  Result result;
  if (!port_.IsOpen() || request.size() < 4) {
    result.outcome = Outcome::PortError;
    return result;
  }
  // A write's answer is a copy of it, like the echo: know the line before trusting a copy. A
  // module that answers no read is not written to.
  if (IsWrite(request) && echo_.Line() == codec::LineEcho::Unknown) {
    const Result learnt = LearnEcho(request[0]);
    if (echo_.Line() == codec::LineEcho::Unknown) {
      result = learnt;
      if (result.outcome == Outcome::Ok) result.outcome = Outcome::NoAnswer;
      result.attempts = 0;
      return result;
    }
  }
  // Nothing of an earlier transaction that could pass for this one's answer may still be coming
  // when it goes out. (A retry asks the same question: an earlier try's late answer is still
  // its answer.)
  if (late_ && codec::CouldPassFor(late_->request, request)) {
    const Result drained = DrainLate();
    if (drained.outcome == Outcome::PortLost || drained.outcome == Outcome::PortError) {
      return drained;
    }
  }
  DropStale();
  if (extraTraffic_) {
    const Result quiet = WaitQuiet();
    if (!quiet.Ok()) return quiet;
  }
  sentTick_ = clock_.Ticks();
  requestUs_ = LineTimeUs(request.size(), port_.CurrentLine());
  const int written = port_.Library().sio_write(port_.Number(), request.data(),
                                                static_cast<int>(request.size()));
  result.attempts = 1;
  if (written != static_cast<int>(request.size())) {
    result.outcome = written == serial::kSioDeviceGone ? Outcome::PortLost : Outcome::PortError;
    return result;
  }
  Trace(TraceEvent::Kind::Sent, request);
  result.outcome = Outcome::Ok;
  return result;
}

Result RtuClient::LearnEcho(std::uint8_t station) {
  const Bytes read = ReadRequest(station, device::registers::kStationAddress);
  return Attempt(read, TimeoutMs(read));
}

std::optional<Bytes> RtuClient::PopFrame() {
  while (!buffer_.empty()) {
    const FrameScan scan = ScanFrame(buffer_);
    if (scan.kind == FrameScan::Kind::Incomplete) return std::nullopt;
    if (scan.kind == FrameScan::Kind::Bad) {
      Trace(TraceEvent::Kind::Dropped, std::span(buffer_).first(1));
      buffer_.erase(buffer_.begin());
      continue;
    }
    Bytes frame(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(scan.length));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(scan.length));
    return frame;
  }
  return std::nullopt;
}

Result RtuClient::DrainLate() {
  Result result;
  const LateWindow window = *late_;
  late_.reset();
  Trace(TraceEvent::Kind::LateWindow, {});
  const std::uint32_t start = clock_.Ticks();
  const std::uint32_t endsIn = window.sentTick + 2 * window.ms - start;
  const std::uint32_t waitMs = endsIn > 2 * window.ms ? 0 : endsIn;  // already past: no wait
  int replies = 0;
  while (true) {
    while (!buffer_.empty()) {
      const auto popped = PopFrame();
      if (!popped) break;
      const Bytes& frame = *popped;
      Trace(TraceEvent::Kind::Late, frame);
      const codec::Fit fit = codec::FitOf(window.request, frame);
      if (fit == codec::Fit::Answer || fit == codec::Fit::Refusal) {
        lateAnswer_ = LateAnswer{window.request, clock_.Ticks() - window.sentTick};
        ++replies;
      }
    }
    if (replies >= window.pending) break;  // every try's reply is in
    const std::uint32_t spent = clock_.Ticks() - start;
    if (spent >= waitMs) break;
    const int n = ReadInto(waitMs - spent);
    if (n < 0) {
      result.outcome = n == serial::kSioDeviceGone ? Outcome::PortLost : Outcome::PortError;
      return result;
    }
  }
  if (!buffer_.empty()) Trace(TraceEvent::Kind::Late, buffer_);
  buffer_.clear();
  result.outcome = Outcome::Ok;
  return result;
}

Result RtuClient::Await(const Bytes& request, std::uint32_t waitMs) {
  Result result;
  result.attempts = 1;
  if (request.size() < 4) {
    result.outcome = Outcome::PortError;
    return result;
  }
  std::size_t copies = 0;  // copies of the request taken off the line in this try
  const bool isRead = request[1] == codec::kReadHolding;
  if (!AwaitAnswer(request, clock_.Ticks(), waitMs, copies, result)) {
    if (result.outcome == Outcome::PortLost || result.outcome == Outcome::PortError) return result;
    Trace(TraceEvent::Kind::TimedOut, buffer_);
    buffer_.clear();
    if (isRead && copies > 0) echo_.ReadCopySeen();
    result.echoOnly = copies > 0;
    result.outcome = Outcome::NoAnswer;
    // Its answer may yet come: another request waits it out first.
    if (late_ && late_->request == request) {
      late_->sentTick = sentTick_;
      late_->ms = waitMs;
      ++late_->pending;
    } else {
      late_ = LateWindow{request, sentTick_, waitMs, 1};
    }
    return result;
  }
  if (isRead) {
    if (result.outcome == Outcome::Ok || result.outcome == Outcome::Exception) {
      echo_.ReadAnswered(copies > 0);
    }
  } else if (result.outcome == Outcome::Ok && copies == 0 &&
             codec::FitOf(request, result.reply) == codec::Fit::Copy &&
             codec::RoleOfCopy(request, 0, echo_.Line()) == codec::CopyRole::EchoOrAnswer) {
    // A lone copy on a line whose echo nothing has shown (no read answered): the echo of an
    // adapter with no module behind it looks the same. Only a second copy or a refusal is sure.
    const std::uint32_t graceMs =
        Ms(LineTimeUs(ExpectedReplyLength(request), port_.CurrentLine())) + kSecondCopyGraceMs;
    Result second;
    std::size_t copiesBefore = 1;
    if (AwaitAnswer(request, clock_.Ticks(), graceMs, copiesBefore, second)) {
      echo_.WriteCopiedTwice();
      second.attempts = result.attempts;
      result = second;
    } else if (second.outcome == Outcome::PortLost || second.outcome == Outcome::PortError) {
      second.attempts = result.attempts;
      return second;
    } else {
      result.outcome = Outcome::NoAnswer;
      result.echoOnly = true;
      result.reply.clear();
    }
  }
  if (result.outcome == Outcome::Ok || result.outcome == Outcome::Exception) CheckAmbiguous(request, result);
  // After tries that went unanswered, the answer taken may be an earlier try's late one, and
  // this try's own may still come: it is waited out like theirs.
  if (late_ && late_->request == request) {
    late_->sentTick = sentTick_;
    late_->ms = std::max(late_->ms, waitMs);
  }
  return result;
}

void RtuClient::CheckAmbiguous(const Bytes& request, Result& result) {
  // Whatever else is already in: a second frame that also answers leaves the answer in doubt.
  while (const auto popped = PopFrame()) {
    const Bytes& frame = *popped;
    const codec::Fit fit = codec::FitOf(request, frame);
    if (fit == codec::Fit::Answer || fit == codec::Fit::Refusal || fit == codec::Fit::Mismatch ||
        (fit == codec::Fit::Copy && IsWrite(request))) {
      Trace(TraceEvent::Kind::Ambiguous, frame);
      result.outcome = Outcome::Ambiguous;
      result.second = frame;
      return;
    }
    Trace(TraceEvent::Kind::Ignored, frame);
  }
}

Result RtuClient::Attempt(const Bytes& request, std::uint32_t waitMs) {
  const Result sent = Send(request);
  if (!sent.Ok()) return sent;
  return Await(request, waitMs);
}

bool RtuClient::AwaitAnswer(const Bytes& request, std::uint32_t start, std::uint32_t waitMs,
                            std::size_t& copies, Result& result) {
  while (true) {
    if (TakeFrames(request, copies, result)) return true;
    const std::uint32_t spent = clock_.Ticks() - start;
    if (spent >= waitMs) return false;
    const int n = ReadInto(waitMs - spent);
    if (n < 0) {
      result.outcome = n == serial::kSioDeviceGone ? Outcome::PortLost : Outcome::PortError;
      return false;
    }
  }
}

bool RtuClient::TooEarly(std::size_t frameBytes) const {
  // The request leaves the line, the module turns round, its answer crosses the line: a frame
  // complete before then began before any answer could (an automatic frame, a late or second
  // reply under way). One millisecond of slack for the ticks' rounding. A link that pairs
  // replies with requests (Modbus TCP) needs no such guess, and its gateway may answer at once.
  if (port_.Library().RepliesPaired(port_.Number())) return false;
  const std::uint64_t us = requestUs_ + LineTimeUs(frameBytes, port_.CurrentLine());
  const auto earliest = static_cast<std::uint32_t>(us / 1000);
  const std::uint32_t since = clock_.Ticks() - sentTick_;
  return earliest > 1 && since + 1 < earliest;
}

bool RtuClient::TakeFrames(const Bytes& request, std::size_t& copies, Result& result) {
  while (!buffer_.empty()) {
    const std::span<const std::uint8_t> held(buffer_);
    // A copy of the request, whole or still coming in (codec/ReplyMatch.h says what it is).
    if (held.size() >= request.size() && IsPrefixOf(request, held)) {
      if (codec::RoleOfCopy(request, copies, echo_.Line()) == codec::CopyRole::Echo) {
        Trace(TraceEvent::Kind::Echo, held.first(request.size()));
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(request.size()));
        ++copies;
        continue;
      }
    } else if (IsPrefixOf(held, request) && ScanFrame(held).kind != FrameScan::Kind::Frame) {
      return false;  // still either the copy or the answer
    }
    const FrameScan scan = ScanFrame(held);
    if (scan.kind == FrameScan::Kind::Incomplete) return false;
    if (scan.kind == FrameScan::Kind::Bad) {
      Trace(TraceEvent::Kind::Dropped, held.first(1));
      buffer_.erase(buffer_.begin());
      continue;
    }
    const Bytes frame(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(scan.length));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(scan.length));
    const codec::Fit fit = codec::FitOf(request, frame);
    if (fit == codec::Fit::None) {
      Trace(TraceEvent::Kind::Ignored, frame);
      continue;
    }
    // A copy of a write may be its echo, which comes as the request leaves: not held to the
    // answer's turnaround.
    if (fit != codec::Fit::Copy && TooEarly(frame.size())) {
      Trace(TraceEvent::Kind::Early, frame);
      continue;
    }
    Trace(TraceEvent::Kind::Received, frame);
    result.reply = frame;
    if (fit == codec::Fit::Refusal) {
      result.outcome = Outcome::Exception;
      result.exceptionCode = frame[2];
    } else if (fit == codec::Fit::Mismatch) {
      result.outcome = Outcome::Mismatch;
    } else {
      result.outcome = Outcome::Ok;
    }
    return true;
  }
  return false;
}

std::optional<Bytes> RtuClient::NextFrame(std::uint32_t waitMs, Outcome* failure) {
  const std::uint32_t start = clock_.Ticks();
  while (true) {
    if (auto frame = PopFrame()) {
      Trace(TraceEvent::Kind::Received, *frame);
      return frame;
    }
    const std::uint32_t spent = clock_.Ticks() - start;
    if (spent >= waitMs) return std::nullopt;
    const int n = ReadInto(waitMs - spent);
    if (n < 0) {
      if (failure) *failure = n == serial::kSioDeviceGone ? Outcome::PortLost : Outcome::PortError;
      return std::nullopt;
    }
  }
}

std::string ExceptionMeaning(std::uint8_t code) {
  for (const auto& e : device::kExceptionCodes) {
    if (e.code == code) return std::string(e.name) + ": " + std::string(e.meaning);
  }
  return "exception code " + std::to_string(code);
}

std::string Explain(const Result& result) {
  switch (result.outcome) {
    case Outcome::Ok:
      return "ok";
    case Outcome::Exception:
      return "the module refused (exception " + std::to_string(result.exceptionCode) + ", " +
             ExceptionMeaning(result.exceptionCode) + ")";
    case Outcome::Mismatch:
      return "the module echoed something else: " + codec::GetHEXString(result.reply);
    case Outcome::NoAnswer: {
      if (result.attempts == 0) {
        return "no answer to a read of the station address, so nothing was written";
      }
      std::string text = "no answer after " + std::to_string(result.attempts) +
                         (result.attempts == 1 ? " try" : " tries");
      if (result.lateAnswerMs) {
        text += " (an answer came " + std::to_string(*result.lateAnswerMs) +
                " ms after the request, after the time-out; a longer --timeout may do)";
      } else if (result.echoOnly) {
        text += " (only the request's own copy came back, as an echoing adapter with no module "
                "behind it gives)";
      }
      return text;
    }
    case Outcome::Ambiguous:
      return "two frames answered one request (" + codec::GetHEXString(result.reply) + ", then " +
             codec::GetHEXString(result.second) + "); no value taken";
    case Outcome::PortLost:
      return "the port has gone";
    case Outcome::PortError:
      return "the port failed";
  }
  return "";
}

}  // namespace client
