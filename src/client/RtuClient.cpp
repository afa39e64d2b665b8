#include "client/RtuClient.h"

#include <algorithm>

#include "codec/ReplyMatch.h"
#include "device/Catalogue.h"

namespace client {

namespace {

constexpr std::uint32_t kTurnaroundAllowanceMs = 200;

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
  const auto lineMs = (LineTimeUs(bytes, port_.CurrentLine()) + 999) / 1000;
  return static_cast<std::uint32_t>(lineMs) + kTurnaroundAllowanceMs;
}

void RtuClient::Trace(TraceEvent::Kind kind, std::span<const std::uint8_t> bytes) {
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
  return result;
}

Result RtuClient::TryOnce(const Bytes& request, std::uint32_t waitMs) {
  const std::uint32_t start = clock_.Ticks();
  Result result = Attempt(request, waitMs);
  result.elapsedMs = clock_.Ticks() - start;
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
  DropStale();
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

Result RtuClient::Await(const Bytes& request, std::uint32_t waitMs) {
  Result result;
  result.attempts = 1;
  if (request.size() < 4) {
    result.outcome = Outcome::PortError;
    return result;
  }
  std::size_t copies = 0;  // copies of the request taken off the line in this try
  if (!AwaitAnswer(request, clock_.Ticks(), waitMs, copies, result)) {
    if (result.outcome == Outcome::PortLost || result.outcome == Outcome::PortError) return result;
    Trace(TraceEvent::Kind::TimedOut, buffer_);
    buffer_.clear();
    result.outcome = Outcome::NoAnswer;
    return result;
  }
  const bool isRead = request[1] == codec::kReadHolding;
  if (isRead) {
    echo_.ReadAnswered(copies > 0);
  } else if (result.outcome == Outcome::Ok && copies == 0 &&
             codec::FitOf(request, result.reply) == codec::Fit::Copy &&
             codec::RoleOfCopy(request, 0, echo_.Line()) == codec::CopyRole::EchoOrAnswer) {
    // The copy taken may have been the adapter's echo: give the module's own answer its time.
    const auto graceMs = static_cast<std::uint32_t>(
        (LineTimeUs(ExpectedReplyLength(request), port_.CurrentLine()) + 999) / 1000 + 100);
    Result second;
    std::size_t copiesBefore = 1;
    if (AwaitAnswer(request, clock_.Ticks(), graceMs, copiesBefore, second)) {
      echo_.WriteCopiedTwice();
      second.attempts = result.attempts;
      result = second;
    } else {
      echo_.WriteCopiedOnce();
    }
  }
  return result;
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

bool RtuClient::TakeFrames(const Bytes& request, std::size_t& copies, Result& result) {
  while (!buffer_.empty()) {
    const std::span<const std::uint8_t> held(buffer_);
    // A copy of the request, whole or still coming in (codec/ReplyMatch.h says what it is).
    if (held.size() >= request.size() && IsPrefixOf(request, held)) {
      const Bytes copy(request);
      if (codec::RoleOfCopy(request, copies, echo_.Line()) == codec::CopyRole::Echo) {
        Trace(TraceEvent::Kind::Echo, copy);
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(copy.size()));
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
    while (!buffer_.empty()) {
      const FrameScan scan = ScanFrame(buffer_);
      if (scan.kind == FrameScan::Kind::Incomplete) break;
      if (scan.kind == FrameScan::Kind::Bad) {
        Trace(TraceEvent::Kind::Dropped, std::span(buffer_).first(1));
        buffer_.erase(buffer_.begin());
        continue;
      }
      Bytes frame(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(scan.length));
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(scan.length));
      Trace(TraceEvent::Kind::Received, frame);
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
    case Outcome::NoAnswer:
      return "no answer after " + std::to_string(result.attempts) +
             (result.attempts == 1 ? " try" : " tries");
    case Outcome::PortLost:
      return "the port has gone";
    case Outcome::PortError:
      return "the port failed";
  }
  return "";
}

}  // namespace client
