// The transaction client of the command-line tool: one request, then its reply recognised by
// Modbus RTU framing (codec/RtuFrames.h) and the one reply and echo rule (codec/ReplyMatch.h),
// with a time-out and retries. Every transaction ends in a Result; nothing waits blindly. The
// window does not use this: its timing is its own.
//
// Only the reply to its own request is an answer:
// - bytes waiting before a request is sent are dropped (reported as stale);
// - after a try went unanswered, its answer may still be on the way: before another request
//   whose answer it could pass for (same station, same function) goes out, the client waits
//   out a late-reply window up to twice the time-out after the last try (shorter when every try's
//   reply has come), and drops and reports what arrives (a
//   late answer is named in the failure). A retry sends the same request again, so an earlier
//   try's late answer is still an answer to it. A reply later than
//   two time-outs after its request is beyond what the client waits for;
// - a frame that answers must have begun after the request left the line: one complete sooner
//   than the request's and its own line time after the send was under way before any answer
//   could be (an automatic frame, a second or late reply) and is reported as early, except on a
//   link that pairs replies with requests itself (SerialLibrary::RepliesPaired, Modbus TCP);
// - a copy of the request is the echo or, for a write, maybe its answer (codec/ReplyMatch.h).
//   Before its first write the client learns whether the line echoes from a read of the
//   station address (when no read has shown it yet), and does not send a write to a module
//   that answers no read (NoAnswer, attempts 0); a write's lone copy on a line that echoes, or
//   on one nothing has shown, is never an answer;
// - a second whole frame that also answers, already in when the answer is taken, makes the
//   outcome Ambiguous: no value is taken.
// Waiting: the client asks the serial library to wait for input (sio_WaitRead) until the
// transaction's deadline, so a reply is taken the moment its last byte is in.
//
// Time-out of one try: timeoutMs when given, else the line time of the request and of its
// reply plus one second (a slow module, a long line, a busy converter). A try without an answer
// is sent again, up to `retries` more times. An exception or a port that fails ends the
// transaction at once.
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
  Ambiguous,   // two frames answered one request: no value is taken
  PortLost,    // the device disappeared
  PortError,   // the port is not open or a write failed
};

struct Result {
  Outcome outcome = Outcome::NoAnswer;
  Bytes reply;                   // the answering frame (Ok, Exception, Mismatch, Ambiguous)
  Bytes second;                  // Ambiguous: the second frame that also answered
  bool echoOnly = false;         // NoAnswer: the request's own copy came back, nothing else
  std::optional<std::uint32_t> lateAnswerMs;  // NoAnswer: an answer came this long after
  std::uint8_t exceptionCode = 0;
  int attempts = 0;              // requests sent
  std::uint32_t elapsedMs = 0;   // from the first send to the end
  bool Ok() const { return outcome == Outcome::Ok; }
  // The register value of a one-register read reply (bytes 3 and 4).
  std::uint16_t Value() const;
};

struct TraceEvent {
  enum class Kind {
    Sent, Received, Echo, Ignored, Stale, Dropped, TimedOut,
    LateWindow,  // waiting out a late reply of a try that went unanswered
    Late,        // a frame that came while waiting it out
    Early,       // a frame complete before an answer to the request could be
    Ambiguous,   // a second frame that also answers the request
  };
  Kind kind;
  std::uint32_t atMs;  // since the client was made
  Bytes bytes;
};

struct ClientOptions {
  std::optional<std::uint32_t> timeoutMs;  // per try; nullopt: line time + 1 s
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
  // On a line that has carried frames besides the answers (a second copy of a reply, automatic
  // frames, a late reply, noise), a request waits until the line has been quiet for 3.5
  // characters, dropping what comes: a copy sent back to back is then gone before the request
  // goes out, however late this process looks at the line (a busy host), when its timing
  // could no longer tell it from the answer.
  Result WaitQuiet();
  void Trace(TraceEvent::Kind kind, std::span<const std::uint8_t> bytes);
  // The next whole frame off the front of buffer_, bytes that start none dropped (traced);
  // nullopt when what is left is not a whole frame yet.
  std::optional<Bytes> PopFrame();
  // Waits out the late-reply window of the try that last went unanswered.
  Result DrainLate();
  // A read that shows whether the line echoes, before a first write.
  Result LearnEcho(std::uint8_t station);
  // A frame of frameBytes complete now cannot be an answer to the request sent last.
  bool TooEarly(std::size_t frameBytes) const;
  void CheckAmbiguous(const Bytes& request, Result& result);
  void NoteLateAnswer(const Bytes& request, Result& result);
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
  std::uint32_t sentTick_ = 0;   // when the last request went out
  std::uint64_t requestUs_ = 0;  // its line time
  bool extraTraffic_ = false;    // a frame or bytes besides the answers were seen (WaitQuiet)
  // Tries of one request whose replies may still come: the last try went out at sentTick,
  // each reply is waited for up to twice the time-out after its try.
  struct LateWindow {
    Bytes request;
    std::uint32_t sentTick = 0;
    std::uint32_t ms = 0;
    int pending = 0;
  };
  std::optional<LateWindow> late_;  // an unanswered try whose answer may still come
  struct LateAnswer {
    Bytes request;
    std::uint32_t afterMs = 0;
  };
  std::optional<LateAnswer> lateAnswer_;
};

// What an outcome means, in a few words ("no answer", "the module refused").
std::string Explain(const Result& result);
// The meaning of a Modbus exception code.
std::string ExceptionMeaning(std::uint8_t code);

}  // namespace client
