// Value encodings of the write commands: each turns a value of the window into the two value
// bytes of a write request (high byte first), or refuses it. A refused value must not be sent:
// every result is either exact or nullopt, never wrapped onto another value.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace device {

struct ValueBytes {
  std::uint8_t high = 0;
  std::uint8_t low = 0;
  friend bool operator==(const ValueBytes&, const ValueBytes&) = default;
};

// 00 and the list index (0..255); nullopt outside that.
std::optional<ValueBytes> EncodeListIndex(int index);

// Split number of n: its 16 bits for 0..65535; nullopt outside, where the byte pieces of the
// quotient and remainder would alias another value (65536 -> 00 00, -1 -> 00 FF).
std::optional<ValueBytes> EncodeSplitNumber(std::int64_t n);

// 16-bit two's complement of n for -32768..32767; nullopt outside.
std::optional<ValueBytes> EncodeSigned16(std::int64_t n);

// Number text of a field (see NumberText.h), with separator the regional decimal separator:
//   split number:   rounded to a whole number (halves to even), then EncodeSplitNumber;
//   tenths:         x 10 rounded (halves to even), then EncodeSigned16;
//   signed integer: rounded to a whole number (halves to even), then EncodeSigned16.
// nullopt for text that is not a number or whose n is out of the encoding's range.
std::optional<ValueBytes> EncodeSplitNumberText(std::string_view text, std::string_view separator);
std::optional<ValueBytes> EncodeTenthsText(std::string_view text, std::string_view separator);
std::optional<ValueBytes> EncodeSignedIntegerText(std::string_view text, std::string_view separator);

}  // namespace device
