// Frame codec: CRC-16/MODBUS, the CRC check of a received frame, byte arrays to and from
// hexadecimal text, and comma lists of decimal numbers. Stateless; every operation only reads
// its inputs. Failures are reported to the caller and never leave a partial result behind.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace codec {

using Bytes = std::vector<std::uint8_t>;

// CRC-16/MODBUS (reflected polynomial 0xA001, initial 0xFFFF, no final inversion) of the first
// Nums bytes of Data. Nums <= 0 covers nothing and gives FF FF. Returns false, leaving crcL and
// crcH untouched, when Data holds fewer than Nums bytes.
bool GetCRC(std::span<const std::uint8_t> Data, std::int16_t Nums, std::uint8_t& crcL,
            std::uint8_t& crcH);

// For every start i, whether bytes[i..end) is at least minLength long and ends in the CRC of
// the bytes before its last two: which tails of a buffer are frames with a right CRC, for all
// starts in one pass from the end.
std::vector<bool> RightCrcTails(std::span<const std::uint8_t> bytes, std::size_t minLength);

// True when the last two of the first Nums bytes are the CRC (low byte first) of the bytes
// before them; false when Nums < 3. nullopt (a failure) when Nums >= 3 and Data is shorter.
std::optional<bool> CheckCRC(std::span<const std::uint8_t> Data, std::int16_t Nums);

// Two upper-case hex digits per byte, single spaces between them; "" for no bytes.
std::string GetHEXString(std::span<const std::uint8_t> bData);

// Trims leading and trailing space characters (only ' '), splits at every occurrence of
// Delimiter and reads each piece as a hexadecimal number of at most 255. nullopt when a piece is
// empty or not hex, a value exceeds 255, the trimmed text is empty, or Delimiter is empty.
std::optional<Bytes> GetByteArrForHexString(std::string_view inHexString,
                                            std::string_view Delimiter);

// Splits at every comma (no trimming first) and reads each piece as a whole decimal number with
// an optional sign; spaces around a piece's digits are accepted. nullopt when sArr is empty, or
// any piece is empty, not a whole number, or outside the 32-bit signed range.
std::optional<std::vector<std::int32_t>> initArr_Long(std::string_view sArr);

// A whole decimal number with an optional sign and spaces (only ' ') around it, within the
// 32-bit signed range; nullopt for anything else. The pieces of initArr_Long are read so.
std::optional<std::int32_t> ParseWholeNumber(std::string_view piece);

// Appends CRC-16/MODBUS of all bytes of frame, low byte first: the request frame of its
// leading bytes.
void AppendCRC(Bytes& frame);

}  // namespace codec
