// How a register's 16 bits are read: the decodings the catalogue names for each register, and
// the conversions they share (signed value, sensor type code and list index). Applying a
// decoding to a reply and the window's controls is the window's pipeline (pipeline/Decode.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace device {

enum class Decoding {
  SignedTenths,             // byte_to_Integer into DecodedValue, then its tenths text
  SignedTenthsErrorMarker,  // the same, but -2048 shows "错误"
  Unsigned16,               // byte 3 x 256 + byte 4 as decimal text
  LowByteText,              // byte 4 as decimal text
  LowByteListIndex,         // select the list entry at index byte 4
  SensorType,               // type_to_ListIndex of byte 4, then select that index
  AutoSendColour,           // fill colour byte 4 x 255
};

// Nums = the 16-bit two's complement value of the high byte a and low byte B.
void byte_to_Integer(float& Nums, std::uint8_t a, std::uint8_t B);

// outData = the list index of sensor type code intype, -1 for a code the table lacks.
void type_to_ListIndex(std::uint8_t intype, std::int16_t& outData);

// outData = the sensor type code of list index intype (0..11); any other index leaves it.
void ListIndex_to_type(std::uint8_t intype, std::uint8_t& outData);

// The text shown for the temperature error marker.
inline constexpr std::string_view kErrorText = "错误";

}  // namespace device
