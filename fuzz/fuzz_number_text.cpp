// Typed number text (ParseDecimal, RoundScaled, the three value encodings and the station
// address) against a reading of its grammar and an exact integer computation of the rounding.
// Input: one byte choosing the separator, then the text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "device/Encoding.h"
#include "device/NumberText.h"

namespace {

__extension__ typedef __int128 Int;

struct Parsed {
  bool negative = false;
  std::string digits;     // whole and fraction digits, without leading zeros of the whole part
  std::size_t fraction = 0;
};

// Spaces around, a sign, digits, then optionally the separator and digits.
std::optional<Parsed> Grammar(std::string_view text, std::string_view separator) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  Parsed parsed;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    parsed.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::size_t whole = 0;
  while (whole < text.size() && text[whole] >= '0' && text[whole] <= '9') ++whole;
  if (whole == 0) return std::nullopt;
  parsed.digits = std::string(text.substr(0, whole));
  text.remove_prefix(whole);
  if (!separator.empty() && text.substr(0, separator.size()) == separator) {
    text.remove_prefix(separator.size());
    std::size_t fraction = 0;
    while (fraction < text.size() && text[fraction] >= '0' && text[fraction] <= '9') ++fraction;
    if (fraction == 0) return std::nullopt;
    parsed.digits += text.substr(0, fraction);
    parsed.fraction = fraction;
    text.remove_prefix(fraction);
  }
  if (!text.empty()) return std::nullopt;
  return parsed;
}

// value x 10^scale rounded half to even, exactly, for numbers of up to 30 digits.
std::optional<Int> Exact(const Parsed& parsed, int scale) {
  std::string_view digits = parsed.digits;
  std::size_t fraction = parsed.fraction;
  while (digits.size() > fraction + 1 && digits.front() == '0') digits.remove_prefix(1);
  // Trailing fraction zeros change nothing.
  while (fraction > 0 && digits.back() == '0') {
    digits.remove_suffix(1);
    --fraction;
  }
  if (digits.size() > 30) return std::nullopt;
  Int mantissa = 0;
  for (char c : digits) mantissa = mantissa * 10 + (c - '0');
  for (int i = 0; i < scale; ++i) mantissa *= 10;
  Int divisor = 1;
  for (std::size_t i = 0; i < fraction; ++i) divisor *= 10;
  Int quotient = mantissa / divisor;
  const Int twice = (mantissa % divisor) * 2;
  if (twice > divisor || (twice == divisor && quotient % 2 != 0)) ++quotient;
  return parsed.negative ? -quotient : quotient;
}

std::optional<device::ValueBytes> Bytes16(std::optional<Int> n, Int low, Int high) {
  if (!n || *n < low || *n > high) return std::nullopt;
  const auto bits = static_cast<std::uint16_t>(static_cast<std::int64_t>(*n) & 0xFFFF);
  return device::ValueBytes{static_cast<std::uint8_t>(bits >> 8),
                            static_cast<std::uint8_t>(bits & 0xFF)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static constexpr std::string_view kSeparators[] = {".", ",", "٫", ""};
  const std::string_view separator = kSeparators[data[0] % 4];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const auto grammar = Grammar(text, separator);
  const auto parsed = device::ParseDecimal(text, separator);
  FUZZ_CHECK(parsed.has_value() == grammar.has_value());

  // Numbers of more than 30 significant digits are beyond the exact computation: skipped.
  if (grammar && Exact(*grammar, 6)) {
    const auto whole = Exact(*grammar, 0);
    const auto tenths = Exact(*grammar, 1);
    FUZZ_CHECK(device::EncodeSplitNumberText(text, separator) == Bytes16(whole, 0, 65535));
    FUZZ_CHECK(device::EncodeTenthsText(text, separator) == Bytes16(tenths, -32768, 32767));
    FUZZ_CHECK(device::EncodeSignedIntegerText(text, separator) == Bytes16(whole, -32768, 32767));
    for (int scale = 0; scale <= 6; ++scale) {
      const auto exact = Exact(*grammar, scale);
      const auto rounded = device::RoundScaled(*parsed, scale);
      if (rounded) FUZZ_CHECK(exact && *exact == *rounded);
      // Refused only far beyond anything a register takes.
      constexpr Int kFar = 1'000'000'000'000'000;
      if (!rounded) FUZZ_CHECK(!exact || *exact >= kFar || *exact <= -kFar);
    }
  } else if (!grammar) {
    FUZZ_CHECK(!device::EncodeSplitNumberText(text, separator));
    FUZZ_CHECK(!device::EncodeTenthsText(text, separator));
    FUZZ_CHECK(!device::EncodeSignedIntegerText(text, separator));
  }

  // The station address: a whole number 0..255, no fraction, spaces around.
  const auto station = device::ParseStationAddress(text);
  const auto whole = Grammar(text, "");
  const auto n = whole ? Exact(*whole, 0) : std::nullopt;
  if (!whole || n) {
    std::optional<int> expected;
    if (n && *n >= 0 && *n <= 255) expected = static_cast<int>(*n);
    FUZZ_CHECK(station == expected);
  }
  return 0;
}
