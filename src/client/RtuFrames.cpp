#include "client/RtuFrames.h"

#include <algorithm>
#include <string>

#include "codec/RtuFrames.h"
#include "serial/SerialLibrary.h"

namespace client {

int ModeWord(const Line& line) {
  int mode = serial::kDataBits8;
  if (line.parity == Parity::Odd) mode |= serial::kParityOdd;
  if (line.parity == Parity::Even) mode |= serial::kParityEven;
  if (line.stopBits == 2) mode |= serial::kStopBits2;
  return mode;
}

int BitsPerCharacter(const Line& line) {
  return 1 + 8 + (line.parity == Parity::None ? 0 : 1) + (line.stopBits == 2 ? 2 : 1);
}

std::uint64_t LineTimeUs(std::size_t bytes, const Line& line) {
  if (line.rate <= 0) return 0;
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes) * BitsPerCharacter(line);
  const auto rate = static_cast<std::uint64_t>(line.rate);
  return (bits * 1'000'000 + rate - 1) / rate;
}

std::string Describe(const Line& line) {
  const char parity = line.parity == Parity::None ? 'N' : line.parity == Parity::Odd ? 'O' : 'E';
  return std::to_string(line.rate) + " 8" + parity + std::to_string(line.stopBits);
}

namespace {

Bytes WithCrc(Bytes frame) {
  codec::AppendCRC(frame);
  return frame;
}

std::uint8_t High(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
std::uint8_t Low(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

constexpr std::uint8_t kRead = 0x03;
constexpr std::uint8_t kWrite = 0x06;

}  // namespace

Bytes ReadRequest(std::uint8_t station, std::uint16_t address, std::uint16_t count) {
  return WithCrc({station, kRead, High(address), Low(address), High(count), Low(count)});
}

Bytes WriteRequest(std::uint8_t station, std::uint16_t address, std::uint16_t value) {
  return WithCrc({station, kWrite, High(address), Low(address), High(value), Low(value)});
}

std::size_t ExpectedReplyLength(std::span<const std::uint8_t> request) {
  if (request.size() >= 6 && request[1] == kRead) {
    return 5 + 2 * static_cast<std::size_t>((request[4] << 8) | request[5]);
  }
  return 8;
}

FrameScan ScanFrame(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2) return {FrameScan::Kind::Incomplete, 0};
  const std::uint8_t function = bytes[1];
  std::size_t length = 0;
  if (function & 0x80) {
    length = kExceptionReplyLength;
  } else if (function == kWrite) {
    length = 8;
  } else if (function == kRead) {
    if (bytes.size() < 3) return {FrameScan::Kind::Incomplete, 0};
    if (bytes[2] > 250 || bytes[2] % 2 != 0) return {FrameScan::Kind::Bad, 0};
    length = 5 + bytes[2];
  } else {
    return {FrameScan::Kind::Bad, 0};
  }
  if (bytes.size() < length) return {FrameScan::Kind::Incomplete, 0};
  if (!codec::CrcMatches(bytes, length)) return {FrameScan::Kind::Bad, 0};
  return {FrameScan::Kind::Frame, length};
}

}  // namespace client
