/*
 * Computes and checks the Modbus CRC-16, and converts between bytes or numbers and their text. One
 * compile-time table drives the register forwards to append or check a CRC; an index derived from
 * it drives the register backwards, to test every tail of a buffer in one pass. The parsers take
 * the whole text or nothing: one bad piece makes the result nullopt. No function keeps state
 * between calls.
 */
#include "codec/FrameCodec.h"

#include <array>
#include <limits>

namespace codec {
namespace {

// Table of the bitwise algorithm's eight shifts for every byte value, built at compile time so
// that each table entry is the bitwise definition itself.
constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    unsigned reg = value;
    for (int shift = 0; shift < 8; ++shift) {
      reg = (reg & 1U) != 0 ? (reg >> 1) ^ 0xA001U : reg >> 1;
    }
    table[value] = static_cast<std::uint16_t>(reg);
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

// For each high byte of a table entry the index that gives it (the high bytes are all
// different), so that a step of the register can be undone.
constexpr std::array<std::uint8_t, 256> MakeIndexOfHigh() {
  std::array<std::uint8_t, 256> index{};
  for (unsigned i = 0; i < 256; ++i) index[kCrcTable[i] >> 8] = static_cast<std::uint8_t>(i);
  return index;
}

constexpr std::array<std::uint8_t, 256> kIndexOfHigh = MakeIndexOfHigh();

std::uint16_t Crc16(std::span<const std::uint8_t> data) {
  unsigned reg = 0xFFFF;
  for (std::uint8_t byte : data) {
    // The index mixes the new byte into the register's low byte. The shift leaves the high byte
    // zero, so the new high byte comes from the table entry alone, which is what lets
    // RightCrcTails undo this step.
    reg = (reg >> 8) ^ kCrcTable[(reg ^ byte) & 0xFFU];
  }
  return static_cast<std::uint16_t>(reg);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::uint8_t> ParseHexPiece(std::string_view piece) {
  if (piece.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : piece) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
    if (value > 255) return std::nullopt;  // also stops long runs of digits from overflowing
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

// A negative Nums counts as 0 and gives the initial register, FF FF. When Data is shorter than
// Nums the result is false and crcL and crcH stay as they were. For 01 03 00 00 00 01 the result
// is crcL 84, crcH 0A.
bool GetCRC(std::span<const std::uint8_t> Data, std::int16_t Nums, std::uint8_t& crcL,
            std::uint8_t& crcH) {
  const std::size_t count = Nums > 0 ? static_cast<std::size_t>(Nums) : 0;
  if (Data.size() < count) return false;
  const std::uint16_t reg = Crc16(Data.first(count));
  crcL = static_cast<std::uint8_t>(reg & 0xFFU);
  crcH = static_cast<std::uint8_t>(reg >> 8);
  return true;
}

std::optional<bool> CheckCRC(std::span<const std::uint8_t> Data, std::int16_t Nums) {
  // One data byte and two CRC bytes are the least that can be checked. Fewer is a plain false,
  // while a count beyond the data is nullopt.
  if (Nums < 3) return false;
  const auto count = static_cast<std::size_t>(Nums);
  if (Data.size() < count) return std::nullopt;
  std::uint8_t crcL = 0;
  std::uint8_t crcH = 0;
  GetCRC(Data, static_cast<std::int16_t>(Nums - 2), crcL, crcH);
  return crcL == Data[count - 2] && crcH == Data[count - 1];
}

std::vector<bool> RightCrcTails(std::span<const std::uint8_t> bytes, std::size_t minLength) {
  // A frame followed by its CRC, low byte first, leaves the register at 0; so run the register
  // backwards from 0 over the bytes: the tail starting at i is right exactly when the register
  // reads the initial 0xFFFF there.
  std::vector<bool> right(bytes.size(), false);
  std::uint16_t reg = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) {
    // The register's high byte names the table entry used in the forward step. Removing that entry
    // leaves the former high byte in the low half, and the index XOR the data byte gives the
    // former low byte.
    const std::uint8_t index = kIndexOfHigh[reg >> 8];
    const auto high = static_cast<std::uint16_t>((reg ^ kCrcTable[index]) & 0xFFU);
    reg = static_cast<std::uint16_t>((high << 8) | (index ^ bytes[i]));
    // A tail shorter than minLength is not marked, but the register still runs on through it to
    // the longer ones.
    right[i] = reg == 0xFFFF && bytes.size() - i >= minLength;
  }
  return right;
}

std::string GetHEXString(std::span<const std::uint8_t> bData) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  if (bData.empty()) return text;
  // Two digits a byte and a space between bytes; with no bytes the subtraction would wrap, hence
  // the return above.
  text.reserve(bData.size() * 3 - 1);
  for (std::size_t i = 0; i < bData.size(); ++i) {
    if (i != 0) text.push_back(' ');
    text.push_back(kDigits[bData[i] >> 4]);
    text.push_back(kDigits[bData[i] & 0x0FU]);
  }
  return text;
}

std::optional<Bytes> GetByteArrForHexString(std::string_view inHexString,
                                            std::string_view Delimiter) {
  // An empty delimiter would be found at position 0 each time and never move the text forward.
  if (Delimiter.empty()) return std::nullopt;
  const auto first = inHexString.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const auto last = inHexString.find_last_not_of(' ');
  std::string_view text = inHexString.substr(first, last - first + 1);

  Bytes bytes;
  while (true) {
    const auto cut = text.find(Delimiter);
    // Only the ends of the whole text were trimmed, so with "," as delimiter "01,03" parses but
    // "01, 03" fails on the space. A doubled delimiter leaves an empty piece and fails too.
    const auto value = ParseHexPiece(text.substr(0, cut));
    if (!value) return std::nullopt;
    bytes.push_back(*value);
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + Delimiter.size());
  }
  return bytes;
}

std::optional<std::int32_t> ParseWholeNumber(std::string_view piece) {
  while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
  while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
  if (piece.empty()) return std::nullopt;
  bool negative = false;
  if (piece.front() == '+' || piece.front() == '-') {
    negative = piece.front() == '-';
    piece.remove_prefix(1);
  }
  if (piece.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // One above the maximum is let through because -2147483648 needs it; the check after the sign
    // is applied rejects a positive 2147483648. Stopping here also keeps long digit runs from
    // overflowing the 64-bit value.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<std::vector<std::int32_t>> initArr_Long(std::string_view sArr) {
  if (sArr.empty()) return std::nullopt;
  std::vector<std::int32_t> values;
  while (true) {
    const auto cut = sArr.find(',');
    const auto value = ParseWholeNumber(sArr.substr(0, cut));
    if (!value) return std::nullopt;
    values.push_back(*value);
    if (cut == std::string_view::npos) break;
    // After a trailing comma an empty piece remains, so "1," fails while "1, 2" gives 1 and 2.
    sArr.remove_prefix(cut + 1);
  }
  return values;
}

void AppendCRC(Bytes& frame) {
  const std::uint16_t reg = Crc16(frame);
  // The low byte goes first, the order CheckCRC compares and RightCrcTails relies on.
  frame.push_back(static_cast<std::uint8_t>(reg & 0xFFU));
  frame.push_back(static_cast<std::uint8_t>(reg >> 8));
}

}  // namespace codec
