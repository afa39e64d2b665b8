// The transaction client of the command-line tool: one request, then its reply recognised by
// Modbus RTU framing (length from the function code and byte count, a right CRC, the station
// and function that fit), with a time-out scaled to the line and retries. Every transaction
// ends in a Result; nothing waits blindly. The window does not use this: its timing is its own.
//
// Waiting: the client asks the serial library to wait for input (sio_WaitRead) until the
// transaction's deadline, so a reply is taken the moment its last byte is in.
//
// Recognition, on the bytes received after the request went out:
// - an exact copy of the request first is the adapter's local echo and is skipped; once one
//   was seen, every later request's first copy is skipped too (that is how a write's echo,
//   which equals the module's answer, is told apart). A write before any answered read, whose
//   first copy may be either, waits a little longer (the reply's line time plus 100 ms) for a
//   second copy or an exception before it counts the first copy as the answer;
// - a whole frame with a right CRC whose station fits (the request's, or any for station 0)
//   and whose function is the request's answers it; the same function | 0x80 is an exception;
// - other whole frames (a module's automatic sending, another station) are reported as
//   ignored and the wait goes on; bytes that cannot start a frame are dropped one by one.
// Bytes waiting before a request is sent are dropped (reported as stale).
//
// Time-out of one try: timeoutMs when given, else the line time of the request and of its
// reply plus 200 ms. A try without an answer is sent again, up to `retries` more times. An
// exception or a port that fails ends the transaction at once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "client/RtuFrames.h"
#include "codec/ReplyMatch.h"
#include "client/SerialPort.h"
#include "platform/Seams.h"

namespace client {

enum class Outcome {
  Ok,          // the answer came
  Exception,   // the module refused: exception reply
  Mismatch,    // a write's echo differs from the request
  NoAnswer,    // no fitting frame within the time-out, after every retry
  PortLost,    // the device disappeared
  PortError,   // the port is not open or a write failed
};

struct Result {
  Outcome outcome = Outcome::NoAnswer;
  Bytes reply;                   // the answering frame (Ok, Exception, Mismatch)
  std::uint8_t exceptionCode = 0;
  int attempts = 0;              // requests sent
  std::uint32_t elapsedMs = 0;   // from the first send to the end
  bool Ok() const { return outcome == Outcome::Ok; }
  // The register value of a one-register read reply (bytes 3 and 4).
  std::uint16_t Value() const;
};

struct TraceEvent {
  enum class Kind { Sent, Received, Echo, Ignored, Stale, Dropped, TimedOut };
  Kind kind;
  std::uint32_t atMs;  // since the client was made
  Bytes bytes;
};

struct ClientOptions {
  std::optional<std::uint32_t> timeoutMs;  // per try; nullopt: line time + 200 ms
  int retries = 2;
};

class RtuClient {
 public:
  RtuClient(SerialPort& port, platform::TickClock& clock, ClientOptions options = {});

  Result Read(std::uint8_t station, std::uint16_t address);
  Result Write(std::uint8_t station, std::uint16_t address, std::uint16_t value);
  // Any request frame (CRC included) of function 03 or 06.
  Result Transact(const Bytes& request);
  // Sends a request once and waits for its answer up to waitMs, with no retry.
  Result TryOnce(const Bytes& request, std::uint32_t waitMs);
  // The two halves of one try, for a line that changes in between: Send drops stale input and
  // writes the request (outcome Ok once written); Await waits up to waitMs for its answer.
  Result Send(const Bytes& request);
  Result Await(const Bytes& request, std::uint32_t waitMs);

  // The next whole frame with a right CRC that arrives within waitMs, whatever its station or
  // function (automatic sending). nullopt on time-out; outcome says PortLost or PortError.
  std::optional<Bytes> NextFrame(std::uint32_t waitMs, Outcome* failure = nullptr);

  // Time-out of one try of request at the port's present line settings.
  std::uint32_t TimeoutMs(std::span<const std::uint8_t> request) const;
  std::uint32_t ElapsedMs() const;
  bool EchoSeen() const { return echo_.Line() == codec::LineEcho::Echoes; }

  std::function<void(const TraceEvent&)> trace;

 private:
  Result Attempt(const Bytes& request, std::uint32_t waitMs);
  void DropStale();
  void Trace(TraceEvent::Kind kind, std::span<const std::uint8_t> bytes);
  // Takes what fits request off the front of buffer_; sets result when it answers.
  // copies: copies of request already taken off the line in this try.
  bool TakeFrames(const Bytes& request, std::size_t& copies, Result& result);
  int ReadInto(std::uint32_t waitMs);

  SerialPort& port_;
  platform::TickClock& clock_;
  ClientOptions options_;
  std::uint32_t startTick_;
  // Waits up to waitMs from start for frames that answer request.
  bool AwaitAnswer(const Bytes& request, std::uint32_t start, std::uint32_t waitMs,
                   std::size_t& copies, Result& result);

  Bytes buffer_;
  codec::EchoKnowledge echo_;
};

// What an outcome means, in a few words ("no answer", "the module refused").
std::string Explain(const Result& result);
// The meaning of a Modbus exception code.
std::string ExceptionMeaning(std::uint8_t code);

}  // namespace client
