// Decodings of read replies. A reply to a read of one register holds the value at bytes 3 (high)
// and 4 (low). Each decoding is a short sequence of steps; a step either applies or fails, and
// a failed step leaves its target as it was while the next step still runs. A step that needs
// what an earlier step failed to produce does not apply either, so a reply lacking byte 3 or 4
// changes nothing at all (no stale DecodedValue is shown, no "PT100" is selected).
//
// The decodings never test address, function code or byte count; the caller has tested the CRC
// and kept exception replies away.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "device/View.h"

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

// Which steps of one decoding applied.
struct DecodeReport {
  int steps = 0;
  unsigned applied = 0;  // bit i: step i applied
  bool Applied(int step) const { return (applied >> step) & 1u; }
  bool AnyApplied() const { return applied != 0; }
};

// Runs decoding on reply into the control target of view. DecodedValue is the window's value
// shared by all signed decodings; it changes only when a signed decoding's first step applies.
DecodeReport Decode(Decoding decoding, std::span<const std::uint8_t> reply, View& view,
                    std::string_view target, float& DecodedValue);

// Nums = the 16-bit two's complement value of the high byte a and low byte B.
void byte_to_Integer(float& Nums, std::uint8_t a, std::uint8_t B);

// outData = the list index of sensor type code intype, -1 for a code the table lacks.
void type_to_ListIndex(std::uint8_t intype, std::int16_t& outData);

// outData = the sensor type code of list index intype (0..11); any other index leaves it.
void ListIndex_to_type(std::uint8_t intype, std::uint8_t& outData);

// The text shown for the temperature error marker.
inline constexpr std::string_view kErrorText = "错误";

}  // namespace device
