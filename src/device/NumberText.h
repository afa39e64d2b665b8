// Number text as the window shows and reads it, and the byte piece of request text.
//
// Accepted number text: spaces (' ') around, an optional sign, one or more decimal digits, and
// optionally the regional decimal separator followed by one or more digits. Nothing else: no
// exponent, no hexadecimal, no thousands separators, no full-width digits, no other blanks.
// Rounding is done on the decimal digits themselves, so there is no binary floating-point
// error: 0.15 in tenths is exactly 1.5 and rounds to 2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace device {

struct DecimalText {
  bool negative = false;
  std::string whole;     // digits before the separator, at least one
  std::string fraction;  // digits after it, possibly none
};

// nullopt for text that is not a number of the accepted form. An empty separator accepts
// whole numbers only.
std::optional<DecimalText> ParseDecimal(std::string_view text, std::string_view separator);

// value x 10^scale (scale 0..6) rounded to a whole number, halves to the even neighbour.
// nullopt when the result would reach 10^15, far beyond anything the module's registers take.
std::optional<std::int64_t> RoundScaled(const DecimalText& value, int scale);

// The station address of Slaveaddr: a whole number 0..255 with spaces around allowed, no
// decimal part. nullopt for anything else.
std::optional<int> ParseStationAddress(std::string_view text);

// v / 10 in decimal: minus sign when negative, at least one digit before the separator, the
// tenths digit only when it is not zero (253 -> "25.3", -5 -> "-0.5", 250 -> "25").
std::string TenthsText(int v, std::string_view separator);

// Two upper-case hexadecimal digits of the low 8 bits of n (two's complement when negative).
std::string BytePiece(std::int64_t n);

}  // namespace device
