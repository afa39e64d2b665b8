/*
 * Opens a TCP stream to the first address of a host that accepts, then reads and writes it without
 * blocking beyond the caller's time-out. Connect turns its time-out into one deadline shared by
 * the lookup and every attempt, and ConnectOne closes the sockets that fail. The one that succeeds
 * is held in socket_, which Read, WaitReadable and Write use until Close or a move empties it.
 * Socket errors are reduced here to a ConnectFailure with a sentence, or to the counts 0 and -1.
 */
#include "serial/net/TcpConnection.h"

#include <chrono>
#include <utility>

namespace serial::net {
namespace {

using Clock = std::chrono::steady_clock;

std::uint32_t MsLeft(Clock::time_point deadline) {
  // Rounded up, so that 0.4 ms left counts as 1 ms and 0 means the deadline has really passed.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<std::uint32_t>(left);
}

// A connection to one address within the deadline: its socket, or kNoSocket and why not.
sockets::Handle ConnectOne(const sockets::Address& address, Clock::time_point deadline,
                           sockets::Error& error) {
  const sockets::Handle handle = sockets::StartConnect(address, error);
  if (handle == sockets::kNoSocket) return handle;
  // Under way: ready to write once made or failed. One more look when time runs out, so that a
  // connection made just then still counts.
  sockets::WaitWritable(handle, MsLeft(deadline));
  error = sockets::ConnectResult(handle);
  if (error.fault == sockets::Fault::None) return handle;
  // Still under way after the wait means the time ran out; Connect words that as a time-out.
  if (error.fault == sockets::Fault::WouldBlock) error.fault = sockets::Fault::TimedOut;
  sockets::Close(handle);
  return sockets::kNoSocket;
}

}  // namespace

TcpConnection::TcpConnection(TcpConnection&& other) noexcept
    : socket_(std::exchange(other.socket_, sockets::kNoSocket)) {}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
  if (this != &other) {
    Close();
    socket_ = std::exchange(other.socket_, sockets::kNoSocket);
  }
  return *this;
}

bool TcpConnection::Connect(const std::string& host, std::uint16_t port, std::uint32_t timeoutMs,
                            ConnectFailure& failure, std::string& why) {
  Close();
  // Set before the lookup, so a slow resolver leaves less time for the connecting.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const std::string where = host + ":" + std::to_string(port);
  std::string words;
  const std::vector<sockets::Address> addresses = sockets::Resolve(host, port, words);
  if (addresses.empty()) {
    failure = ConnectFailure::UnknownHost;
    why = "unknown host " + host + " (" + words + ")";
    return false;
  }
  sockets::Error error{sockets::Fault::TimedOut, {}};
  for (const sockets::Address& address : addresses) {
    if (MsLeft(deadline) == 0) {
      // Replaces the error of an earlier address: one refusal followed by an expired deadline is
      // reported as a time-out.
      error = {sockets::Fault::TimedOut, {}};
      break;
    }
    const sockets::Handle handle = ConnectOne(address, deadline, error);
    if (handle != sockets::kNoSocket) {
      sockets::SetLinkOptions(handle);
      socket_ = handle;
      failure = ConnectFailure::None;
      return true;
    }
  }
  // The error is that of the last address tried: refused by the first and unreachable at the
  // second gives Unreachable.
  switch (error.fault) {
    case sockets::Fault::Refused:
      failure = ConnectFailure::Refused;
      why = where + " refused the connection (no server listens there)";
      break;
    case sockets::Fault::TimedOut:
      failure = ConnectFailure::TimedOut;
      why = "no connection to " + where + " within " + std::to_string(timeoutMs) + " ms";
      break;
    default:
      failure = ConnectFailure::Unreachable;
      why = "cannot reach " + where + ": " + error.words;
      break;
  }
  return false;
}

void TcpConnection::Close() {
  if (socket_ != sockets::kNoSocket) sockets::Close(std::exchange(socket_, sockets::kNoSocket));
}

int TcpConnection::Read(std::uint8_t* buffer, int length) {
  if (!IsOpen()) return -1;
  // Answered before the call, because below a count of 0 without WouldBlock means a lost
  // connection.
  if (length <= 0) return 0;
  sockets::Error error;
  const int n = sockets::ReceiveSome(socket_, buffer, length, error);
  if (n > 0) return n;
  return error.fault == sockets::Fault::WouldBlock ? 0 : -1;
}

bool TcpConnection::WaitReadable(std::uint32_t timeoutMs) {
  // True without a socket, so that the caller goes on to Read and gets its -1 at once instead of
  // waiting.
  if (!IsOpen()) return true;
  return sockets::WaitReadable(socket_, timeoutMs);
}

int TcpConnection::Write(const std::uint8_t* data, int count, std::uint32_t timeoutMs) {
  if (!IsOpen()) return -1;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int done = 0;
  while (done < count) {
    sockets::Error error;
    const int n = sockets::SendSome(socket_, data + done, count - done, error);
    if (n > 0) {
      done += n;
      continue;
    }
    // Bytes already sent are still reported: 6 of 10 gone before a failure returns 6, not -1.
    if (error.fault != sockets::Fault::WouldBlock) return done > 0 ? done : -1;
    // The far end reads no more for now: wait for room, within what is left.
    const std::uint32_t left = MsLeft(deadline);
    // Checked only after a send was tried, so a time-out of 0 still sends what fits at once.
    if (left == 0 || !sockets::WaitWritable(socket_, left)) break;
  }
  return done;
}

}  // namespace serial::net
